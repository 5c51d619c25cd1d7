// The log's switches are read once in a process, so each case runs in a new one.
#include "locale/locale.h"
#include "locale/zm_data_file.h"
#include "locale/zm_debug_log.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace
{

// True when `action` writes what the two patterns describe.
bool logs(const char *to_file, const char *to_stdout, void (*action)(),
          const std::string &file_pattern, const std::string &stdout_pattern)
{
    const test::TempDir dir;
    const test::ScopedEnv log("ZMTLOG", to_file), debug("ZMTDEBUG", to_stdout);
    test::write_file(dir / "zmt.log", "earlier\n");
    std::filesystem::current_path(dir.path());
    if (!std::freopen("stdout", "w", stdout))
        return false;
    action();
    std::fclose(stdout);
    std::filesystem::current_path("..");

    const std::string file = test::normalize_newlines(test::read_file(dir / "zmt.log"));
    const std::string out = test::normalize_newlines(test::read_file(dir / "stdout"));
    std::fprintf(stderr, "zmt.log:\n%s\nstandard output:\n%s\n", file.c_str(), out.c_str());
    return std::regex_match(file, std::regex("earlier\n" + file_pattern)) &&
           std::regex_match(out, std::regex(stdout_pattern));
}

#define EXPECT_LOGS(...)                                                                           \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                \
    EXPECT_EXIT(std::_Exit(logs(__VA_ARGS__) ? 0 : 1), testing::ExitedWithCode(0), "")

void two_lines()
{
    zm_debug_log("100%s");
    const test::ScopedEnv too_late("ZMTDEBUG", "on");
    zm_debug_log("second");
}

TEST(DebugLogDeathTest, AppendsToTheFile)
{
    EXPECT_LOGS("oNly", "off", two_lines, "----\nZMT log started .{24}\n----\n100%s\nsecond\n", "");
}

void search_and_unload()
{
    const test::ScopedEnv path("ZM_PATH", "nowhere;.");
    _zm_ext_fclose(zm_open_data_file(nullptr, "zmt.log", "lc", "11"));
    zm_open_data_file(nullptr, "x", "lc", "11");
    zm_locale *locale;
    zm_create_null_locale_4(&locale);
    zm_lc_unload(locale);
}

TEST(DebugLogDeathTest, ShowsEveryOpenAndEveryLocaleFreed)
{
    EXPECT_LOGS("o", "ON", search_and_unload, "",
                "ZMT: Could not open: nowhere\\\\zmt.log\n"
                "ZMT: Opened: .\\\\zmt.log\n"
                "ZMT: Could not open: nowhere\\\\x\n"
                "ZMT: Could not open: .\\\\x\n"
                "ZMT: Could not open: x\n"
                "ZMT: freeing locale 0x[0-9a-f]+\n\n");
}

} // namespace

#include "locale/tests/hook_fixtures.h"
#include "locale/zm_data_file.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

namespace
{

std::vector<std::string> tried;

zm_stream ZM_API record_and_fail(const char *path, const char *mode)
{
    EXPECT_STREQ(mode, "r");
    tried.push_back(path);
    return nullptr;
}

TEST(DataFileSearch, TriesTheRightPathsInOrder)
{
    const std::string longest(1023 - std::string("\\zmt\\lc\\f").size(), 'd');
    const struct {
        std::string zm_path, product, name;
        std::vector<std::string> paths;
    } cases[] = {
        {"", "", "f", {R"(c:\delvanta\zmt\lc11\f)", R"(c:\delvanta\zmt\lc\f)"}},
        {"", "d:\\p", "a\\f", {R"(d:\p\zmt\lc11\a\f)", R"(d:\p\zmt\lc\a\f)"}},
        {";;one;", "p", "f", {"one\\f"}},
        {"one;two", "p", "c:f", {"one\\c:f", "two\\c:f"}},
        {";", "p", "f", {}},
        {"one", "p", "c:/f", {"c:/f"}},
        {"one", "p", "C:\\f", {"C:\\f"}},
        {"one", "p", "\\f", {"\\f"}},
        {"one", "p", "/f", {"/f"}},
        {"one", "p", "dir\xFFx", {"dir\\x"}},
        {"one", "p", "ha\xFF\xFFx", {"ha\xFF\\x"}}, // the byte is a letter of the directory too
        {"", longest, "f", {longest + "\\zmt\\lc\\f"}},
        {"", longest + "d", "f", {}},
        {std::string(1016, 'd') + ";ok;cutoff;unused",
         "p",
         "a_name.lco",
         {"ok\\a_name.lco", "cut\\a_name.lco"}},
        {"", "p", std::string(5000, 'n'), {}},
    };
    const ScopedHook hook(ZM_HOOK_FOPEN, record_and_fail);
    for (const auto &c : cases) {
        const test::ScopedEnv path("ZM_PATH", c.zm_path), product("DUDODAZAVUD", c.product);
        tried.clear();
        int32_t error = 0;
        EXPECT_EQ(zm_open_data_file(&error, c.name.c_str(), "lc", "11"), nullptr);
        EXPECT_EQ(error, 8);
        EXPECT_EQ(tried, c.paths);
    }
}

// The first character of the file that was opened, or 0 for none.
int first_character(zm_stream stream)
{
    if (!stream)
        return 0;
    const int c = zm_ext_fgetc(stream);
    zm_ext_fclose(stream);
    return c;
}

TEST(DataFileSearch, OpensTheFirstFileThatExists)
{
    const test::TempDir dir;
    test::write_file(dir / "zmt/lc11/en_us/both", "V");
    test::write_file(dir / "zmt/lc/en_us/both", "U");
    test::write_file(dir / "zmt/lc/old", "O");
    test::write_file(dir / "other/mine", "M");
    const test::ScopedEnv no_path("ZM_PATH", nullptr), product("DUDODAZAVUD", dir.path());
    const std::string marked = dir / "other" + ZM_DIR_MARKER + "mine";

    int32_t error = 0;
    EXPECT_EQ(first_character(zm_open_data_file(&error, "en_us\\both", "lc", "11")), 'V');
    EXPECT_EQ(first_character(zm_open_data_file(&error, "old", "lc", "11")), 'O');
    EXPECT_EQ(first_character(zm_open_marked_path(&error, marked.c_str())), 'M');
    EXPECT_EQ(error, 0);

    // The C runtime's form must never get a stream from a host's hook, not even for a marked name.
    const ScopedHook hook(ZM_HOOK_FOPEN, record_and_fail);
    const test::ScopedEnv path("ZM_PATH", dir / "none" + ";" + dir / "other");
    EXPECT_EQ(first_character(zm_open_data_file_crt(&error, "mine", "lc", "11")), 'M');
    EXPECT_EQ(first_character(zm_open_data_file_crt(&error, marked.c_str(), "lc", "11")), 'M');
    EXPECT_EQ(first_character(zm_open_data_file_crt(&error, "old", "lc", "11")), 0);
    EXPECT_EQ(error, 8);
}

} // namespace

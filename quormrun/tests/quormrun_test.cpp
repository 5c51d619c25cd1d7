// Runs quormrun.exe against the scripted stand-ins of its two outside libraries and reads back
// the calls it made.
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/pe_imports.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <sstream>

namespace
{

using Lines = std::vector<std::string>;

const std::string program = test::built_file("quormrun.exe");

struct Calls {
    DWORD status;
    Lines calls;
};

Calls run_quormrun(const std::string &script, const std::vector<std::string> &arguments)
{
    const test::TempDir temp;
    test::write_file(temp / "script", script);
    const test::ScopedEnv script_path("QUORMRUN_SCRIPT", temp / "script");
    const test::ScopedEnv log_path("QUORMRUN_LOG", temp / "log");
    const auto result = test::run(test::built_command("quormrun.exe", arguments));
    std::istringstream log(test::read_file(temp / "log"));
    Lines calls;
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return {static_cast<DWORD>(result.status), calls};
}

// The calls from asm_myname on, when ar_init leaves the block as it was.
Lines from_myname_on(const std::string &remaining_arguments)
{
    const std::string zeros = "{00 00 00 00 00 00 00 00 00 00 00 00}";
    return {"asm_myname", "ar_init B1 stack " + zeros + " N1[quorm,<null>] 0",
            "asm_run B1 stack " + zeros + " V1[" + remaining_arguments + "]"};
}

Lines concat(Lines first, const Lines &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(Quormrun, MakesTheCallsInOrderAndUsesTheirResults)
{
    const Lines start = {"lginit", "RunningAsAdministrator"};
    const std::string setup_a = "asm_setup argc=2 V1[" + program + ",a]";
    const std::string setup_x = "asm_setup argc=3 V1[" + program + ",-x,b]";
    const struct {
        const char *title;
        std::string script;
        std::vector<std::string> arguments;
        DWORD status;
        Lines calls;
    } cases[] = {
        {"not an administrator", "RunningAsAdministrator=0", {"a"}, 0xFFFFFFFF, start},
        {"no mode, arguments unchanged",
         "getMode=<null>",
         {"a"},
         0,
         concat(concat(start, {setup_a, "getMode"}), from_myname_on(program + ",a"))},
        {"setup failed",
         "asm_setup=0",
         {"a"},
         0,
         concat(concat(start, {setup_a, "asm_usage", "getMode"}), from_myname_on(program + ",a"))},
        {"mode s with no argument left",
         "getMode=s\nasm_setup.argv=",
         {"a"},
         0,
         concat(concat(start, {setup_a, "getMode", "asm_usage"}), from_myname_on(""))},
        {"mode s with an option first",
         "getMode=s\nasm_setup.argv=-x b",
         {"-x", "b"},
         0,
         concat(concat(start, {setup_x, "getMode", "asm_usage"}), from_myname_on("-x,b"))},
        {"mode s with a file first",
         "getMode=s\nasm_setup.argv=b",
         {"-x", "b"},
         0,
         concat(concat(start, {setup_x, "getMode"}), from_myname_on("b"))},
        {"mode s with a null first entry",
         "getMode=s\nasm_setup.argv=<null>",
         {"a"},
         0,
         concat(concat(start, {setup_a, "getMode"}), from_myname_on(""))},
        {"another mode with no argument left",
         "getMode=r\nasm_setup.argv=",
         {"a"},
         0,
         concat(concat(start, {setup_a, "getMode"}), from_myname_on(""))},
        {"both usage calls",
         "asm_setup=0\ngetMode=s\nasm_setup.argv=",
         {"a"},
         0,
         concat(concat(start, {setup_a, "asm_usage", "getMode", "asm_usage"}), from_myname_on(""))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const Calls run = run_quormrun(c.script, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.calls, c.calls);
    }
}

TEST(Quormrun, EndsWithStatusOneWhenTheStateCannotBeSetUp)
{
    const Calls run = run_quormrun("ar_init=0\nasm_myname=", {});
    EXPECT_EQ(run.status, 1u);
    EXPECT_THAT(run.calls,
                testing::ElementsAre(
                    "lginit", "RunningAsAdministrator", "asm_setup argc=1 V1[" + program + "]",
                    "getMode", "asm_myname",
                    "ar_init B1 stack {00 00 00 00 00 00 00 00 00 00 00 00} N1[,<null>] 0"));
}

TEST(Quormrun, PassesTheFilledStateOnAndEndsWithTheRunsResult)
{
    const Calls run = run_quormrun(
        "ar_init.state=01 02 03 04 05 06 07 08 09 0a 0b fc\nasm_myname=me\nasm_run=42", {"x"});
    EXPECT_EQ(run.status, 42u);
    EXPECT_THAT(
        run.calls,
        testing::ElementsAre(
            "lginit", "RunningAsAdministrator", "asm_setup argc=2 V1[" + program + ",x]", "getMode",
            "asm_myname", "ar_init B1 stack {00 00 00 00 00 00 00 00 00 00 00 00} N1[me,<null>] 0",
            "asm_run B1 stack {01 02 03 04 05 06 07 08 09 0a 0b fc} V1[" + program + ",x]"));
}

TEST(Quormrun, ImportsExactlyTheOutsideFunctions)
{
    const auto imports = test::imported_names(program);
    EXPECT_THAT(imports.at("libquorm.dll"),
                testing::UnorderedElementsAre("getMode", "asm_setup", "asm_run", "asm_myname",
                                              "asm_usage", "ar_init"));
    EXPECT_THAT(imports.at("libsarn.dll"),
                testing::UnorderedElementsAre("lginit", "RunningAsAdministrator"));
    for (const auto &[library, functions] : imports)
        EXPECT_THAT(library, testing::AnyOf("libquorm.dll", "libsarn.dll",
                                            testing::StrCaseEq("KERNEL32.dll"),
                                            testing::StrCaseEq("msvcrt.dll")));
}

} // namespace

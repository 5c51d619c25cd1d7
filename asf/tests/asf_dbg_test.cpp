// The debug dump that REZEVIRUVIRAZI chooses.
#include "asf/asf.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace
{

// Runs asf_dbg_init on a fresh, zeroed global block and checks what the variable's value leaves
// there: categories, flags and the output stream. Each test sets the variable first, calls the
// init, then reads asf_global. The block is shared by the whole process, so the fixture must free
// it and reset the pointer before another test allocates its own.
class DebugDump : public testing::Test
{
protected:
    DebugDump()
    {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
    }
    ~DebugDump() override
    {
        // The stream pointer lives in the block, so it is closed before the block is freed. It is
        // null when the init never set it, and stderr must stay open for later tests.
        if (asf_global->debug_stream && asf_global->debug_stream != stderr)
            fclose(asf_global->debug_stream);
        asf_free(0, asf_global);
        asf_global = nullptr;
    }
};

TEST_F(DebugDump, LettersChooseCategoriesAndFlags)
{
    struct Case {
        const char *value;
        int result;
        uint32_t categories, flags;
        const char *message;
    };
    // Upper-case letters add category bits and lower-case ones flag bits: in "Ct:" C gives 2 and t
    // gives 4. In the last row the C before the bad x leaves no bit behind.
    const Case cases[] = {
        {nullptr, 0, 0, 0, ""},
        {"Ct:", 0, 2, 4, ""},
        {"AEl", 0, 0x17, 2, ""},
        {"OS", 0, 0x14, 0, ""},
        {"Cx", -1, 0, 0, "Error: invalid option or category - x \n"},
    };
    // The rounds share one block, so the init must replace old values: 0x14 from "OS" must be 0
    // after "Cx".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        test::ScopedEnv variable("REZEVIRUVIRAZI", c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(asf_dbg_init(), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(asf_global->debug_categories, c.categories);
        EXPECT_EQ(asf_global->debug_flags, c.flags);
        EXPECT_EQ(asf_global->debug_stream, stderr);
    }
}

TEST_F(DebugDump, PathOpensTheFileAndWritesTheHeader)
{
    test::TempDir dir;
    const std::string path = dir / "asf.dump";
    const std::string value = "Cl:" + path;
    test::ScopedEnv variable("REZEVIRUVIRAZI", value);
    ASSERT_EQ(asf_dbg_init(), 0);
    EXPECT_NE(asf_global->debug_stream, stderr);
    EXPECT_EQ(asf_global->debug_flags, 2u);
    // The dump stream is still open here, so the header must have reached the file when the init
    // returns.
    const std::string text = test::normalize_newlines(test::read_file(path));
    const std::regex header("ASF Debug Dump  version 6.0\n"
                            "Dump created on: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                            "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                            "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"
                            "REZEVIRUVIRAZI = ([^\n]*)\n\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, header)) << text;
    // Groups 1 and 2 are the weekday and the month.
    EXPECT_EQ(match[3], value);
}

TEST_F(DebugDump, UnopenableFileFails)
{
    test::TempDir dir;
    // Nobody creates the directory "missing", so the open fails although the letter E is valid.
    const std::string path = dir / "missing/asf.dump";
    test::ScopedEnv variable("REZEVIRUVIRAZI", "E:" + path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(asf_dbg_init(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: can't open file - " + path + "\n");
    EXPECT_EQ(asf_global->debug_categories, 0u);
    EXPECT_EQ(asf_global->debug_stream, stderr);
}

TEST_F(DebugDump, WithoutTheGlobalBlock)
{
    asf_global_block *saved = asf_global;
    asf_global = nullptr;
    EXPECT_EQ(asf_dbg_init(), -1);
    // The fixture's destructor reads through asf_global, so the pointer must be back before the
    // test ends.
    asf_global = saved;
}

} // namespace

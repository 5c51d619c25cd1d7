#include "common/format_check.h"

#include <gtest/gtest.h>

TEST(FormatCheck, AcceptsOnlyTheOneExpectedConversion)
{
    for (const char *format : {"%s", "file %-12s is 100%% done", "%%%s"})
        EXPECT_TRUE(format_takes_one(format, "s")) << format;
    for (const char *format :
         {"", "%%s", "%d", "%s%s", "%s%n", "%*s", "%ls", "%s %", "%s%5%", "%9999s"})
        EXPECT_FALSE(format_takes_one(format, "s")) << format;
}

TEST(FormatCheck, MatchesSeveralArgumentsInOrder)
{
    EXPECT_TRUE(format_takes("%s: 0x%08x", {"s", "dx"}));
    EXPECT_FALSE(format_takes("%d: %s", {"s", "dx"}));
    EXPECT_FALSE(format_takes("%s", {"s", "dx"}));
}

/*
 * Checks zm_mbstimeinfo, which hands out a list of strings chosen by item number, on an English
 * test locale and one with eras. The names helper turns a call into C++ strings and frees what the
 * call allocated, so a case can compare results directly. The last test refuses allocations and
 * checks the error number.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using test::TimeLocale;

// The list as strings, freeing it; empty when the call fails.
std::vector<std::string> names(zm_locale *locale, int item, int *result = nullptr)
{
    // Neither value is what a failure should leave, so the checks below show that the call itself
    // reset both.
    char **list = reinterpret_cast<char **>(1);
    int count = -5;
    const int r = zm_mbstimeinfo(locale, item, &list, &count);
    if (result)
        *result = r;
    std::vector<std::string> texts;
    if (r != 0) {
        // Items outside 1 to 8 leave both outputs as they were, which EachItem checks with a count
        // that stays 3.
        if (item >= 1 && item <= 8) {
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(count, 0);
        }
        return texts;
    }
    for (int i = 0; i < count; i++) {
        texts.push_back(list[i]);
        zm_destroystring(list[i]);
    }
    zm_free(list);
    return texts;
}

TEST(TimeInfo, EachItem)
{
    // Declared first, so it is destroyed after both locales.
    CountingAllocator allocator;
    test::TestLocale english(test::time_locale(TimeLocale::english));
    test::TestLocale eras(test::time_locale(TimeLocale::eras));
    EXPECT_EQ(names(english, 1).front(), "Sunday");
    EXPECT_EQ(names(english, 2).back(), "Sat");
    EXPECT_EQ(names(english, 3).size(), 12u);
    EXPECT_EQ(names(english, 4)[4], "May");
    EXPECT_EQ(names(english, 8), (std::vector<std::string>{"AM", "PM"}));
    EXPECT_EQ(names(eras, 5), (std::vector<std::string>{"\xCA\xBF\xC0\xAE", "\xBE\xBC\xCF\xC2"}));
    EXPECT_EQ(names(eras, 6), (std::vector<std::string>{"H", "S"}));
    const auto digits = names(eras, 7);
    ASSERT_EQ(digits.size(), 10u);
    EXPECT_EQ(digits[9], "\xA3\xB9");

    // Empty lists and unknown items.
    int result = 0;
    for (int item : {5, 6, 7}) {
        EXPECT_TRUE(names(english, item, &result).empty());
        EXPECT_EQ(result, -1);
    }
    char **list = nullptr;
    int count = 3;
    for (int item : {0, 9}) {
        EXPECT_EQ(zm_mbstimeinfo(english, item, &list, &count), -1);
        EXPECT_EQ(count, 3);
    }
}

TEST(TimeInfo, RefusedMemoryLeavesNothing)
{
    test::TestLocale eras(test::time_locale(TimeLocale::eras));
    CountingAllocator allocator;
    allocator.refuse_each_allocation([&] {
        char **list = nullptr;
        int count = 0;
        // Cleared in each run, so an error left by an earlier one cannot satisfy the check.
        eras->error = 0;
        if (zm_mbstimeinfo(eras, 7, &list, &count) != 0) {
            EXPECT_EQ(eras->error, ZM_ENOMEM);
            return false;
        }
        for (int i = 0; i < count; i++)
            zm_free(list[i]);
        zm_free(list);
        return true;
    });
}

} // namespace

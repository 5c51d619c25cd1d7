#include "clientrt/date_value.h"
#include "clientrt/error_codes.h"

#include <gtest/gtest.h>

#include <thread>

// Where lookup finds them for a type of the global namespace.
static bool operator==(const date_mdy &a, const date_mdy &b)
{
    return a.month == b.month && a.day == b.day && a.year == b.year;
}

static std::ostream &operator<<(std::ostream &out, const date_mdy &d)
{
    return out << d.year << "-" << d.month << "-" << d.day;
}

namespace
{

TEST(Date, EveryDayRoundTripsAndFollowsTheCalendar)
{
    // A walk through the calendar, one day at a time.
    date_mdy walk = {1, 1, 1};
    const auto next = [&walk] {
        static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int y = walk.year;
        const bool leap = y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
        if (++walk.day > lengths[walk.month - 1] + (walk.month == 2 && leap)) {
            walk.day = 1;
            if (++walk.month > 12)
                walk.month = 1, walk.year++;
        }
    };
    for (int32_t day = DATE_FIRST_DAY; day <= DATE_LAST_DAY; day++, next()) {
        date_mdy date;
        ASSERT_EQ(date_to_mdy(day, &date), 0) << day;
        ASSERT_EQ(date, walk) << day;
        int32_t back;
        ASSERT_EQ(mdy_to_date(&walk, &back), 0) << walk;
        ASSERT_EQ(back, day) << walk;
    }
    EXPECT_EQ(walk, (date_mdy{1, 1, 10000}));
}

TEST(Date, EdgesAndErrors)
{
    const struct {
        date_mdy date;
        int32_t code, day;
    } to_day[] = {
        {{1, 1, 1900}, 0, 1},
        {{12, 31, 1899}, 0, 0},
        {{2, 29, 2000}, 0, 36584},
        {{2, 29, 1900}, ERR_BAD_DAY, 0},
        {{4, 31, 2001}, ERR_BAD_DAY, 0},
        {{1, 0, 2001}, ERR_BAD_DAY, 0},
        {{13, 1, 2001}, ERR_BAD_MONTH, 0},
        {{0, 1, 2001}, ERR_BAD_MONTH, 0},
        {{1, 1, 0}, ERR_BAD_YEAR, 0},
        {{1, 1, 10000}, ERR_BAD_YEAR, 0},
        {{13, 40, 0}, ERR_BAD_YEAR, 0},
        {{0, 0, 0}, 0, DATE_NULL},
    };
    for (const auto &c : to_day) {
        int32_t day = 12345;
        EXPECT_EQ(mdy_to_date(&c.date, &day), c.code) << c.date;
        EXPECT_EQ(day, c.code ? 12345 : c.day) << c.date;
    }
    const struct {
        int32_t day, code;
        date_mdy date;
    } to_date[] = {
        {0, 0, {12, 31, 1899}},
        {DATE_NULL, 0, {0, 0, 0}},
        {DATE_FIRST_DAY - 1, ERR_DAY_NUMBER_RANGE, {0, 0, 0}},
        {DATE_LAST_DAY + 1, ERR_DAY_NUMBER_RANGE, {0, 0, 0}},
        {INT32_MAX, ERR_DAY_NUMBER_RANGE, {0, 0, 0}},
    };
    for (const auto &c : to_date) {
        date_mdy date = {7, 7, 7};
        EXPECT_EQ(date_to_mdy(c.day, &date), c.code) << c.day;
        EXPECT_EQ(date, c.date) << c.day;
    }
}

// Each thread alternates between a leap year and a common one, and the two run side by side.
TEST(Date, ThreadsConvertingLeapAndCommonYearsAgree)
{
    const auto convert = [](date_mdy a, date_mdy b) {
        int32_t day_a, day_b;
        ASSERT_EQ(mdy_to_date(&a, &day_a), 0);
        ASSERT_EQ(mdy_to_date(&b, &day_b), 0);
        for (int round = 0; round < 200000; round++) {
            const date_mdy &date = round % 2 ? a : b;
            const int32_t expected = round % 2 ? day_a : day_b;
            int32_t day;
            date_mdy back;
            ASSERT_EQ(mdy_to_date(&date, &day), 0);
            ASSERT_EQ(day, expected);
            ASSERT_EQ(date_to_mdy(day + 1, &back), 0);
            ASSERT_EQ(back.month, 3);
        }
    };
    std::thread leap(convert, date_mdy{2, 29, 2000}, date_mdy{2, 29, 1996});
    std::thread common(convert, date_mdy{2, 28, 2001}, date_mdy{2, 28, 1900});
    leap.join();
    common.join();
}

} // namespace

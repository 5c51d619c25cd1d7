/*
 * Checks how dates become day numbers and which century zm_getcentury gives a year under the
 * tested rule letters. Several rules are relative to today, so the tests pin it, either with
 * FixedDate, which sets the library's current date and resets it at the end of its scope, or with
 * a ScopedHook on ZM_HOOK_CURRDATE. A fixed date wins over the hook, so one left set would hide
 * what a hook reports. A failure gives -1, with the cause in the error field when a locale is
 * passed.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_date.h"

#include <gtest/gtest.h>

namespace
{

// The constructor takes the day before the month, while zm_date_record and zm_getcentury take the
// month first.
struct FixedDate {
    FixedDate(int day, int month, int year) { zm_set_current_time(day, month, year); }
    ~FixedDate() { zm_reset_time(); }
};

TEST(DayNumbers, KnownDaysAndErrors)
{
    // Records are month, day, year. Day 1 is 1900-01-01, so 1899-12-31 is 0, and 2000-01-01 is
    // 36500 + 24 leap days + 1 = 36525, as 1900 was no leap year. The all-zero record gives
    // INT32_MIN without an error.
    const struct {
        zm_date_record date;
        int32_t number, error;
    } cases[] = {
        {{1, 1, 1900}, 1, 0},          {{12, 31, 1899}, 0, 0},      {{1, 1, 2000}, 36525, 0},
        {{2, 29, 2000}, 36584, 0},     {{1, 1, 1}, -693594, 0},     {{12, 31, 9999}, 2958464, 0},
        {{0, 0, 0}, INT32_MIN, 0},     {{2, 29, 1900}, 0, ZM_EDAY}, {{1, 0, 2000}, 0, ZM_EDAY},
        {{13, 1, 2000}, 0, ZM_EMONTH}, {{1, 1, 0}, 0, ZM_EYEAR},    {{1, 1, 10000}, 0, ZM_EYEAR},
    };
    for (const auto &c : cases) {
        int32_t error = 0, number = 0;
        const int result = zm_date_to_daynum(&error, &c.date, &number);
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result, c.error ? -1 : 0);
        if (!c.error) {
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST(Century, RulesAroundAFixedToday)
{
    // Year 5 under 'C' on 1998-06-15 chooses between 1905, 93 years back, and 2005, 7 years ahead,
    // and gives 20. In the halfway rows 1801 and 1901 both lie 18262 days from 1851-06-15. The
    // year 1999 keeps its 19 even under 'P', though it is after today.
    const struct {
        int today_day, today_month, today_year;
        int month, day, year;
        char rule;
        int century;
    } cases[] = {
        {15, 6, 1998, 6, 15, 5, 'C', 20},
        {15, 6, 1998, 6, 15, 99, 'C', 19},
        {15, 6, 1998, 6, 15, 98, 'F', 20}, // today itself is not after today
        {15, 6, 1998, 6, 15, 99, 'F', 19},
        {15, 6, 1998, 6, 15, 98, 'P', 18},
        {15, 6, 1998, 6, 15, 97, 'P', 19},
        {15, 6, 1998, 6, 15, 5, 'R', 19},
        {15, 6, 1998, 1, 1, 50, 'X', 19}, // any other letter is the current century
        {15, 6, 1998, 0, 0, 98, 'F', 20}, // month and day of 0 are today's
        {15, 6, 1998, 0, 0, 98, 'P', 18},
        {15, 6, 1998, 6, 15, 1999, 'C', 19},
        {15, 6, 1998, 6, 15, 1999, 'P', 19},
        // Halfway between two candidates: towards the next, but towards the previous one too.
        {15, 6, 1851, 6, 15, 1, 'C', 19},
        {14, 6, 1851, 6, 15, 1, 'C', 18},
        {15, 6, 1849, 6, 15, 99, 'C', 17},
        {16, 6, 1849, 6, 15, 99, 'C', 18},
        // February 29 of a candidate that is no leap year is March 1.
        {15, 6, 1998, 2, 29, 99, 'F', 19},
        {1, 3, 2099, 2, 29, 99, 'F', 21}, // 2099-03-01 is today, so not after it
        {2, 3, 2099, 2, 29, 99, 'P', 20},
    };
    for (const auto &c : cases) {
        const FixedDate today(c.today_day, c.today_month, c.today_year);
        EXPECT_EQ(zm_getcentury(nullptr, c.month, c.day, c.year, c.rule), c.century)
            << c.year << " on " << c.month << "/" << c.day << " by " << c.rule << " on "
            << c.today_year << "-" << c.today_month << "-" << c.today_day;
    }
}

TEST(Century, ADateWithoutADayNumberFails)
{
    const FixedDate today(15, 6, 1998);
    zm_locale *locale;
    ASSERT_EQ(zm_create_null_locale_4(&locale), 0);
    locale->time.calendar = ZM_CALENDAR_GREGORIAN;
    EXPECT_EQ(zm_getcentury(locale, 13, 1, 98, 'C'), -1);
    EXPECT_EQ(locale->error, ZM_EMONTH);
    EXPECT_EQ(zm_getcentury(locale, 2, 30, 98, 'P'), -1);
    EXPECT_EQ(locale->error, ZM_EDAY);
    EXPECT_EQ(zm_getcentury(locale, 13, 1, 98, 'R'), 19); // the current century asks no date
    zm_lc_unload(locale);
}

// Reports success with a February 30, so the -1 that the test expects comes from the date itself
// and not from the hook's status.
int ZM_API bad_today(zm_date_record *today)
{
    *today = {2, 30, 2001};
    return 0;
}

int ZM_API today_2001(zm_date_record *today)
{
    *today = {7, 4, 2001};
    return 0;
}

TEST(Century, TodayComesFromTheHookUnlessADateIsFixed)
{
    {
        const ScopedHook hook(ZM_HOOK_CURRDATE, today_2001);
        EXPECT_EQ(zm_getcentury(nullptr, 1, 1, 50, 'R'), 20);
        const FixedDate fixed(15, 6, 1998);
        EXPECT_EQ(zm_getcentury(nullptr, 1, 1, 50, 'R'), 19);
    }
    // The fixed date ended with the block above; it would otherwise answer in place of this hook.
    const ScopedHook hook(ZM_HOOK_CURRDATE, bad_today);
    EXPECT_EQ(zm_getcentury(nullptr, 1, 1, 50, 'R'), -1);
}

TEST(Century, OtherCalendarsHaveTheirOwnCentury)
{
    zm_locale *locale;
    ASSERT_EQ(zm_create_null_locale_4(&locale), 0);
    // The list takes its element type from the one pair that is spelled out.
    for (const auto &[calendar, century] :
         {std::pair{ZM_CALENDAR_HEBREW, 57}, {ZM_CALENDAR_ISLAMIC, 14}, {ZM_CALENDAR_ARABIC, 0}}) {
        locale->time.calendar = calendar;
        EXPECT_EQ(zm_getcentury(locale, 6, 15, 1999, 'C'), century) << calendar;
    }
    zm_lc_unload(locale);
}

} // namespace

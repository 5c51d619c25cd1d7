/*
 * Checks the conversions between Gregorian, Hebrew and Islamic dates, and the day numbers, against
 * fixed cases and reference calendars. The fixed cases pin known dates, the limits of the range
 * and local dates that must be refused. Two sweeps then walk day by day and compare the results
 * with the reference. The library's time records count months from 0 and years from 1900, while
 * the reference takes full years and counts Gregorian and Islamic months from 1, so the tests
 * convert between the two.
 */
#include "locale/zm_calendar.h"
#include "locale/zm_date.h"
#include "testsupport/calendar_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Takes a month from 1 and a full year, so 2000-01-01 becomes month 0 and year 100. The time and
// reserved words are non-zero to show whether a conversion carries them over, while week_day and
// year_day stay 0. Nothing is checked, which lets a test pass month 13.
zm_time_internal gregorian(int64_t year, int month, int day)
{
    zm_time_internal t = {};
    t.microsecond = 7;
    t.second = 1;
    t.minute = 2;
    t.hour = 3;
    t.day = day;
    t.month = t.month_name = month - 1;
    t.year = static_cast<int32_t>(year - 1900);
    t.daylight = 1;
    t.reserved[0] = 8;
    t.reserved[1] = 9;
    return t;
}

const zm_time_internal *ptr(const zm_time_internal &t)
{
    return &t;
}

bool all_zero(const zm_time_internal &t)
{
    return t.day == 0 && t.month == 0 && t.month_name == 0 && t.year == 0 && t.week_day == 0 &&
           t.year_day == 0 && t.hour == 0 && t.microsecond == 0;
}

struct Expected {
    int day, month, name, year, week_day;
};

void expect_date(const zm_time_internal &t, Expected e)
{
    EXPECT_EQ(t.day, e.day);
    EXPECT_EQ(t.month, e.month);
    EXPECT_EQ(t.month_name, e.name);
    EXPECT_EQ(t.year + 1900, e.year);
    // A week day of -1 means that the case does not check it.
    if (e.week_day >= 0) {
        EXPECT_EQ(t.week_day, e.week_day);
    }
}

TEST(Calendars, KnownDates)
{
    zm_time_internal out;
    // 23 Tevet 5760, a Saturday; the time of day and the further words come along.
    ASSERT_EQ(zm_cal_gregorian_to_hebrew(ptr(gregorian(2000, 1, 1)), &out), 0);
    expect_date(out, {23, 3, 3, 5760, 6});
    EXPECT_EQ(out.hour, 3);
    EXPECT_EQ(out.microsecond, 7);
    EXPECT_EQ(out.reserved[1], 9);
    // Adar II of the leap year 5784: month 6, name 13, and back by the name alone.
    ASSERT_EQ(zm_cal_gregorian_to_hebrew(ptr(gregorian(2024, 4, 1)), &out), 0);
    expect_date(out, {22, 6, 13, 5784, -1});
    zm_time_internal by_name = out;
    by_name.month = -1;
    zm_time_internal back;
    ASSERT_EQ(zm_cal_hebrew_to_gregorian(&by_name, &back), 0);
    expect_date(back, {1, 3, 3, 2024, 1});
    // Days of the year count from 0: 31 + 29 + 31 days come before 1 April 2024.
    EXPECT_EQ(back.year_day, 91);
    ASSERT_EQ(zm_cal_gregorian_to_hebrew(ptr(gregorian(2023, 9, 16)), &out), 0);
    expect_date(out, {1, 0, 0, 5784, -1});
    EXPECT_EQ(out.year_day, 0);

    ASSERT_EQ(zm_cal_gregorian_to_islamic(ptr(gregorian(622, 7, 18)), &out), 0);
    // The first day that the Islamic conversion accepts, a Thursday; the next test has the day
    // before it refused.
    expect_date(out, {1, 0, 0, 1, 4});
    ASSERT_EQ(zm_cal_gregorian_to_islamic(ptr(gregorian(2000, 1, 1)), &out), 0);
    expect_date(out, {25, 8, 8, 1420, 6});
}

TEST(Calendars, RangeLimitsClearTheOutput)
{
    // Limits are tested as neighbouring days, one accepted and one refused. 10323-10-20 is the
    // last day of Islamic year 9999, and the Hebrew conversion takes 0001-01-01 to 10000-02-23.
    const struct {
        zm_time_internal date;
        bool hebrew, ok;
    } cases[] = {
        {gregorian(622, 7, 17), false, false},
        {gregorian(10323, 10, 20), false, true},
        {gregorian(10323, 10, 21), false, false},
        {gregorian(1, 1, 1), true, true},
        {gregorian(0, 12, 31), true, false},
        {gregorian(10000, 2, 23), true, true},
        {gregorian(10000, 2, 24), true, false},
        // A caller's month or day that no table has.
        {gregorian(2000, 13, 1), true, false},
        {gregorian(2000, 0, 1), false, false},
        {gregorian(2000, 1, 32), true, false},
        {gregorian(2000, 1, 0), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year + 1900) + "-" + std::to_string(c.date.month + 1) +
                     "-" + std::to_string(c.date.day));
        zm_time_internal out;
        // The fill makes sure that zeros found after a failure were written by the converter.
        std::memset(&out, 0x55, sizeof out);
        const int result = c.hebrew ? zm_cal_gregorian_to_hebrew(&c.date, &out)
                                    : zm_cal_gregorian_to_islamic(&c.date, &out);
        EXPECT_EQ(result, c.ok ? 0 : -1);
        if (!c.ok) {
            EXPECT_TRUE(all_zero(out));
        }
    }
}

// Local dates that do not exist fail instead of rolling over into the next month.
TEST(Calendars, LocalDatesThatDoNotExist)
{
    // Years are given in full and stored from 1900 for the local calendars too: Hebrew 5784 is
    // stored as 3884. The month and its name are separate, so that a case can set month to -1 and
    // leave the name to decide.
    const auto convert = [](auto converter, int day, int month, int name, int year) {
        zm_time_internal local = {}, out;
        local.day = day;
        local.month = month;
        local.month_name = name;
        local.year = year - 1900;
        return converter(&local, &out);
    };
    const auto hebrew = [&](int day, int month, int name, int year) {
        return convert(zm_cal_hebrew_to_gregorian, day, month, name, year);
    };
    EXPECT_EQ(hebrew(30, 3, 3, 5784), -1); // Tevet has 29 days
    EXPECT_EQ(hebrew(29, 3, 3, 5784), 0);
    EXPECT_EQ(hebrew(0, 3, 3, 5784), -1);
    EXPECT_EQ(hebrew(1, 12, 11, 5783), -1); // a common year ends with month 11
    EXPECT_EQ(hebrew(1, -1, 12, 5783), -1); // and has no Adar I
    EXPECT_EQ(hebrew(1, -1, 12, 5784), 0);
    EXPECT_EQ(hebrew(1, -1, -1, 5784), -1);
    // 18 Tevet 3761 is 1 January of the Gregorian year 1, so the day before it is out of range.
    EXPECT_EQ(hebrew(17, 3, 3, 3761), -1);
    EXPECT_EQ(hebrew(18, 3, 3, 3761), 0);
    EXPECT_EQ(hebrew(1, 0, 0, 14214), -1);

    const auto islamic = [&](int day, int month, int name, int year) {
        return convert(zm_cal_islamic_to_gregorian, day, month, name, year);
    };
    EXPECT_EQ(islamic(30, 1, 1, 1420), -1);   // a 29-day month
    EXPECT_EQ(islamic(30, 11, 11, 1421), -1); // not a leap year
    EXPECT_EQ(islamic(30, 11, 11, 1420), 0);
    EXPECT_EQ(islamic(1, -1, 5, 1420), 0); // the month from the name word
    EXPECT_EQ(islamic(1, -1, -1, 1420), -1);
    EXPECT_EQ(islamic(1, 12, 12, 1420), -1);
    EXPECT_EQ(islamic(1, 0, 0, 0), -1);
    EXPECT_EQ(islamic(1, 0, 0, 10000), -1);
}

// Day numbers count from 1899-12-31 on the proleptic calendar, through the years 1-9999.
TEST(DayNumbers, AgreeWithTheReferenceEveryDay)
{
    const int64_t zero = test::fixed_from_gregorian({1899, 12, 31});
    for (int64_t year = 1; year <= 9999; year++) {
        // A year is leap when the reference puts 366 days between its 1 January and the next.
        ASSERT_EQ(zm_is_leap_year(static_cast<int>(year)),
                  test::fixed_from_gregorian({year + 1, 1, 1}) -
                          test::fixed_from_gregorian({year, 1, 1}) ==
                      366);
        for (int month = 1; month <= 12; month++) {
            const int64_t start = test::fixed_from_gregorian({year, month, 1});
            const int64_t length =
                test::fixed_from_gregorian(month == 12 ? test::CalendarDate{year + 1, 1, 1}
                                                       : test::CalendarDate{year, month + 1, 1}) -
                start;
            for (int day = 1; day <= length; day++) {
                const zm_date_record date = {static_cast<int16_t>(month), static_cast<int16_t>(day),
                                             static_cast<int16_t>(year)};
                int32_t number = 0;
                ASSERT_EQ(zm_date_to_daynum(nullptr, &date, &number), 0);
                // Day 0 is 1899-12-31, so 1900-01-01 must give 1 and earlier dates negative
                // numbers.
                ASSERT_EQ(number, start + day - 1 - zero) << year << "-" << month << "-" << day;
            }
        }
    }
}

// Steps a reference date to the next day, given its months' lengths.
template <typename Length> void next_day(test::CalendarDate &date, int months, Length length)
{
    if (++date.day <= length(date.year, date.month))
        return;
    date.day = 1;
    // Months count from 0 here, so reaching the number of months means that the year is over: 12
    // after month 11 of a 12-month year.
    if (++date.month == months) {
        date.month = 0;
        date.year++;
    }
}

// The whole range of years 1-9999 against the reference calendars, day by day, both ways.
TEST(Calendars, AgreeWithTheReferenceEveryDay)
{
    const int64_t first = test::fixed_from_gregorian({1, 1, 1});
    const int64_t last = test::fixed_from_gregorian({9999, 12, 31});
    const int64_t islamic_first = test::fixed_from_islamic({1, 1, 1});
    // The sweep runs to the end of Islamic year 9999, which lies beyond the Gregorian 9999; past
    // that point only the Islamic to Gregorian direction is checked.
    const int64_t islamic_last = test::fixed_from_islamic({10000, 1, 1}) - 1;
    const int64_t hebrew_back_first = test::fixed_from_hebrew({3761, 3, 18});
    // Months from 0 in all three, so that one stepper serves.
    test::CalendarDate g = {1, 0, 1}, h = test::hebrew_from_fixed(first), i = {1, 0, 1};
    // The year starts give the expected day of the year and have to move whenever h or i enters a
    // new year. i waits at its first day until the sweep reaches it.
    int64_t hebrew_year_start = test::hebrew_new_year(h.year), islamic_year_start = islamic_first;
    int hebrew_lengths[13] = {};
    // Looks up the month lengths of h.year, with 0 for the thirteenth month of a common year. It
    // has to run again after each change of h.year.
    const auto hebrew_year = [&] {
        for (int m = 0; m < 13; m++)
            hebrew_lengths[m] =
                m < 12 || test::hebrew_leap_year(h.year) ? test::hebrew_month_days(h.year, m) : 0;
    };
    hebrew_year();
    int failures = 0;
    // Five recorded failures end the sweep, as a systematic error would otherwise be reported for
    // every day.
    for (int64_t fixed = first; fixed <= islamic_last && failures < 5; fixed++) {
        zm_time_internal local, back;
        if (fixed <= last) {
            const zm_time_internal in = gregorian(g.year, g.month + 1, g.day);
            // Day 1 is Monday 0001-01-01, so the remainder by 7 is the week day with Sunday as 0.
            ASSERT_EQ(zm_cal_gregorian_weekday(in.day, in.month, static_cast<int>(g.year)),
                      fixed % 7);
            const bool leap = test::hebrew_leap_year(h.year);
            const int name = !leap || h.month < 5 ? h.month
                             : h.month == 5       ? 12
                             : h.month == 6       ? 13
                                                  : h.month - 1;
            if (zm_cal_gregorian_to_hebrew(&in, &local) != 0 || local.year + 1900 != h.year ||
                local.month != h.month || local.day != h.day || local.month_name != name ||
                local.week_day != fixed % 7 || local.year_day != fixed - hebrew_year_start) {
                ADD_FAILURE() << "Hebrew of " << g.year << "-" << g.month + 1 << "-" << g.day;
                failures++;
            } else if (fixed >= hebrew_back_first &&
                       (zm_cal_hebrew_to_gregorian(&local, &back) != 0 || back.year != in.year ||
                        back.month != in.month || back.day != in.day ||
                        back.week_day != fixed % 7 ||
                        back.year_day !=
                            zm_cal_gregorian_yday(in.day, in.month, static_cast<int>(g.year)))) {
                ADD_FAILURE() << "Gregorian of Hebrew " << h.year << "/" << h.month << "/" << h.day;
                failures++;
            }
            if (fixed >= islamic_first &&
                (zm_cal_gregorian_to_islamic(&in, &local) != 0 || local.year + 1900 != i.year ||
                 local.month != i.month || local.day != i.day || local.month_name != i.month ||
                 local.week_day != fixed % 7 || local.year_day != fixed - islamic_year_start)) {
                ADD_FAILURE() << "Islamic of " << g.year << "-" << g.month + 1 << "-" << g.day;
                failures++;
            }
        }
        if (fixed >= islamic_first) {
            // Built afresh from the stepped date, so this check does not lean on the conversion
            // above and also works past Gregorian 9999.
            local = {};
            local.day = i.day;
            local.month = local.month_name = i.month;
            local.year = static_cast<int32_t>(i.year - 1900);
            const test::CalendarDate expected = fixed <= last
                                                    ? test::CalendarDate{g.year, g.month + 1, g.day}
                                                    : test::gregorian_from_fixed(fixed);
            if (zm_cal_islamic_to_gregorian(&local, &back) != 0 ||
                back.year + 1900 != expected.year || back.month != expected.month - 1 ||
                back.day != expected.day || back.week_day != fixed % 7) {
                ADD_FAILURE() << "Gregorian of Islamic " << i.year << "/" << i.month << "/"
                              << i.day;
                failures++;
            }
            const int64_t before = i.year;
            next_day(i, 12, [](int64_t year, int month) {
                const test::CalendarDate next = month == 11
                                                    ? test::CalendarDate{year + 1, 1, 1}
                                                    : test::CalendarDate{year, month + 2, 1};
                return static_cast<int>(test::fixed_from_islamic(next) -
                                        test::fixed_from_islamic({year, month + 1, 1}));
            });
            // i already holds the next day here, so the new year starts at fixed + 1.
            if (i.year != before)
                islamic_year_start = fixed + 1;
        }
        // For December this asks for month 13 of the same year, so the reference has to count on
        // past month 12.
        next_day(g, 12, [](int64_t year, int month) {
            return static_cast<int>(test::fixed_from_gregorian({year, month + 2, 1}) -
                                    test::fixed_from_gregorian({year, month + 1, 1}));
        });
        const int64_t before = h.year;
        // The month count and the lengths must still be those of the old year during the step;
        // they are refreshed only once h.year has changed.
        next_day(h, test::hebrew_leap_year(h.year) ? 13 : 12,
                 [&](int64_t, int month) { return hebrew_lengths[month]; });
        if (h.year != before) {
            hebrew_year_start = fixed + 1;
            hebrew_year();
        }
    }
}

} // namespace

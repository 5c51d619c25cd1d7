// The Gregorian, Hebrew and tabular Islamic calendars on fixed day numbers (1 is 1 January of
// year 1), straight from the published rules of each calendar, to check the library's converters
// against. Months count from 1 in the Gregorian and Islamic calendars; the Hebrew months from 0 at
// Tishri, with Adar I and Adar II as 5 and 6 of a leap year.
#pragma once

#include <cstdint>

namespace test
{

struct CalendarDate {
    int64_t year;
    int month;
    int day;
};

int64_t fixed_from_gregorian(CalendarDate date);
CalendarDate gregorian_from_fixed(int64_t fixed);

bool hebrew_leap_year(int64_t year);
int64_t hebrew_new_year(int64_t year);
int hebrew_month_days(int64_t year, int month);
int64_t fixed_from_hebrew(CalendarDate date);
CalendarDate hebrew_from_fixed(int64_t fixed);

int64_t fixed_from_islamic(CalendarDate date);
CalendarDate islamic_from_fixed(int64_t fixed);

} // namespace test

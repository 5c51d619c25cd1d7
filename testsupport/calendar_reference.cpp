// Reference calendars on fixed day numbers. The Hebrew year starts from the mean conjunction
// (molad) of Tishri with the four postponement rules; the Islamic calendar is the arithmetic one
// whose epoch is Thursday, 18 July 622 of the proleptic Gregorian calendar.
#include "testsupport/calendar_reference.h"

namespace test
{

namespace
{

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

bool gregorian_leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int64_t HEBREW_EPOCH = -1373427; // 1 Tishri of year 1
constexpr int64_t ISLAMIC_EPOCH = 227014;  // 1 Muharram of year 1

// Days from the epoch to the molad of Tishri, moved to the next day when it falls on Sunday,
// Wednesday or Friday.
int64_t elapsed_days(int64_t year)
{
    const int64_t months = floor_div(235 * year - 234, 19);
    const int64_t parts = 12084 + 13753 * months;
    const int64_t days = 29 * months + floor_div(parts, 25920);
    return (3 * (days + 1)) % 7 < 3 ? days + 1 : days;
}

// The two postponements that keep a year from 356 or 382 days.
int year_delay(int64_t year)
{
    const int64_t before = elapsed_days(year - 1), now = elapsed_days(year),
                  after = elapsed_days(year + 1);
    if (after - now == 356)
        return 2;
    return now - before == 382 ? 1 : 0;
}

} // namespace

int64_t fixed_from_gregorian(CalendarDate date)
{
    const int64_t y = date.year - 1;
    int64_t fixed = 365 * y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) +
                    floor_div(367 * date.month - 362, 12) + date.day;
    if (date.month > 2)
        fixed -= gregorian_leap(date.year) ? 1 : 2;
    return fixed;
}

CalendarDate gregorian_from_fixed(int64_t fixed)
{
    int64_t year = floor_div(fixed * 400, 146097) + 1;
    while (fixed_from_gregorian({year, 1, 1}) > fixed)
        year--;
    while (fixed_from_gregorian({year + 1, 1, 1}) <= fixed)
        year++;
    int month = 12;
    while (fixed_from_gregorian({year, month, 1}) > fixed)
        month--;
    return {year, month, static_cast<int>(fixed - fixed_from_gregorian({year, month, 1}) + 1)};
}

bool hebrew_leap_year(int64_t year)
{
    return (7 * year + 1) % 19 < 7;
}

int64_t hebrew_new_year(int64_t year)
{
    return HEBREW_EPOCH + elapsed_days(year) + year_delay(year);
}

int hebrew_month_days(int64_t year, int month)
{
    const int64_t length = hebrew_new_year(year + 1) - hebrew_new_year(year);
    const bool leap = hebrew_leap_year(year);
    // Tishri, Heshvan, Kislev, Tevet, Shevat, then Adar (or Adar I and II), Nisan ... Elul.
    static constexpr int common[12] = {30, 29, 30, 29, 30, 29, 30, 29, 30, 29, 30, 29};
    static constexpr int leap_months[13] = {30, 29, 30, 29, 30, 30, 29, 30, 29, 30, 29, 30, 29};
    if (month == 1 && length % 10 == 5)
        return 30; // a complete year: long Heshvan
    if (month == 2 && length % 10 == 3)
        return 29; // a deficient year: short Kislev
    return leap ? leap_months[month] : common[month];
}

int64_t fixed_from_hebrew(CalendarDate date)
{
    int64_t fixed = hebrew_new_year(date.year);
    for (int month = 0; month < date.month; month++)
        fixed += hebrew_month_days(date.year, month);
    return fixed + date.day - 1;
}

CalendarDate hebrew_from_fixed(int64_t fixed)
{
    int64_t year = floor_div((fixed - HEBREW_EPOCH) * 98496, 35975351) + 1;
    while (hebrew_new_year(year) > fixed)
        year--;
    while (hebrew_new_year(year + 1) <= fixed)
        year++;
    int64_t rest = fixed - hebrew_new_year(year);
    int month = 0;
    while (rest >= hebrew_month_days(year, month))
        rest -= hebrew_month_days(year, month++);
    return {year, month, static_cast<int>(rest + 1)};
}

int64_t fixed_from_islamic(CalendarDate date)
{
    return ISLAMIC_EPOCH - 1 + (date.year - 1) * 354 + floor_div(3 + 11 * date.year, 30) +
           29 * (date.month - 1) + date.month / 2 + date.day;
}

CalendarDate islamic_from_fixed(int64_t fixed)
{
    const int64_t year = floor_div(30 * (fixed - ISLAMIC_EPOCH) + 10646, 10631);
    const int64_t before = fixed - fixed_from_islamic({year, 1, 1});
    const int month = static_cast<int>(floor_div(11 * before + 330, 325));
    return {year, month, static_cast<int>(fixed - fixed_from_islamic({year, month, 1}) + 1)};
}

} // namespace test

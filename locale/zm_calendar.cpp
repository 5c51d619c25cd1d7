// The calendar converters: proleptic Gregorian, the tabular Islamic calendar with its 30-year
// cycle, and the arithmetic Hebrew calendar with its new-year postponements.
//
// Every computation runs on 64-bit words from the caller's 32-bit ones, so no record word can make
// it overflow; dates that do not exist in a calendar fail rather than roll over into the next
// month.
#include "locale/zm_calendar.h"

#include "locale/zm_locale.h"

namespace
{

// Both tables describe a common year; year_day and set_gregorian add the leap day themselves.
constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Years 2, 5, 7, 10, 13, 16, 18, 21, 24, 26 and 29 of each cycle have a 30-day last month.
constexpr int ISLAMIC_YEAR_LENGTHS[30] = {354, 355, 354, 354, 355, 354, 355, 354, 354, 355,
                                          354, 354, 355, 354, 354, 355, 354, 355, 354, 354,
                                          355, 354, 354, 355, 354, 355, 354, 354, 355, 354};
// Thirty years of 354 days and 11 leap days, 30 * 354 + 11; it must stay the sum of the table
// above.
constexpr int ISLAMIC_CYCLE_DAYS = 10631;
// Days from 1 January of year 1 to the Islamic epoch, 18 July 622.
constexpr int64_t ISLAMIC_EPOCH = 227013;

bool leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days before 1 January of the year since 1 January of year 1.
int64_t days_before_year(int64_t year)
{
    const int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// The month indexes a table, so callers must pass 0-11. The leap day counts from March on: 1 March
// 2024 gives 59 + 1 - 1 + 1 = 60.
int64_t year_day(int64_t day, int month, int64_t year)
{
    return DAYS_BEFORE_MONTH[month] + day - 1 + (month >= 2 && leap(year));
}

// Compares dates word by word; negative, 0 or positive.
int64_t compare(int64_t year, int64_t month, int64_t day, int64_t year2, int64_t month2,
                int64_t day2)
{
    if (year != year2)
        return year - year2;
    return month != month2 ? month - month2 : day - day2;
}

// Both converters from Gregorian test this first, because year_day uses the month as an index.
bool plausible_gregorian(const zm_time_internal &g)
{
    return g.month >= 0 && g.month <= 11 && g.day >= 1 && g.day <= 31;
}

int clear(zm_time_internal *output)
{
    *output = {};
    return -1;
}

// The words that no calendar changes.
void copy_time(const zm_time_internal &from, zm_time_internal &to)
{
    to.microsecond = from.microsecond;
    to.second = from.second;
    to.minute = from.minute;
    to.hour = from.hour;
    to.daylight = from.daylight;
    to.reserved[0] = from.reserved[0];
    to.reserved[1] = from.reserved[1];
}

// Fills the date from a day count since 1 January of year 1 (0 for that day).
void set_gregorian(const zm_time_internal &from, zm_time_internal &to, int64_t year,
                   int64_t day_of_year)
{
    int month = 0;
    int64_t day = day_of_year + 1;
    // Takes off whole months until the day fits; stopping at month 11 keeps the index inside the
    // table. For day_of_year 59, 60 - 31 leaves 29: 29 February in a leap year, or 1 March once 28
    // more are taken off.
    for (;; month++) {
        const int length = MONTH_LENGTHS[month] + (month == 1 && leap(year));
        if (day <= length || month == 11)
            break;
        day -= length;
    }
    copy_time(from, to);
    to.day = static_cast<int32_t>(day);
    to.month = to.month_name = month;
    to.year = static_cast<int32_t>(year - 1900);
    to.week_day = zm_cal_gregorian_weekday(to.day, month, static_cast<int>(year));
    to.year_day = zm_cal_gregorian_yday(to.day, month, static_cast<int>(year));
}

// Whole 30-year cycles first, then the years of the current one: year 33 gives 10631 + 354 + 355 =
// 11340.
int64_t islamic_days_before_year(int64_t year)
{
    int64_t days = (year - 1) / 30 * ISLAMIC_CYCLE_DAYS;
    for (int i = 0; i < (year - 1) % 30; i++)
        days += ISLAMIC_YEAR_LENGTHS[i];
    return days;
}

// Lengths alternate from 30 at index 0, so index 11 has 29 days unless the year takes the leap
// day, as year 2 does.
int islamic_month_length(int month, int64_t year)
{
    if (month == 11 && ISLAMIC_YEAR_LENGTHS[(year - 1) % 30] == 355)
        return 30;
    return month % 2 == 0 ? 30 : 29;
}

// Of a Hebrew year of the given length: months 0-11 or 0-12 (leap).
int hebrew_month_length(int month, int64_t length)
{
    // Only months 1 and 2 vary with the last digit: 353 or 383 days give them 29 and 29, 354 or
    // 384 give 29 and 30, 355 or 385 give 30 and 30.
    const int64_t kind = length % 10; // 3 deficient, 4 regular, 5 complete
    if (month == 1)
        return kind == 5 ? 30 : 29;
    if (month == 2)
        return kind == 3 ? 29 : 30;
    // A leap year's extra 30-day month at index 5 shifts the alternation: index 6 has 29 days and
    // index 7 has 30, the reverse of a common year.
    if (month < 5 || length < 383)
        return month % 2 == 0 ? 30 : 29;
    return month % 2 == 1 ? 30 : 29;
}

} // namespace

int zm_cal_gregorian_yday(int day, int month, int year)
{
    return static_cast<int>(year_day(day, month, year));
}

int zm_cal_gregorian_weekday(int day, int month, int year)
{
    // Day 0, 1 January of year 1, is a Monday, hence the 1 added.
    return static_cast<int>((year_day(day, month, year) + days_before_year(year) + 1) % 7);
}

int zm_cal_islamic_weekday(int day, int month, int year)
{
    // (59 * month + 1) / 2 is the number of days before the month: 0, 30, 59, 89 and so on. The
    // first day of year 1 gives 0 + 0 + 1 + 3 = 4, a Thursday.
    return static_cast<int>((islamic_days_before_year(year) + (59 * month + 1) / 2 + day + 3) % 7);
}

int zm_cal_gregorian_to_islamic(const zm_time_internal *g, zm_time_internal *islamic)
{
    const int64_t year = g->year + int64_t{1900};
    // The range runs from the epoch to 20 October 10323, the last day of Islamic year 9999, where
    // the reverse conversion ends too. It also keeps n below from being negative.
    if (!plausible_gregorian(*g) || compare(year, g->month, g->day, 622, 6, 18) < 0 ||
        compare(year, g->month, g->day, 10323, 9, 20) > 0)
        return clear(islamic);
    const int64_t n = days_before_year(year) + year_day(g->day, g->month, year) - ISLAMIC_EPOCH;
    int64_t local_year = n / ISLAMIC_CYCLE_DAYS * 30 + 1, day_of_year = n % ISLAMIC_CYCLE_DAYS;
    for (int i = 0; i < 30 && day_of_year >= ISLAMIC_YEAR_LENGTHS[i]; i++) {
        day_of_year -= ISLAMIC_YEAR_LENGTHS[i];
        local_year++;
    }
    // Inverts the days-before-month formula: day 29 gives 58 / 59 = 0 and the 30th, day 30 gives
    // 60 / 59 = 1 and the 1st.
    int month = static_cast<int>(2 * day_of_year / 59);
    int64_t day = day_of_year - (59 * month + 1) / 2 + 1;
    // Day 354 of a 355-day year gives 708 / 59 = 12, one past the last index.
    if (month == 12) { // the leap day
        month = 11;
        day = 30;
    }
    // Built aside and stored last, so both pointers may name the same record.
    zm_time_internal result = {};
    copy_time(*g, result);
    result.day = static_cast<int32_t>(day);
    result.month = result.month_name = month;
    result.year = static_cast<int32_t>(local_year - 1900);
    result.week_day = zm_cal_islamic_weekday(result.day, month, static_cast<int>(local_year));
    result.year_day = static_cast<int32_t>(day_of_year);
    *islamic = result;
    return 0;
}

int zm_cal_islamic_to_gregorian(const zm_time_internal *islamic, zm_time_internal *g)
{
    const int month = islamic->month != -1 ? islamic->month : islamic->month_name;
    // With no month at all the output stays as it was, unlike for a date out of range.
    if (month == -1)
        return -1;
    const int64_t year = islamic->year + int64_t{1900};
    // The year is tested before islamic_month_length, which indexes its table with (year - 1) %
    // 30.
    if (year < 1 || year > 9999 || month < 0 || month > 11 || islamic->day < 1 ||
        islamic->day > islamic_month_length(month, year))
        return clear(g);
    int64_t a = islamic->day + islamic_days_before_year(year) + (59 * month + 1) / 2 - 1;
    // 1054152 is 4 * 227013 + 146100, so c counts the whole centuries since year 1, and h then the
    // whole years in the century. For the epoch a is 0, c is 6, a becomes 7868 and h 21: year 622,
    // day of year 198, which is 18 July.
    const int64_t c = (4 * a + 1054152) / 146097 - 1;
    a = a + ISLAMIC_EPOCH - (c % 4) * 36524 - (c / 4) * 146097;
    const int64_t h = (4 * a + 1464) / 1461 - 1;
    const zm_time_internal from = *islamic;
    set_gregorian(from, *g, 100 * c + h + 1, a - (h % 4) * 365 - (h / 4) * 1461);
    return 0;
}

int64_t zm_cal_hebrew_new_year(int64_t k)
{
    // Seven years in 19 have a thirteenth month. A cycle of 12 or more marks such a leap year, and
    // one below 7 the year after it.
    const int64_t cycle = (7 * k + 1) % 19;
    const int64_t months = (7 * k + 1) / 19 + 12 * k;
    // A day has 25920 parts and a month 28 days and 39673 parts. The 28 days are whole weeks, so
    // the parts alone decide the week day.
    const int64_t parts = 39673 * months + 8339;
    int64_t day = parts / 25920 + 28 * months - 2;
    int64_t week_day = parts % 181440 / 25920;
    const int64_t rest = parts % 25920;
    // Week days count from Saturday as 0 here. week_day must advance along with day: a Tuesday (3)
    // becomes a Wednesday (4), which the next test moves on to Thursday.
    if ((cycle < 12 && week_day == 3 && rest > 16403) ||
        (cycle < 7 && week_day == 2 && rest > 23268)) {
        week_day++;
        day++;
    }
    if (week_day == 1 || week_day == 4 || week_day == 6)
        day++;
    return day;
}

int zm_cal_gregorian_to_hebrew(const zm_time_internal *g, zm_time_internal *hebrew)
{
    const int64_t year = g->year + int64_t{1900};
    if (!plausible_gregorian(*g) || year < 1 || compare(year, g->month, g->day, 10000, 1, 23) > 0)
        return clear(hebrew);
    // A year from March, so that a leap day ends it.
    const int64_t y = g->month >= 2 ? year : year - 1;
    const int64_t m = g->month >= 2 ? g->month - 1 : g->month + 11;
    // 367 * m / 12 gives the days before the month plus a constant: 30 for March, 61 for April, 91
    // for May.
    const int64_t count = g->day + 367 * m / 12 + 365 * y + y / 4 - y / 100 + y / 400 + 5970;
    // Hebrew year 3760 + y begins in the autumn before March of y, so the search starts no later
    // than the wanted year.
    int64_t k = y + 16;
    while (zm_cal_hebrew_new_year(k + 1) <= count)
        k++;
    const int64_t new_year = zm_cal_hebrew_new_year(k);
    const int64_t d = count - new_year, length = zm_cal_hebrew_new_year(k + 1) - new_year;
    int64_t month, name, day;
    // The last eight months always have 236 days; the variable ones lie before them. For 1 January
    // of year 1, count is 6307, the new year 6200 and the length 355, so d is 107, span 119, month
    // 428 / 119 = 3 and day 107 - 90 + 1 = 18.
    if (d < length - 236) {
        const int64_t span = length % 10 + 114;
        month = name = 4 * d / span;
        day = d - (span * month + 3) / 4 + 1;
    } else {
        const int64_t e = d - (length - 236), f = 2 * e / 59;
        day = e - (59 * f + 1) / 2 + 1;
        if (length < 383) {
            month = name = f + 4;
        } else {
            // The month word is the place in the year, while the name word follows the month:
            // place 7 here has name 6, like place 6 of a common year. The two months at places 5
            // and 6 get names of their own.
            month = f + 5;
            name = f == 0 ? 12 : f == 1 ? 13 : f + 4;
        }
    }
    zm_time_internal result = {};
    copy_time(*g, result);
    result.day = static_cast<int32_t>(day);
    result.month = static_cast<int32_t>(month);
    result.month_name = static_cast<int32_t>(name);
    result.year = static_cast<int32_t>(k + 3744 - 1900);
    result.week_day = static_cast<int32_t>((count + 1) % 7);
    result.year_day = static_cast<int32_t>(d);
    *hebrew = result;
    return 0;
}

int zm_cal_hebrew_to_gregorian(const zm_time_internal *hebrew, zm_time_internal *g)
{
    if (hebrew->month == -1 && hebrew->month_name == -1)
        return -1;
    const int64_t year = hebrew->year + int64_t{1900};
    if (year <= 3760 || year > 14213)
        return clear(g);
    const int64_t k = year - 3744;
    const int64_t new_year = zm_cal_hebrew_new_year(k);
    const int64_t length = zm_cal_hebrew_new_year(k + 1) - new_year;
    // Common years have at most 355 days and leap years at least 383.
    const bool leap_year = length >= 356;
    int64_t month = hebrew->month;
    if (month == -1) {
        const int64_t name = hebrew->month_name;
        // Turns a name back into a place. Names 12 and 13 do not exist in a common year, and their
        // -1 fails the range test below.
        if (!leap_year)
            month = name > 11 ? -1 : name;
        else
            month = name == 12 ? 5 : name == 13 ? 6 : name >= 6 && name <= 11 ? name + 1 : name;
    }
    const int day = hebrew->day;
    if (month < 0 || month > (leap_year ? 12 : 11) || day < 1 ||
        day > hebrew_month_length(static_cast<int>(month), length) ||
        compare(year, month, day, 3761, 3, 18) < 0)
        return clear(g);
    int64_t count = day + new_year;
    if (!leap_year || month < 6)
        count += (59 * month + 1) / 2;
    else
        count += (59 * month - 58) / 2 + 30;
    // The sums above assume a regular year. One day comes off because day counts from 1, but in a
    // complete year the 30th day of month 1 makes up for it from month 2 on. A deficient year
    // loses another from month 3.
    const int64_t kind = length % 10;
    if (kind < 5 || month < 2)
        count--;
    // Moves day 0 to 1 March of year 0, so a leap day ends its year. Day 18 of place 3 in 3761
    // gives 18 + 89 + 6200 - 6001 = 306, which is 1 January of year 1.
    count -= 6001;
    if (kind <= 3 && month >= 3)
        count--;
    const int64_t centuries = (4 * count + 146100) / 146097 - 1;
    count -= (centuries % 4) * 36524 + (centuries / 4) * 146097;
    const int64_t years = (4 * count + 1464) / 1461 - 1;
    count -= (years % 4) * 365 + (years / 4) * 1461;
    // o runs from 8 for March to 19 for February; from 18 on the date belongs to the next
    // Gregorian year.
    const int64_t o = (12 * count + 2940) / 367;
    const int64_t gday = count + (2569 - 367 * o) / 12 + 31;
    const int gmonth = static_cast<int>(o < 18 ? o - 6 : o - 18);
    const int64_t gyear = 100 * centuries + years + (o >= 18);
    // Copied before the output is cleared, since both pointers may name one record.
    const zm_time_internal from = *hebrew;
    *g = {};
    copy_time(from, *g);
    g->day = static_cast<int32_t>(gday);
    g->month = g->month_name = gmonth;
    g->year = static_cast<int32_t>(gyear - 1900);
    g->week_day = zm_cal_gregorian_weekday(g->day, gmonth, static_cast<int>(gyear));
    g->year_day = zm_cal_gregorian_yday(g->day, gmonth, static_cast<int>(gyear));
    return 0;
}

int ZM_API zm_cal_gregorian_to_local(zm_locale *locale, const zm_time_internal *gregorian,
                                     zm_time_internal *local)
{
    // An unknown calendar leaves the output untouched.
    switch (locale->time.calendar) {
    case ZM_CALENDAR_GREGORIAN:
        *local = *gregorian;
        return 0;
    case ZM_CALENDAR_HEBREW:
        return zm_cal_gregorian_to_hebrew(gregorian, local);
    case ZM_CALENDAR_ISLAMIC:
        return zm_cal_gregorian_to_islamic(gregorian, local);
    default:
        return -1;
    }
}

int ZM_API zm_cal_local_to_gregorian(zm_locale *locale, const zm_time_internal *local,
                                     zm_time_internal *gregorian)
{
    switch (locale->time.calendar) {
    case ZM_CALENDAR_GREGORIAN:
        *gregorian = *local;
        return 0;
    case ZM_CALENDAR_HEBREW:
        return zm_cal_hebrew_to_gregorian(local, gregorian);
    case ZM_CALENDAR_ISLAMIC:
        return zm_cal_islamic_to_gregorian(local, gregorian);
    default:
        return -1;
    }
}

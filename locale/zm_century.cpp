// The century of a two-digit year, by the rules closest, future, past and current.
//
// Candidates are the year in today's century and in the centuries either side, compared by day
// number with today; a February 29 that a candidate year lacks counts as March 1.
#include "locale/zm_date.h"

#include "locale/zm_locale.h"

#include <cstdlib>

namespace
{

// -1 when the date has no day number.
int candidate_day(zm_locale *locale, int century, int month, int day, int year, int32_t *number)
{
    zm_date_record date = {static_cast<int16_t>(month), static_cast<int16_t>(day),
                           static_cast<int16_t>(century * 100 + year)};
    if (month == 2 && day == 29 && !zm_is_leap_year(date.year))
        date = {3, 1, date.year};
    return zm_date_to_daynum(locale, &date, number);
}

} // namespace

int ZM_API zm_getcentury(zm_locale *locale, int month, int day, int year, int rule)
{
    if (locale && locale->time.calendar != ZM_CALENDAR_GREGORIAN)
        return zm_alt_getcentury(locale, month, day, year, rule);
    if (year >= 100)
        return year / 100;
    zm_date_record today;
    int32_t now;
    if (zm_current_date(&today) != 0 || zm_date_to_daynum(locale, &today, &now) != 0)
        return -1;
    const int century = today.year / 100;
    if (rule != 'C' && rule != 'F' && rule != 'P')
        return century;
    if (month == 0)
        month = today.month;
    if (day == 0)
        day = today.day;
    int32_t same, previous, next;
    if (candidate_day(locale, century, month, day, year, &same) != 0 ||
        candidate_day(locale, century - 1, month, day, year, &previous) != 0 ||
        candidate_day(locale, century + 1, month, day, year, &next) != 0)
        return -1;
    switch (rule) {
    case 'C': {
        const int64_t f = std::llabs(int64_t{same} - now), g = std::llabs(int64_t{previous} - now),
                      h = std::llabs(int64_t{next} - now);
        if (f < g && f < h)
            return century;
        return f < g || h <= g ? century + 1 : century - 1;
    }
    case 'F':
        return same <= now ? century + 1 : century;
    default: // 'P'
        return same >= now ? century - 1 : century;
    }
}

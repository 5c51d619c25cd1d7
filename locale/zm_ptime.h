// The time parser's state and its steps, shared by the parser's own files and tests.
#pragma once

#include "locale/zm_time.h"

#include <cstdint>

// Error numbers of the parser besides the formatter's.
enum : int32_t {
    ZM_EPNOERA = 9, // also a value out of range for y, Y, w and p
    ZM_EPFRACTION = 33,
    ZM_EPSECOND = 34,
    ZM_EPMINUTE = 35,
    ZM_EPHOUR = 36,
    ZM_EPDAY = 37,
    ZM_EPWEEKDAY = 38,
    ZM_EPMONTH = 40,
    ZM_EPYEAR = 41,
    ZM_EPERA = 42,
    ZM_EPLITERAL = 46,
    ZM_EPPOINT = 47,
    ZM_EPMONTHNAME = 48,
};

// Which fields a parse has read.
enum : uint32_t {
    ZM_SEEN_FRACTION = 0x0001,
    ZM_SEEN_SECOND = 0x0002,
    ZM_SEEN_MINUTE = 0x0004,
    ZM_SEEN_HOUR12 = 0x0008,
    ZM_SEEN_AM_PM = 0x0010,
    ZM_SEEN_HOUR24 = 0x0020,
    ZM_SEEN_DAY = 0x0040,
    ZM_SEEN_WEEK_DAY = 0x0080,
    ZM_SEEN_YEAR_DAY = 0x0100,
    ZM_SEEN_MONTH_NUMBER = 0x0200, // clears the month by name, and the reverse
    ZM_SEEN_MONTH_NAME = 0x0400,
    ZM_SEEN_ERA = 0x0800,
    ZM_SEEN_ERA_YEAR = 0x1000,
    ZM_SEEN_CENTURY = 0x2000,
    ZM_SEEN_TWO_DIGIT_YEAR = 0x4000,
    ZM_SEEN_FULL_YEAR = 0x8000,
};

struct zm_ptime_state {
    int32_t era;
    int32_t era_year;
    int32_t century;
    int32_t two_digit_year;
    int32_t full_year; // minus 1900
    int32_t hour12;
    int32_t am_pm; // 0 am, 1 pm
    int32_t hour24;
    int32_t minute;
    int32_t second;
    int32_t fraction; // microseconds
    int32_t year_day;
    int32_t day;
    int32_t week_day;
    int32_t month_number; // from 0
    int32_t month_name;   // the name's index
    int32_t year_source;  // 1 full year, 2 century or two-digit year, 3 era
    int32_t hour_source;  // 1 24-hour, 2 12-hour
    uint32_t seen;
};

// The matcher: the input cursor moves past what matched. 0, or -1 with the error in the locale.
int zm_do_wcsptime(zm_locale *locale, const zm_wchar **input, const zm_wchar *format,
                   zm_ptime_state &state, int depth);

// The resolution steps, on the record in the locale's calendar; 0, or -1 with the error set.
int zm_ptime_complete(zm_locale *locale, zm_ptime_state &state, zm_time_internal &time, int rule);
void zm_ptime_set_hour(const zm_ptime_state &state, zm_time_internal &time);
void zm_ptime_set_month(zm_locale *locale, zm_ptime_state &state, zm_time_internal &time);
int zm_ptime_set_year(zm_locale *locale, zm_ptime_state &state, zm_time_internal &time, int rule);
int zm_ptime_century(zm_locale *locale, zm_ptime_state &state, const zm_time_internal &time,
                     int rule);
int zm_ptime_era_year(zm_locale *locale, const zm_ptime_state &state, const zm_time_internal &time,
                      int64_t &year);
// On the Gregorian record: ranges, and the week day and year day of the Gregorian calendar.
int zm_ptime_validate(zm_locale *locale, const zm_ptime_state &state, zm_time_internal &time);

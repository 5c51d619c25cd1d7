// The date and time records that cross between the library and its callers.
#pragma once

#include <cstddef>
#include <cstdint>

struct zm_date_record {
    int16_t month; // 1 to 12
    int16_t day;   // 1 to 31
    int16_t year;  // all four digits
};
static_assert(sizeof(zm_date_record) == 6 && offsetof(zm_date_record, year) == 4);

struct zm_time_record {
    int32_t microsecond; // 0 to 999999
    int32_t second;      // 0 to 61
    int32_t minute;      // 0 to 59
    int32_t hour;        // 0 to 23
    int32_t day;         // 1 to 31
    int32_t month;       // 0 to 11
    int32_t year;        // minus 1900
    int32_t week_day;    // 0 is Sunday
    int32_t year_day;    // 0 to 365
    int32_t daylight;    // daylight saving is in force
    int32_t reserved[2]; // carried along unchanged
};
static_assert(sizeof(zm_time_record) == 48 && offsetof(zm_time_record, daylight) == 36);

// The library's working copy of a time record: a second month word, the index of the month's name,
// follows the month, since calendars with a leap month name some months out of their order.
struct zm_time_internal {
    int32_t microsecond;
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;      // 0 upwards
    int32_t month_name; // index of the month's name; -1 when only the month is known
    int32_t year;       // minus 1900
    int32_t week_day;
    int32_t year_day;
    int32_t daylight;
    int32_t reserved[2];
};
static_assert(sizeof(zm_time_internal) == 52 && offsetof(zm_time_internal, year) == 28);

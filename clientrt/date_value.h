// DATE values: day numbers of the proleptic Gregorian calendar, 1 for January 1, 1900.
//
// Month lengths come from a constant table, so the conversions may run on several threads.
#pragma once

#include <cstdint>

inline constexpr int32_t DATE_NULL = INT32_MIN;
inline constexpr int32_t DATE_FIRST_DAY = -693594; // January 1 of year 1
inline constexpr int32_t DATE_LAST_DAY = 2958464;  // December 31, 9999

// {0, 0, 0} is the NULL date.
struct date_mdy {
    int16_t month; // 1 to 12
    int16_t day;   // 1 to the month's length
    int16_t year;  // all four digits
};
static_assert(sizeof(date_mdy) == 6);

// 1 for a leap year, else 0.
int date_is_leap(int year);

// Days in the month (1 to 12) of the year.
int date_month_length(int month, int year);

// 0, or ERR_DAY_NUMBER_RANGE with {0, 0, 0}. DATE_NULL gives {0, 0, 0}.
int32_t date_to_mdy(int32_t day_number, date_mdy *date);

// 0, ERR_BAD_YEAR (outside 1 to 9999), ERR_BAD_MONTH or ERR_BAD_DAY; {0, 0, 0} gives DATE_NULL.
int32_t mdy_to_date(const date_mdy *date, int32_t *day_number);

// DATETIME and INTERVAL values, and the current date and time with the DBTODAY offset.
//
// A value is a qualifier and a DECIMAL whose integer part runs down to the seconds: the field
// with code c has its units digit at the decimal power 10 - c, fractions of a second included.
// Errors are also left as the thread's error (tstate_set_error).
#pragma once

#include "clientrt/dec_value.h"

#include <cstddef>
#include <cstdint>

// Field codes. Codes 11 to 15 end a value with 1 to 5 fraction digits; a value that starts with
// the fraction has the start code DT_FRACTION.
enum : int {
    DT_YEAR = 0,
    DT_MONTH = 2,
    DT_DAY = 4,
    DT_HOUR = 6,
    DT_MINUTE = 8,
    DT_SECOND = 10,
    DT_FRACTION = 12,
    DT_FRACTION_1 = 11,
    DT_FRACTION_5 = 15,
};

// length << 8 | start << 4 | end, where length counts all digits.
constexpr int16_t dt_qualifier(int length, int start, int end)
{
    return static_cast<int16_t>(length << 8 | start << 4 | end);
}
constexpr int dt_length(int16_t qualifier)
{
    return qualifier >> 8 & 0xFF;
}
constexpr int dt_start(int16_t qualifier)
{
    return qualifier >> 4 & 0xF;
}
constexpr int dt_end(int16_t qualifier)
{
    return qualifier & 0xF;
}

inline constexpr int16_t DT_YEAR_TO_SECOND = 0x0E0A;
inline constexpr int16_t DT_YEAR_TO_FRACTION_5 = 0x130F;
inline constexpr int16_t DT_YEAR_TO_FRACTION_3 = 0x110D;
inline constexpr int16_t DT_YEAR_TO_DAY = 0x0804;
inline constexpr int16_t DT_DAY_9_TO_SECOND = 0x0F4A;

// Field table, by field code / 2: the separator after the field in text, and the field's units
// per unit of the field before it (the fraction's per base-100 digit).
inline constexpr char DT_SEPARATORS[6] = {'-', '-', ' ', ':', ':', '.'};
inline constexpr int DT_UNITS[7] = {0, 12, 0, 24, 60, 60, 100};

// A date-time, or an interval, whose sign is DEC_NEGATIVE when it is negative.
struct dt_value {
    int16_t qualifier;
    dec_value value;
};
static_assert(sizeof(dt_value) == 24 && offsetof(dt_value, value) == 2);

// 0, or ERR_BAD_QUALIFIER. An interval's qualifier lies within one of the classes year to month
// and day to fraction.
int32_t dt_qualifier_check(int interval, int16_t qualifier);

// Parses text such as "2000-02-28 23:59:59" as a value of the qualifier: a date-time unless
// `datetime` is 0. A two-digit year takes its century from the DBCENTURY rule. Empty text gives
// NULL. 0 or a code of the -1200 range.
int32_t dt_from_text(const char *text, dt_value *value, int16_t qualifier, int datetime);

// Re-expresses a date-time in another qualifier: fields missing at the front come from
// dt_current, a missing month or day at the back is 1, any other missing field 0.
int32_t dt_extend(const dt_value *value, dt_value *result, int16_t result_qualifier);

// a - b as an interval of the result qualifier; NULL when either is NULL.
int32_t dt_sub(const dt_value *a, const dt_value *b, dt_value *result, int16_t result_qualifier);

// An interval in another qualifier of its class: ERR_INCOMPATIBLE_QUALIFIERS across classes or
// when the new end lies before the old start, ERR_INTERVAL_TOO_LARGE when the first field cannot
// hold the value. The result is NULL on failure.
int32_t inv_convert(const dt_value *interval, dt_value *result, int16_t result_qualifier);

// datetime + interval, in the date-time's qualifier: 0, ERR_INCOMPATIBLE_QUALIFIERS,
// ERR_NO_VALID_DATE (such as February 30) or ERR_BAD_YEAR.
int32_t dt_add_interval(const dt_value *datetime, const dt_value *interval, dt_value *result);

// Result qualifier of a date-time minus a date-time: the qualifier from DAY with a's length when
// the operands end at the day or later and start at the year or month, else qualifier a.
int16_t dt_result_qualifier(int16_t a, int16_t b, int op, int type_a, int type_b);

// Now, as YEAR TO FRACTION(5) local time, plus the thread's DBTODAY offset when it has one.
int32_t dt_current(dt_value *result);

// The thread's DBCENTURY rule: 'P', 'F', 'C' or 'R' (also when unset); 0 for another value.
char dbcentury_rule();

// The clock that dt_current reads: seconds since 1970 (UTC). Null puts the system clock back;
// returns the previous one. For tests, which move time without waiting.
using dt_clock_function = int64_t (*)();
dt_clock_function dt_set_clock(dt_clock_function clock);

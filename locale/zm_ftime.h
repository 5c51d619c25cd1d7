// What the time formatter's plain conversions and its era and alternative-digit conversions share:
// the output state, the specification of one conversion and the longest names for counting mode.
#pragma once

#include "locale/zm_locale.h"
#include "locale/zm_time.h"

// Error numbers of time formatting and parsing besides the library's common ones.
enum : int32_t {
    ZM_ENOFORMAT = 15,   // no format
    ZM_ECONVERSION = 22, // an unknown conversion, a bad fraction digit, formats nested too deeply
    ZM_EFRACTION = 23,
    ZM_ESECOND = 24,
    ZM_EMINUTE = 25,
    ZM_EHOUR = 26,
    // 27 day of month, 30 month and 31 year: zm_date.h
    ZM_EWEEKDAY = 28,
    ZM_EYEARDAY = 29,
    ZM_EYEARWRITE = 41, // the year could not be written
};

// How deep locale formats may nest: deeper, a format that names itself is assumed.
inline constexpr int ZM_FTIME_MAX_NESTING = 8;

// The name lists, by their zm_mbstimeinfo item less one.
enum : int {
    ZM_NAMES_DAYS,
    ZM_NAMES_ABBREVIATED_DAYS,
    ZM_NAMES_MONTHS,
    ZM_NAMES_ABBREVIATED_MONTHS,
    ZM_NAMES_ERAS,
    ZM_NAMES_SECOND_ERAS,
    ZM_NAMES_DIGITS,
    ZM_NAMES_AM_PM,
    ZM_NAMES_COUNT
};

// The longest entry of each list, in characters and in bytes without the terminator.
struct zm_ftime_max_lengths {
    int characters[ZM_NAMES_COUNT];
    int bytes[ZM_NAMES_COUNT];
    int unit_bytes; // of an ASCII character: digits, blanks and separators
};

// The output of one formatting call. In counting mode nothing is written: the counters grow.
struct zm_ftime_state {
    zm_locale *locale;
    int count;    // characters written so far
    int capacity; // in characters
    zm_wchar *cursor;
    int *columns; // counting mode when either counter is given
    int *bytes;
    const zm_ftime_max_lengths *longest;
    int depth;              // of nested formats
    int narrow_digits = -1; // the digits, blank and zero take one column each; -1 not yet known

    bool counting() const { return columns || bytes; }
    // Adds the same number of characters to both counts; the bytes at unit_bytes each.
    void add_plain(int64_t characters);
    // Adds a list's longest entry (or the width when larger).
    void add_name(int list, int width);
};

struct zm_ftime_spec {
    int width;
    int precision;
    int justification; // 0 right, -1 left
    zm_wchar pad;
};

// The 12-hour clock: 0 and 12 give 12.
inline int zm_hour12(int hour)
{
    return hour == 0 || hour == 12 ? 12 : hour % 12;
}

// The range tests of writing mode over the record's words, in the order given: S second, M
// minute, H hour, d day, m month, Y year, w week day, j year day. True (with the error set) at
// the first that fails.
bool zm_ftime_fields_bad(zm_ftime_state &state, const zm_time_internal &t, const char *fields);

// (year + 1900) modulo 100, never negative.
int zm_two_digit_year(int32_t year_word);

// The alternative digits in use: none when the locale has fewer than two, since a base of one
// cannot write a number.
int zm_alt_digit_count(const zm_locale *locale);

// The output helpers: 0, or -1 with the error in the locale.
int zm_ftime_put_char(zm_ftime_state &state, zm_wchar c);
// The wide form, when the locale has it, saves widening the name.
int zm_ftime_put_name(zm_ftime_state &state, const char *name, const zm_wchar *wide,
                      const zm_ftime_spec &spec);
int zm_ftime_put_int(zm_ftime_state &state, int64_t value, const zm_ftime_spec &spec,
                     int default_precision);
// `cursor` is just after the F: a precision digit there is consumed.
int zm_ftime_put_fraction(zm_ftime_state &state, int32_t value, zm_ftime_spec spec,
                          const zm_wchar **cursor, bool with_point);
int zm_ftime_put_subformat(zm_ftime_state &state, const zm_wchar *format,
                           const zm_time_internal &time);
int zm_ftime_put_fixed(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &time,
                       const zm_ftime_spec &spec, const zm_wchar **cursor);

// The E and O conversions, by the letter after the modifier.
int zm_ftime_era_conv(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &time,
                      const zm_ftime_spec &spec);
int zm_ftime_alt_conv(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &time,
                      const zm_ftime_spec &spec);
int zm_ftime_put_alt_digits(zm_ftime_state &state, int64_t value, const zm_ftime_spec &spec);
// Base-`base` digits of 31, the largest day, minus those of the value, at least 0.
int zm_digit_width_diff(int base, int64_t value);

// The era containing a date, or -1.
int zm_era_find(zm_era *const *eras, int count, const zm_time_internal &time);
// 0 inside the era, -1 outside; month 1-12.
int zm_era_compare_date(const zm_era &era, int64_t day, int64_t month, int64_t year);
int64_t zm_era_year(zm_era *const *eras, int index, const zm_time_internal &time);

// Runs the walk over a (nested) format: 0, or -1 with the error in the locale.
int zm_ftime_walk(zm_ftime_state &state, const zm_wchar *format, const zm_time_internal &time);

// The longest names of each list.
void zm_time_names_max_chars(zm_locale *locale, zm_ftime_max_lengths &lengths);
void zm_time_names_max_bytes(zm_locale *locale, zm_ftime_max_lengths &lengths);

// The E and O conversions of the time formatter: era names, era years and the era formats, and
// numbers in the locale's alternative digits (the string at index k stands for the digit k, so N
// strings write base N).
#include "locale/zm_ftime.h"

#include "locale/zm_convspec.h"
#include "locale/zm_date.h"
#include "locale/zm_hooks.h"

#include <algorithm>

namespace
{

enum : int32_t { ZM_ENOERA = 9 };

int64_t compare(int64_t year, int64_t month, int64_t day, int64_t year2, int64_t month2,
                int64_t day2)
{
    if (year != year2)
        return year < year2 ? -1 : 1;
    if (month != month2)
        return month < month2 ? -1 : 1;
    return day < day2 ? -1 : day > day2;
}

// The tests of EC, Eg, Ey and Oy in their order; the era found, or -1 with the error set.
int era_of(zm_ftime_state &state, const zm_time_internal &t)
{
    const zm_time_data &time = state.locale->time;
    if (zm_ftime_fields_bad(state, t, "Ymd"))
        return -1;
    const int index = zm_era_find(time.eras, time.era_count, t);
    return index >= 0 ? index : zm_fail(state.locale, ZM_ENOERA);
}

// Runs a nested format in counting mode alone and gives its counts.
void count_alone(zm_ftime_state &state, const zm_wchar *format, const zm_time_internal &t,
                 int &columns, int &bytes)
{
    columns = bytes = 0;
    zm_ftime_state alone = state;
    alone.columns = &columns;
    alone.bytes = &bytes;
    zm_ftime_put_subformat(alone, format, t);
}

const zm_wchar *era_format(const zm_locale *locale, int which)
{
    return locale->time.formats.wide[which];
}

// An O number in counting mode: the longest digit string for each of ten digits, or the precision
// or width when larger.
void count_alt(zm_ftime_state &state, const zm_ftime_spec &spec, int parts)
{
    const zm_ftime_max_lengths &longest = *state.longest;
    const int64_t precision = std::max(spec.precision, 0);
    for (int i = 0; i < parts; i++) {
        if (state.columns)
            *state.columns = static_cast<int>(std::min<int64_t>(
                INT32_MAX,
                *state.columns +
                    std::max<int64_t>({spec.width, precision * longest.characters[ZM_NAMES_DIGITS],
                                       10 * int64_t{longest.characters[ZM_NAMES_DIGITS]}})));
        if (state.bytes)
            *state.bytes = static_cast<int>(std::min<int64_t>(
                INT32_MAX,
                *state.bytes + std::max<int64_t>({int64_t{spec.width} * longest.unit_bytes,
                                                  precision * longest.bytes[ZM_NAMES_DIGITS],
                                                  10 * int64_t{longest.bytes[ZM_NAMES_DIGITS]}})));
    }
    state.add_plain(parts - 1);
}

// Values written in alternative digits, joined by a separator: OD, OR, OT and the single ones.
int put_alt_parts(zm_ftime_state &state, const int64_t *values, int parts, zm_wchar separator,
                  zm_ftime_spec spec, int default_precision)
{
    if (spec.precision == -1)
        spec.precision = default_precision;
    if (state.counting()) {
        count_alt(state, spec, parts);
        return 0;
    }
    for (int i = 0; i < parts; i++)
        if ((i > 0 && zm_ftime_put_char(state, separator) != 0) ||
            zm_ftime_put_alt_digits(state, values[i], spec) != 0)
            return -1;
    return 0;
}

int put_alt(zm_ftime_state &state, int64_t value, const zm_ftime_spec &spec, int default_precision)
{
    return put_alt_parts(state, &value, 1, 0, spec, default_precision);
}

} // namespace

int zm_era_compare_date(const zm_era &era, int64_t day, int64_t month, int64_t year)
{
    const int64_t d = era.direction;
    if (compare(year * d, month * d, day * d, era.start.year * d, era.start.month * d,
                era.start.day * d) < 0)
        return -1;
    if (int64_t{era.open_end} * d > 0)
        return 0;
    return compare(year * d, month * d, day * d, era.end.year * d, era.end.month * d,
                   era.end.day * d) > 0
               ? -1
               : 0;
}

int zm_era_find(zm_era *const *eras, int count, const zm_time_internal &time)
{
    for (int i = 0; eras && i < count; i++)
        if (eras[i] && zm_era_compare_date(*eras[i], time.day, time.month + int64_t{1},
                                           time.year + int64_t{1900}) == 0)
            return i;
    return -1;
}

int64_t zm_era_year(zm_era *const *eras, int index, const zm_time_internal &time)
{
    const zm_era &era = *eras[index];
    const int64_t d = era.direction;
    int64_t year = (time.year + int64_t{1900} - era.start.year) * d + era.offset;
    const int64_t month = (time.month + int64_t{1}) * d, start_month = era.start.month * d;
    if (month < start_month || (month == start_month && time.day * d < era.start.day * d))
        year--;
    return year;
}

int zm_digit_width_diff(int base, int64_t value)
{
    if (base < 2)
        return 0;
    const auto digits = [base](int64_t v) {
        int n = 1;
        for (; v >= base; v /= base)
            n++;
        return n;
    };
    return std::max(digits(31) - digits(value < 0 ? 0 : value), 0);
}

int zm_ftime_put_alt_digits(zm_ftime_state &state, int64_t value, const zm_ftime_spec &spec)
{
    zm_locale *locale = state.locale;
    const int base = zm_alt_digit_count(locale);
    zm_wchar *const *strings = locale->time.alternative_digits.wide;
    if (base < 2 || value < 0)
        return zm_fail(locale, ZM_EYEAR);
    int digits[64];
    int count = 0;
    do {
        digits[count++] = static_cast<int>(value % base);
        value /= base;
    } while (value > 0);
    static const zm_wchar empty[] = {0};
    const auto digit_string = [strings](int digit) -> const zm_wchar * {
        return strings[digit] ? strings[digit] : empty;
    };
    const zm_columns columns(locale);
    const zm_wchar *zero = digit_string(0);
    const int64_t zero_length = zm_wide_length(zero), zero_width = columns.of(zero);
    const int64_t leading = spec.precision > count ? spec.precision - count : 0;
    int64_t length = leading * zero_length, width = leading * zero_width;
    for (int i = 0; i < count; i++) {
        const zm_wchar *digit = digit_string(digits[i]);
        length += zm_wide_length(digit);
        width += columns.of(digit);
    }
    int64_t copies = 0, blanks = 0;
    if (spec.width >= width) {
        const int64_t free = spec.width - width;
        if (spec.pad == '0' && zero_width > 0)
            copies = free / zero_width;
        blanks = free - copies * zero_width;
    }
    const int64_t total = length + copies * zero_length + blanks;
    if (state.count + total > state.capacity)
        return zm_fail(locale, ZM_ETOOSMALL);
    const auto put = [&state](const zm_wchar *text, int64_t times) {
        const int n = zm_wide_length(text);
        for (int64_t t = 0; t < times; t++)
            state.cursor = std::copy_n(text, n, state.cursor);
    };
    const zm_wchar blank[] = {' ', 0};
    if (spec.justification == 0) {
        put(blank, blanks);
        put(zero, copies);
    }
    put(zero, leading);
    for (int i = count - 1; i >= 0; i--)
        put(digit_string(digits[i]), 1);
    if (spec.justification != 0) {
        put(zero, copies);
        put(blank, blanks);
    }
    state.count += static_cast<int>(total);
    return 0;
}

int zm_ftime_era_conv(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &t,
                      const zm_ftime_spec &spec)
{
    zm_locale *locale = state.locale;
    const zm_time_data &time = locale->time;
    switch (letter) {
    case 'C':
    case 'g': {
        const int list = letter == 'C' ? ZM_NAMES_ERAS : ZM_NAMES_SECOND_ERAS;
        if (state.counting()) {
            state.add_name(list, spec.width);
            return 0;
        }
        const int index = era_of(state, t);
        if (index < 0)
            return -1;
        const char *name = letter == 'C' ? time.eras[index]->name : time.eras[index]->second_name;
        return name && *name ? zm_ftime_put_name(state, name, nullptr, spec) : 0;
    }
    case 'y': {
        if (state.counting()) {
            state.add_plain(std::max<int64_t>({spec.width, spec.precision, 10}));
            return 0;
        }
        const int index = era_of(state, t);
        return index < 0 ? -1 : zm_ftime_put_int(state, zm_era_year(time.eras, index, t), spec, 2);
    }
    case 'Y': {
        if (state.counting()) {
            int most_columns = 0, most_bytes = 0;
            for (int i = 0; i < time.era_count; i++) {
                int columns, bytes;
                count_alone(state, time.eras[i]->year_format.wide, t, columns, bytes);
                most_columns = std::max(most_columns, columns);
                most_bytes = std::max(most_bytes, bytes);
            }
            if (state.columns)
                *state.columns = static_cast<int>(
                    std::min<int64_t>(INT32_MAX, *state.columns + int64_t{most_columns}));
            if (state.bytes)
                *state.bytes = static_cast<int>(
                    std::min<int64_t>(INT32_MAX, *state.bytes + int64_t{most_bytes}));
            return 0;
        }
        const int index = zm_era_find(time.eras, time.era_count, t);
        if (index < 0)
            return zm_fail(locale, ZM_ENOERA);
        return zm_ftime_put_subformat(state, time.eras[index]->year_format.wide, t);
    }
    case 'c':
        return zm_ftime_put_subformat(state, era_format(locale, ZM_FORMAT_ERA_DATE_TIME), t);
    case 'x':
        return zm_ftime_put_subformat(state, era_format(locale, ZM_FORMAT_ERA_DATE), t);
    case 'X':
        return zm_ftime_put_subformat(state, era_format(locale, ZM_FORMAT_ERA_TIME), t);
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

int zm_ftime_alt_conv(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &t,
                      const zm_ftime_spec &spec)
{
    zm_locale *locale = state.locale;
    const zm_time_data &time = locale->time;
    const int64_t year = t.year + int64_t{1900};
    switch (letter) {
    case 'C':
        if (zm_ftime_fields_bad(state, t, "Y"))
            return -1;
        return put_alt(state, year / 100, spec, -1);
    case 'D': {
        if (zm_ftime_fields_bad(state, t, "mdY"))
            return -1;
        const int64_t values[] = {t.month + int64_t{1}, t.day, zm_two_digit_year(t.year)};
        return put_alt_parts(state, values, 3, '/', spec, -1);
    }
    case 'H':
    case 'I':
        if (zm_ftime_fields_bad(state, t, "H"))
            return -1;
        return put_alt(state, letter == 'H' ? t.hour : zm_hour12(t.hour), spec, 2);
    case 'M':
        if (zm_ftime_fields_bad(state, t, "M"))
            return -1;
        return put_alt(state, t.minute, spec, 2);
    case 'S':
        if (zm_ftime_fields_bad(state, t, "S"))
            return -1;
        return put_alt(state, t.second, spec, 2);
    case 'R': {
        if (zm_ftime_fields_bad(state, t, "MH"))
            return -1;
        const int64_t values[] = {t.hour, t.minute};
        return put_alt_parts(state, values, 2, ':', spec, -1);
    }
    case 'T': {
        if (zm_ftime_fields_bad(state, t, "HMS"))
            return -1;
        const int64_t values[] = {t.hour, t.minute, t.second};
        return put_alt_parts(state, values, 3, ':', spec, -1);
    }
    case 'd':
        if (zm_ftime_fields_bad(state, t, "d"))
            return -1;
        return put_alt(state, t.day, spec, 2);
    case 'e': {
        if (zm_ftime_fields_bad(state, t, "d"))
            return -1;
        if (!state.counting())
            for (int i = zm_digit_width_diff(zm_alt_digit_count(locale), t.day); i > 0; i--)
                if (zm_ftime_put_char(state, ' ') != 0)
                    return -1;
        return put_alt(state, t.day, spec, -1);
    }
    case 'j':
        if (zm_ftime_fields_bad(state, t, "j"))
            return -1;
        return put_alt(state, t.year_day + int64_t{1}, spec, 3);
    case 'm':
        if (zm_ftime_fields_bad(state, t, "m"))
            return -1;
        return put_alt(state, t.month + int64_t{1}, spec, 2);
    case 'u':
    case 'w':
        if (zm_ftime_fields_bad(state, t, "w"))
            return -1;
        return put_alt(state, letter == 'u' && t.week_day == 0 ? 7 : t.week_day, spec, 2);
    case 'y': {
        if (state.counting())
            return put_alt(state, 0, spec, 2);
        if (!time.eras || time.era_count <= 0) {
            if (zm_ftime_fields_bad(state, t, "Y"))
                return -1;
            return put_alt(state, zm_two_digit_year(t.year), spec, 2);
        }
        const int index = era_of(state, t);
        if (index < 0)
            return -1;
        const int64_t era_year = zm_era_year(time.eras, index, t);
        if (era_year < 0) // from the locale's data: no digits for it
            return zm_fail(locale, ZM_EYEAR);
        return put_alt(state, era_year, spec, 2);
    }
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

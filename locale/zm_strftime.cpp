// The time formatter: strftime-like conversions with printf-style width, precision and padding on
// each, a fraction of a second, nested locale formats and the locale's calendar.
//
// One engine writes wide characters and, in counting mode, adds up the longest text that each
// conversion can produce instead; the multibyte entry point widens its format and narrows the
// result, in stack buffers for the common short cases.
#include "locale/zm_ftime.h"

#include "locale/zm_calendar.h"
#include "locale/zm_convspec.h"
#include "locale/zm_ctype.h"
#include "locale/zm_date.h"
#include "locale/zm_hooks.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"

#include <algorithm>

namespace
{

// Largest request that wide_buffer serves from the stack. zm_do_mbsftime asks for its capacity
// plus 1, so capacities up to 127 avoid the heap.
constexpr int LOCAL_CHARACTERS = 128;

// The default third argument makes 0 the floor of a two-argument call, so an unset, negative width
// or precision cannot lower a total.
int64_t largest(int64_t a, int64_t b, int64_t c = 0)
{
    return std::max(a, std::max(b, c));
}

// Decimal digits of a value that is not negative: 9 gives 1 and 13 gives 2. Anything below 10, 0
// included, counts as one digit.
int digits_of(int64_t value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        digits++;
    return digits;
}

const zm_wchar *locale_format(const zm_locale *locale, int which)
{
    return locale->time.formats.wide[which];
}

// A number in counting mode: the largest of width, precision and the longest value's digits.
void count_number(zm_ftime_state &state, const zm_ftime_spec &spec, int digits)
{
    state.add_plain(largest(spec.width, spec.precision, digits));
}

// Parts joined by one-character separators: D, R, T.
int put_parts(zm_ftime_state &state, const int64_t *values, int parts, zm_wchar separator,
              const zm_ftime_spec &spec, int default_precision)
{
    // Width and precision apply to each part and not to the joined text. Three parts of width 8
    // count as 3 * 8 + 2 = 26 characters.
    if (state.counting()) {
        state.add_plain(parts * largest(spec.width, spec.precision, 2) + parts - 1);
        return 0;
    }
    // The separator goes before the second and later parts. A failure midway leaves the earlier
    // parts in the buffer, with cursor and count already moved on.
    for (int i = 0; i < parts; i++)
        if ((i > 0 && zm_ftime_put_char(state, separator) != 0) ||
            zm_ftime_put_int(state, values[i], spec, default_precision) != 0)
            return -1;
    return 0;
}

// A name of the locale's lists, whose wide form is at hand.
int put_list_name(zm_ftime_state &state, int list, char *const *names, zm_wchar *const *wide,
                  int index, const zm_ftime_spec &spec)
{
    // Counting takes the longest entry of the list and never touches names[index], because the
    // record then holds no real date. When writing, the caller must have checked the index.
    if (state.counting()) {
        state.add_name(list, spec.width);
        return 0;
    }
    return zm_ftime_put_name(state, names[index], wide ? wide[index] : nullptr, spec);
}

// Carries out one conversion whose specification zm_ftime_walk has already parsed; the cursor
// stands just after the letter. Most cases check the fields they use, then either count the
// longest possible text or write the real one. F and i may move the cursor on, as they take
// further characters of the format. A nonzero result stops the walk.
int conversion(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &t,
               const zm_ftime_spec &spec, const zm_wchar **cursor)
{
    zm_locale *locale = state.locale;
    const zm_time_data &time = locale->time;
    const int months = time.months.count;
    // The year word counts from 1900, so 124 is 2024. The sum is made in 64 bits because the word
    // may lie near the limits of 32 bits.
    const int64_t year = t.year + int64_t{1900};
    switch (letter) {
    case '%':
    case 'n':
    case 't':
        // Width and precision have no effect on these three: one character is counted or written
        // whatever the specification says.
        if (state.counting()) {
            state.add_plain(1);
            return 0;
        }
        return zm_ftime_put_char(state, letter == '%' ? '%' : letter == 'n' ? '\n' : '\t');
    case 'a':
    case 'A': {
        // The string names fields in the code of zm_ftime_fields_bad, not conversion letters: "w"
        // stands for the week day. The check must come first, as the week day then indexes the
        // name lists.
        if (zm_ftime_fields_bad(state, t, "w"))
            return -1;
        const auto &days = letter == 'a' ? time.abbreviated_days : time.days;
        return put_list_name(state, letter == 'a' ? ZM_NAMES_ABBREVIATED_DAYS : ZM_NAMES_DAYS,
                             days.texts, days.wide, t.week_day, spec);
    }
    case 'b':
    case 'h':
    case 'B': {
        if (zm_ftime_fields_bad(state, t, "m"))
            return -1;
        // The name word picks the name; it may lie beyond the months of a common year.
        const zm_text_list &names = letter == 'B' ? time.months : time.abbreviated_months;
        // The check above covers the month number against the calendar's months; this one covers
        // the separate name index against the list actually chosen, before it is used as a
        // subscript.
        if (!state.counting() && (t.month_name < 0 || t.month_name >= names.count || !names.texts))
            return zm_fail(locale, ZM_EMONTH);
        return put_list_name(state, letter == 'B' ? ZM_NAMES_MONTHS : ZM_NAMES_ABBREVIATED_MONTHS,
                             names.texts, names.wide, t.month_name, spec);
    }
    case 'p':
        if (zm_ftime_fields_bad(state, t, "H"))
            return -1;
        // The comparison serves as the index: hours 0 to 11 pick entry 0, hours 12 to 23 entry 1.
        return put_list_name(state, ZM_NAMES_AM_PM, time.am_pm.texts, time.am_pm.wide, t.hour >= 12,
                             spec);
    case 'C':
    case 'g':
        if (zm_ftime_fields_bad(state, t, "Y"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, year / 100, spec, -1);
    case 'y':
        if (state.counting())
            return count_number(state, spec, 2), 0;
        // No field check is needed here, since zm_two_digit_year gives 0 to 99 for any year word.
        return zm_ftime_put_int(state, zm_two_digit_year(t.year), spec, 2);
    case 'Y':
        if (zm_ftime_fields_bad(state, t, "Y"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 4), 0;
        // A year that cannot be written is reported as ZM_EYEARWRITE, while the other numbers here
        // leave the error to zm_ftime_put_int.
        if (zm_ftime_put_int(state, year, spec, 4) != 0)
            return zm_fail(locale, ZM_EYEARWRITE);
        return 0;
    case 'm':
        if (zm_ftime_fields_bad(state, t, "m"))
            return -1;
        if (state.counting())
            return count_number(state, spec, digits_of(std::max(months, 1))), 0;
        return zm_ftime_put_int(state, t.month + int64_t{1}, spec, 2);
    case 'd':
        if (zm_ftime_fields_bad(state, t, "d"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, t.day, spec, 2);
    case 'e': {
        if (zm_ftime_fields_bad(state, t, "d"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        zm_ftime_spec blank_first = spec;
        // A one-digit day gets its blank here, and the width shrinks by one to make up for it. Day
        // 5 with width 3 writes a blank, then 5 in a field of 2, three characters in total. A
        // precision of 2 or more skips this, as it brings its own leading zeros.
        if (t.day < 10 && spec.precision < 2) {
            if (zm_ftime_put_char(state, ' ') != 0)
                return -1;
            blank_first.width--;
        }
        return zm_ftime_put_int(state, t.day, blank_first, -1);
    }
    case 'j':
        if (zm_ftime_fields_bad(state, t, "j"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 3), 0;
        // The day of the year counts from 0, so 0 is written as 001.
        return zm_ftime_put_int(state, t.year_day + int64_t{1}, spec, 3);
    case 'H':
    case 'I':
        if (zm_ftime_fields_bad(state, t, "H"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, letter == 'H' ? t.hour : zm_hour12(t.hour), spec, 2);
    case 'M':
        if (zm_ftime_fields_bad(state, t, "M"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, t.minute, spec, 2);
    case 'S':
        if (zm_ftime_fields_bad(state, t, "S"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, t.second, spec, 2);
    case 'u':
    case 'w':
        if (zm_ftime_fields_bad(state, t, "w"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 2), 0;
        // Sunday is 0 in the record; u turns it into 7 and w keeps it. The default precision of 2
        // makes that 07 or 00.
        return zm_ftime_put_int(state, letter == 'u' && t.week_day == 0 ? 7 : t.week_day, spec, 2);
    case 'D': {
        if (zm_ftime_fields_bad(state, t, "mdY"))
            return -1;
        // Month, day and year each get two digits by default: 7 March 2024 gives 03/07/24. The
        // month word counts from 0, hence the 1 added.
        const int64_t values[] = {t.month + int64_t{1}, t.day, zm_two_digit_year(t.year)};
        return put_parts(state, values, 3, '/', spec, 2);
    }
    case 'R': {
        if (zm_ftime_fields_bad(state, t, "HM"))
            return -1;
        const int64_t values[] = {t.hour, t.minute};
        return put_parts(state, values, 2, ':', spec, -1);
    }
    case 'T': {
        // The order of the letters decides which error is reported when several fields are bad:
        // seconds first, then minutes, then hours.
        if (zm_ftime_fields_bad(state, t, "SMH"))
            return -1;
        const int64_t values[] = {t.hour, t.minute, t.second};
        return put_parts(state, values, 3, ':', spec, -1);
    }
    case 'F':
        return zm_ftime_put_fraction(state, t.microsecond, spec, cursor, false);
    case 'c':
        // The nested formats of c, x, X and r go back through zm_ftime_walk. They are given no
        // specification, so a width or precision on these letters has no effect.
        return zm_ftime_put_subformat(state, locale_format(locale, ZM_FORMAT_DATE_TIME), t);
    case 'x':
        return zm_ftime_put_subformat(state, locale_format(locale, ZM_FORMAT_DATE), t);
    case 'X':
        return zm_ftime_put_subformat(state, locale_format(locale, ZM_FORMAT_TIME), t);
    case 'r':
        return zm_ftime_put_subformat(state, locale_format(locale, ZM_FORMAT_TIME_12_HOUR), t);
    case 'i': {
        // The character after i picks the fixed form, as in %iY. It is tested for the end of the
        // format before the cursor moves, so that the walk cannot step past the terminator.
        const zm_wchar fixed = **cursor;
        if (fixed == 0)
            return zm_fail(locale, ZM_ECONVERSION);
        (*cursor)++;
        return zm_ftime_put_fixed(state, fixed, t, spec, cursor);
    }
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

// The longest entry of each list, measured by `measure`.
template <typename Measure>
void names_max(zm_locale *locale, int (&lengths)[ZM_NAMES_COUNT], Measure measure)
{
    const int32_t error = locale->error; // a list that is missing counts 0
    for (int list = 0; list < ZM_NAMES_COUNT; list++) {
        char **names = nullptr;
        int count = 0;
        lengths[list] = 0;
        // The array counts lists from 0 while zm_mbstimeinfo counts them from 1. A failed call
        // leaves the length at 0 and goes on with the next list.
        if (zm_mbstimeinfo(locale, list + 1, &names, &count) != 0)
            continue;
        for (int i = 0; i < count; i++) {
            lengths[list] = std::max(lengths[list], measure(names[i]));
            // The names and the array holding them belong to this function after the call, so each
            // name is released once measured and the array last.
            zm_free(names[i]);
        }
        zm_free(names);
    }
    // Puts back the earlier error word, so that a list that could not be read does not look like a
    // failure of the whole count.
    locale->error = error;
}

} // namespace

// Adds to whichever totals the caller asked for; either pointer may be null. Sums are made in 64
// bits and stop at INT32_MAX instead of wrapping. The byte total takes unit_bytes for each
// character, so 8 characters of 2 bytes add 16. The totals are added to and not reset here, so the
// caller must set their starting values.
void zm_ftime_state::add_plain(int64_t characters)
{
    const int64_t limit = INT32_MAX;
    if (columns)
        *columns = static_cast<int>(std::min(limit, *columns + characters));
    if (bytes)
        *bytes = static_cast<int>(std::min(limit, *bytes + characters * longest->unit_bytes));
}

// Columns and bytes take their maximum separately, since the longest name in characters need not
// be the longest in bytes. With width 10, one byte per unit and longest entries of 9 characters
// and 18 bytes, this adds 10 columns and 18 bytes.
void zm_ftime_state::add_name(int list, int width)
{
    const int64_t limit = INT32_MAX;
    if (columns)
        *columns = static_cast<int>(
            std::min(limit, *columns + std::max<int64_t>(width, longest->characters[list])));
    if (bytes)
        *bytes = static_cast<int>(
            std::min(limit, *bytes + std::max<int64_t>(int64_t{width} * longest->unit_bytes,
                                                       longest->bytes[list])));
}

// Checks the fields named by the letters, in their order, and stops at the first bad one with its
// error set. True means bad.
bool zm_ftime_fields_bad(zm_ftime_state &state, const zm_time_internal &t, const char *fields)
{
    // The all-zero record of counting mode would fail here, as day 0 lies below the lowest day of
    // 1.
    if (state.counting())
        return false;
    const int months = state.locale->time.months.count;
    for (; *fields; fields++) {
        const auto bad = [&state](int64_t value, int64_t low, int64_t high, int32_t error) {
            return (value < low || value > high) && zm_fail(state.locale, error) != 0;
        };
        // Seconds reach 61 to admit leap seconds, and days reach 99, which still fits two digits.
        // Year words -1900 to 8099 are the years 0 to 9999, so four digits are enough. The month
        // limit follows the locale's own month list, so a calendar with 13 months accepts month
        // 12.
        if ((*fields == 'S' && bad(t.second, 0, 61, ZM_ESECOND)) ||
            (*fields == 'M' && bad(t.minute, 0, 59, ZM_EMINUTE)) ||
            (*fields == 'H' && bad(t.hour, 0, 23, ZM_EHOUR)) ||
            (*fields == 'd' && bad(t.day, 1, 99, ZM_EDAY)) ||
            (*fields == 'm' && bad(t.month, 0, months - 1, ZM_EMONTH)) ||
            (*fields == 'Y' && bad(t.year, -1900, 8099, ZM_EYEAR)) ||
            (*fields == 'w' && bad(t.week_day, 0, 6, ZM_EWEEKDAY)) ||
            (*fields == 'j' && bad(t.year_day, 0, 365, ZM_EYEARDAY)))
            return true;
    }
    return false;
}

int zm_two_digit_year(int32_t year_word)
{
    // The remainder takes the sign of the year in C++, so a negative one is moved up by 100. Word
    // 124 gives 24; word -1901 is year -1 and gives 99.
    const int64_t rest = (year_word + int64_t{1900}) % 100;
    return static_cast<int>(rest < 0 ? rest + 100 : rest);
}

int zm_alt_digit_count(const zm_locale *locale)
{
    const zm_text_list &digits = locale->time.alternative_digits;
    // A list of fewer than two entries, or one without both text forms, counts as no digits at
    // all; zm_ftime_walk then ignores the O modifier.
    return digits.count >= 2 && digits.texts && digits.wide ? digits.count : 0;
}

void zm_time_names_max_chars(zm_locale *locale, zm_ftime_max_lengths &lengths)
{
    names_max(locale, lengths.characters, [locale](const char *name) {
        // A name that cannot be measured counts as 0 characters instead of failing the whole
        // count.
        const int characters = _dlv_zm_im_mbfslen(locale, name, -1);
        return characters > 0 ? characters : 0;
    });
}

void zm_time_names_max_bytes(zm_locale *locale, zm_ftime_max_lengths &lengths)
{
    // The terminator is as long as the shortest character of the code set and is taken off each
    // size: 12 bytes with a 2-byte terminator count as 10.
    const int terminator = std::max(zm_mb_loc_min(locale), 1);
    names_max(locale, lengths.bytes, [locale, terminator](const char *name) {
        return std::max(zm_mbsbytes(locale, name) - terminator, 0);
    });
}

int zm_ftime_put_char(zm_ftime_state &state, zm_wchar c)
{
    // The capacity includes the terminating 0, which zm_do_wcsftime writes through this function
    // too.
    if (state.count + 1 > state.capacity)
        return zm_fail(state.locale, ZM_ETOOSMALL);
    *state.cursor++ = c;
    state.count++;
    return 0;
}

int zm_ftime_put_name(zm_ftime_state &state, const char *name, const zm_wchar *known_wide,
                      const zm_ftime_spec &spec)
{
    // Without a ready wide form the name is widened and the function calls itself once with the
    // result. The temporary lives until that call returns. A null name is written as an empty one,
    // padding included.
    if (!known_wide) {
        static const char empty[4] = {}; // a terminator of any code set
        const zm_widened widened(state.locale, name ? name : empty);
        return widened.get() ? zm_ftime_put_name(state, name, widened.get(), spec) : -1;
    }
    const zm_wchar *text = known_wide;
    int64_t length = zm_wide_length(text);
    int64_t pads = 0;
    if (spec.precision > 0 || spec.width > 0) { // only these need the display width
        const zm_columns columns(state.locale);
        int64_t width = columns.of(text, static_cast<int>(length));
        // Precision limits display columns, not characters, and whole characters are dropped from
        // the end. Three characters of two columns each with precision 5 lose one, leaving 4
        // columns; a width of 6 then adds 2 pads.
        if (spec.precision > 0)
            while (length > 0 && width > spec.precision)
                width -= columns.of(text[--length]);
        pads = spec.width > width ? spec.width - width : 0;
    }
    // Room for text and padding is checked before anything is written, so a name that does not fit
    // leaves the buffer as it was.
    if (state.count + length + pads > state.capacity)
        return zm_fail(state.locale, ZM_ETOOSMALL);
    // Justification 0 puts the padding before the name, any other value after it.
    if (spec.justification == 0)
        state.cursor = std::fill_n(state.cursor, pads, spec.pad);
    state.cursor = std::copy_n(text, length, state.cursor);
    if (spec.justification != 0)
        state.cursor = std::fill_n(state.cursor, pads, spec.pad);
    state.count += static_cast<int>(length + pads);
    return 0;
}

int zm_ftime_put_int(zm_ftime_state &state, int64_t value, const zm_ftime_spec &spec,
                     int default_precision)
{
    // A precision of -1 means none was given, and only then does the conversion's default apply;
    // an explicit 0 stays 0.
    const int precision = spec.precision == -1 ? default_precision : spec.precision;
    // Without a width the columns do not matter.
    if (spec.width > 0 && state.narrow_digits == -1) {
        const zm_columns columns(state.locale);
        // The answer is kept in the state, so blank and digits are measured at most once per run:
        // -1 is not yet measured, 1 means each takes one column.
        state.narrow_digits = columns.of(' ') == 1;
        for (zm_wchar digit = '0'; digit <= '9'; digit++)
            state.narrow_digits &= columns.of(digit) == 1;
    }
    if (value >= 0 && value <= UINT32_MAX && (spec.width <= 0 || state.narrow_digits == 1)) {
        // The common case without zm_format_integer's measuring of each character.
        zm_wchar digits[10];
        int count = 0;
        // Digits come out lowest first and are reversed when copied. The test on count makes the
        // value 0 produce one digit.
        for (uint32_t rest = static_cast<uint32_t>(value); count == 0 || rest > 0; rest /= 10)
            digits[count++] = static_cast<zm_wchar>('0' + rest % 10);
        // Precision adds zeros first and the width then pads what is left. Value 7 with precision
        // 2 and width 5 has one digit, one zero and three pads.
        const int64_t zeros = precision > count ? precision - count : 0;
        const int64_t pads = spec.width > count + zeros ? spec.width - count - zeros : 0;
        if (state.count + count + zeros + pads > state.capacity)
            return zm_fail(state.locale, ZM_ETOOSMALL);
        // Zero padding overrides left justification, because zeros after the digits would change
        // the number. Any pad other than '0' is written as a blank.
        const bool zero_pad = spec.pad == '0', trailing = spec.justification == -1 && !zero_pad;
        if (!trailing)
            state.cursor = std::fill_n(state.cursor, pads, zero_pad ? '0' : ' ');
        state.cursor = std::fill_n(state.cursor, zeros, '0');
        state.cursor = std::reverse_copy(digits, digits + count, state.cursor);
        if (trailing)
            state.cursor = std::fill_n(state.cursor, pads, ' ');
        state.count += static_cast<int>(count + zeros + pads);
        return 0;
    }
    uint32_t flags = 0;
    if (spec.justification == -1)
        flags |= ZM_SPEC_LEFT;
    if (spec.pad == '0')
        flags |= ZM_SPEC_ZERO;
    // Negative values, values beyond 32 bits and digits not known to take one column come here.
    // The sign is passed separately, and a magnitude above UINT32_MAX is held at that limit.
    const int64_t magnitude = std::min<int64_t>(value < 0 ? -value : value, UINT32_MAX);
    return zm_format_integer(state.locale, static_cast<uint32_t>(magnitude), value < 0, 10,
                             &state.count, state.capacity, &state.cursor, spec.width, precision,
                             flags);
}

// Writes the leading digits of a six-digit fraction, cut off and not rounded: 999999 with
// precision 3 gives 999. The specification is taken by value because a digit in the format may
// change it.
int zm_ftime_put_fraction(zm_ftime_state &state, int32_t value, zm_ftime_spec spec,
                          const zm_wchar **cursor, bool with_point)
{
    // A digit from 0 to 5 straight after the letter is consumed and replaces the precision, so F3
    // writes three digits. The digits 6 to 9 are refused, and any other character is left for the
    // walk to read as part of the format.
    const zm_wchar digit = **cursor;
    if (digit >= '0' && digit <= '5') {
        spec.precision = static_cast<int>(digit - '0');
        spec.width = std::max(spec.width, spec.precision);
        (*cursor)++;
    } else if (digit >= '6' && digit <= '9') {
        return zm_fail(state.locale, ZM_ECONVERSION);
    }
    const int64_t digits = spec.precision == -1 ? 6 : spec.precision;
    const int64_t text = digits + with_point;
    if (state.counting()) {
        // The point is counted too, so that the count is never short.
        state.add_plain(largest(spec.width, text, 6 + with_point));
        return 0;
    }
    if (value < 0 || value > 999999)
        return zm_fail(state.locale, ZM_EFRACTION);
    // The field is never narrower than the text, so the padding below cannot be negative, and one
    // check covers everything written after it.
    const int64_t field = std::max<int64_t>(spec.width, text);
    if (state.count + field > state.capacity)
        return zm_fail(state.locale, ZM_ETOOSMALL);
    const int64_t pads = field - text;
    if (spec.justification == 0)
        state.cursor = std::fill_n(state.cursor, pads, spec.pad);
    if (with_point)
        *state.cursor++ = '.';
    int32_t rest = value;
    zm_wchar six[6];
    // All six places are filled, as leading zeros carry value in a fraction: 42 becomes 000042.
    for (int i = 5; i >= 0; i--, rest /= 10)
        six[i] = static_cast<zm_wchar>('0' + rest % 10);
    // Places beyond the sixth are zeros, so precision 8 turns 123456 into 12345600.
    for (int64_t i = 0; i < digits; i++)
        *state.cursor++ = i < 6 ? six[i] : '0';
    if (spec.justification != 0)
        state.cursor = std::fill_n(state.cursor, pads, spec.pad);
    state.count += static_cast<int>(field);
    return 0;
}

int zm_ftime_put_subformat(zm_ftime_state &state, const zm_wchar *format,
                           const zm_time_internal &time)
{
    // A locale without this format adds nothing and does not fail.
    if (!format || !*format)
        return 0;
    // A locale's format may name itself, directly or through another one. The depth limit ends
    // such a loop with an error before it exhausts the stack.
    if (state.depth >= ZM_FTIME_MAX_NESTING)
        return zm_fail(state.locale, ZM_ECONVERSION);
    const int before = state.count;
    state.depth++;
    const int result = zm_ftime_walk(state, format, time);
    // The depth is lowered before the result is looked at, so it stays balanced when the nested
    // walk fails.
    state.depth--;
    if (result != 0)
        return -1;
    // A format that is not empty but wrote no character counts as a failure. Counting mode is
    // exempt, as it leaves state.count alone.
    return state.counting() || state.count > before ? 0 : -1;
}

// Handles the letter after i. F differs from the plain conversion by its leading point, so 123456
// becomes .123456, and Y leaves a write error as zm_ftime_put_int set it. Letters other than F, Y
// and y fail with ZM_ECONVERSION.
int zm_ftime_put_fixed(zm_ftime_state &state, zm_wchar letter, const zm_time_internal &time,
                       const zm_ftime_spec &spec, const zm_wchar **cursor)
{
    switch (letter) {
    case 'F':
        return zm_ftime_put_fraction(state, time.microsecond, spec, cursor, true);
    case 'Y':
        if (zm_ftime_fields_bad(state, time, "Y"))
            return -1;
        if (state.counting())
            return count_number(state, spec, 4), 0;
        return zm_ftime_put_int(state, time.year + int64_t{1900}, spec, 4);
    case 'y':
        if (state.counting())
            return count_number(state, spec, 2), 0;
        return zm_ftime_put_int(state, zm_two_digit_year(time.year), spec, 2);
    default:
        return zm_fail(state.locale, ZM_ECONVERSION);
    }
}

// Runs through a format, copying or counting plain characters and handing each % sequence to a
// conversion. Nested formats come back here with the same state, so cursor, count and depth carry
// on across levels. It stops at the first failure, leaving what was already written, and adds no
// terminator.
int zm_ftime_walk(zm_ftime_state &state, const zm_wchar *format, const zm_time_internal &time)
{
    zm_locale *locale = state.locale;
    const bool has_eras = locale->time.eras && locale->time.era_count > 0;
    const bool has_digits = zm_alt_digit_count(locale) > 0;
    for (const zm_wchar *at = format; *at;) {
        if (*at != '%') {
            if (state.counting()) {
                if (state.columns)
                    *state.columns =
                        static_cast<int>(std::min<int64_t>(INT32_MAX, *state.columns + int64_t{1}));
                // A plain character is counted at its own size in the code set, not at unit_bytes,
                // and as one byte at least.
                if (state.bytes)
                    *state.bytes = static_cast<int>(std::min<int64_t>(
                        INT32_MAX, *state.bytes + std::max(zm_wclen(locale, *at), 1)));
                at++;
            } else if (zm_ftime_put_char(state, *at++) != 0) {
                return -1;
            }
            continue;
        }
        at++;
        zm_conv_spec parsed;
        // Most conversions are a letter alone, which leaves the specification as preset.
        const bool letter_alone = (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z');
        if (!letter_alone && zm_parse_spec(locale, &at, parsed, nullptr) != 0)
            return -1;
        const zm_ftime_spec spec = {parsed.width, parsed.precision, parsed.justification,
                                    parsed.pad};
        zm_wchar letter = *at;
        if ((letter == 'E' && has_eras) || (letter == 'O' && has_digits)) {
            // The modified letter is tested before the cursor moves past it, so a format ending in
            // %E or %O fails instead of being read beyond its end.
            const zm_wchar modified = at[1];
            if (modified == 0)
                return zm_fail(locale, ZM_ECONVERSION);
            at += 2;
            if ((letter == 'E' ? zm_ftime_era_conv : zm_ftime_alt_conv)(state, modified, time,
                                                                        spec) != 0)
                return -1;
            continue;
        }
        // The modifier is skipped and the plain letter used: without eras, %Ey acts as %y.
        if (letter == 'E' || letter == 'O') // a modifier that the locale cannot honour
            letter = *++at;
        // Catches a format that ends after %, after a specification or after a skipped modifier.
        // The cursor must not advance before this test.
        if (letter == 0)
            return zm_fail(locale, ZM_ECONVERSION);
        at++;
        if (conversion(state, letter, time, spec, &at) != 0)
            return -1;
    }
    return 0;
}

// The month is stored twice, as number and as name index, so that a calendar can later set the two
// apart. The initialisers go by position and must follow the order of the structure's fields.
void zm_time_to_internal(const zm_time_record *record, zm_time_internal *internal)
{
    *internal = {record->microsecond, record->second,   record->minute,
                 record->hour,        record->day,      record->month,
                 record->month,       record->year,     record->week_day,
                 record->year_day,    record->daylight, {record->reserved[0], record->reserved[1]}};
}

// The month's name index has no place in the public record and is dropped.
void zm_time_from_internal(const zm_time_internal *internal, zm_time_record *record)
{
    *record = {internal->microsecond,
               internal->second,
               internal->minute,
               internal->hour,
               internal->day,
               internal->month,
               internal->year,
               internal->week_day,
               internal->year_day,
               internal->daylight,
               {internal->reserved[0], internal->reserved[1]}};
}

// Returns the characters written without the terminator, or 0 on failure and in counting mode. An
// empty result also gives 0, so the error word is needed to tell them apart. The caller's time is
// never changed, because a calendar conversion goes into a local copy.
int zm_do_wcsftime(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                   const zm_time_internal *time, int *columns, int *bytes)
{
    zm_ftime_max_lengths longest; // filled in counting mode, which alone reads it
    zm_ftime_state state = {locale, 0, capacity, output, columns, bytes, &longest, 0};
    if (state.counting()) {
        longest = {};
        zm_time_names_max_chars(locale, longest);
        zm_time_names_max_bytes(locale, longest);
        // The size of the digit 0 in the locale's code set stands for each counted character that
        // is not part of a name, with one byte as the least.
        longest.unit_bytes = std::max(zm_wclen(locale, '0'), 1);
    }
    if (!format)
        return zm_fail(locale, ZM_ENOFORMAT), 0;
    // Counting needs no date; the all-zero record of counting mode has none to convert.
    zm_time_internal local;
    if (!state.counting() && locale->time.calendar != ZM_CALENDAR_GREGORIAN) {
        local = {};
        local.day = 1;
        if (zm_cal_gregorian_to_local(locale, time, &local) != 0)
            return 0;
        // From here the walk reads the converted date; the copy is declared outside this block so
        // that it outlives it.
        time = &local;
    }
    // Counting ends before the terminator is written, so its output pointer may be null.
    if (zm_ftime_walk(state, format, *time) != 0 || state.counting())
        return 0;
    // The terminator needs a place within the capacity: capacity 9 holds at most 8 characters.
    // When it does not fit, the call returns 0 and the text stays unterminated.
    if (zm_ftime_put_char(state, 0) != 0)
        return 0;
    return state.count - 1;
}

// The record is read without a null check, so the caller must pass a valid one.
int ZM_API zm_wcsftime(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                       const zm_time_record *record)
{
    zm_time_internal time;
    zm_time_to_internal(record, &time);
    return zm_do_wcsftime(locale, output, capacity, format, &time, nullptr, nullptr);
}

zm_wchar *zm_mbs_to_wcs_alloc(zm_locale *locale, const char *text)
{
    return zm_widen_text(locale, text);
}

namespace
{

// A buffer of wide characters, on the stack up to LOCAL_CHARACTERS and on the heap beyond.
class wide_buffer
{
public:
    // If the allocation fails, get() returns null, which the user must test before writing.
    explicit wide_buffer(int64_t characters)
        : data_(characters <= LOCAL_CHARACTERS ? local_
                                               : zm_new<zm_wchar>(static_cast<size_t>(characters)))
    {
    }
    // A copy would free the same heap block twice, or point into the stack array of another
    // object.
    wide_buffer(const wide_buffer &) = delete;
    wide_buffer &operator=(const wide_buffer &) = delete;
    ~wide_buffer()
    {
        if (data_ != local_)
            zm_free(data_);
    }
    zm_wchar *get() const { return data_; }

private:
    zm_wchar local_[LOCAL_CHARACTERS + 1];
    zm_wchar *data_;
};

// Runs a conversion that reports its failure only in the error word.
template <typename Call> bool succeeds(zm_locale *locale, Call call)
{
    const int32_t error = locale->error;
    locale->error = 0;
    call();
    if (locale->error != 0)
        return false;
    locale->error = error;
    return true;
}

} // namespace

// Returns the bytes written, or 0 on failure. A format that cannot be widened gives -1, except
// when memory ran out. A null format returns 0 without setting an error here.
int zm_do_mbsftime(zm_locale *locale, char *output, int capacity, const char *format,
                   const zm_time_internal *time, int *columns, int *bytes)
{
    if (!format)
        return 0;
    // The error word is cleared so that the tests below see failures of this call alone. The
    // earlier value is put back on success, while a new error stays for the caller.
    const int32_t error = locale->error;
    locale->error = 0;
    const zm_widened wide_format(locale, format);
    if (!wide_format.get())
        return locale->error == ZM_ENOMEM ? 0 : -1;
    if (columns || bytes) {
        locale->error = error;
        return zm_do_wcsftime(locale, nullptr, 0, wide_format.get(), time, columns, bytes);
    }
    // capacity + 1: room for the terminator of a result that fills the capacity.
    capacity = std::max(capacity, 0);
    // The sum is made in 64 bits, as a capacity of INT32_MAX would overflow an int.
    const wide_buffer wide(capacity + int64_t{1});
    if (!wide.get())
        return zm_fail(locale, ZM_ENOMEM), 0;
    const int characters =
        zm_do_wcsftime(locale, wide.get(), capacity, wide_format.get(), time, nullptr, nullptr);
    // A count of 0 may also mean an empty result, so failure is read from the error word.
    if (locale->error != 0)
        return 0;
    // The capacity limited characters above and limits bytes here. Eight characters of two bytes
    // each need 16, so text that fitted the wide buffer may still not fit the output.
    const int written = locale->single_byte
                            ? _zm_is_wcstombs(locale, output, wide.get(), capacity)
                            : zm_full_wcstombs(locale, output, wide.get(), capacity);
    if (locale->error != 0 || written < 0)
        return 0;
    locale->error = error;
    return characters == 0 ? 0 : written;
}

// Like zm_wcsftime, this needs a valid record; its capacity is in bytes.
int ZM_API zm_mbsftime(zm_locale *locale, char *output, int capacity, const char *format,
                       const zm_time_record *record)
{
    zm_time_internal time;
    zm_time_to_internal(record, &time);
    return zm_do_mbsftime(locale, output, capacity, format, &time, nullptr, nullptr);
}

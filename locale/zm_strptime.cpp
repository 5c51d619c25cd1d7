// The time parser: reads a date and time under a format of the formatter's conversions, collects
// the fields in a parse state, and only after the whole format matched resolves them (12-hour
// clock, month by name or number, two-digit years, era years), converts them from the locale's
// calendar and checks them. The caller's record changes only on success.
#include "locale/zm_ptime.h"

#include "locale/zm_calendar.h"
#include "locale/zm_convspec.h"
#include "locale/zm_date.h"
#include "locale/zm_ftime.h"
#include "locale/zm_hooks.h"
#include "locale/zm_lco.h"
#include "locale/zm_mbnav.h"

#include <algorithm>
#include <cstring>

namespace
{

// The fixed layouts behind D, R and T. conversion hands them to sub_format like a locale's own
// format, so D reads month, day and two-digit year in this order under any locale.
const zm_wchar DATE_FORMAT[] = {'%', 'm', '/', '%', 'd', '/', '%', 'y', 0};
const zm_wchar HOUR_MINUTE[] = {'%', 'H', ':', '%', 'M', 0};
const zm_wchar TIME_FORMAT[] = {'%', 'H', ':', '%', 'M', ':', '%', 'S', 0};

// The terminator never counts as blank, so the loops that skip blanks stop at the end of the
// string without a check of their own.
bool blank(zm_locale *locale, zm_wchar c)
{
    return c != 0 && zm_is_class(locale, c, ZM_CLASS_BLANK);
}

void skip_blanks(zm_locale *locale, const zm_wchar *&input)
{
    while (blank(locale, *input))
        input++;
}

void set_seen(zm_ptime_state &state, uint32_t flag)
{
    // A month number and a month name replace each other, so the one read last wins: after "%b %m"
    // only the number is marked as seen. The other fields just gather their flags.
    if (flag == ZM_SEEN_MONTH_NUMBER)
        state.seen &= ~ZM_SEEN_MONTH_NAME;
    if (flag == ZM_SEEN_MONTH_NAME)
        state.seen &= ~ZM_SEEN_MONTH_NUMBER;
    state.seen |= flag;
}

// A decimal number without a sign, within [low, high].
bool read_int(zm_locale *locale, const zm_wchar *&input, const zm_ftime_spec &spec, int64_t low,
              int64_t high, int32_t read_error, int32_t range_error, int32_t &value)
{
    // This pointer only looks ahead past white space to turn away a sign or a missing digit. The
    // scan below starts again from input and is what moves it.
    const zm_wchar *at = input;
    while (*at && zm_is_class(locale, *at, ZM_CLASS_SPACE))
        at++;
    if (*at == '+' || *at == '-' || !zm_ascii_digit_wide(*at))
        return zm_fail(locale, read_error), false;
    uint32_t number = 0;
    int negative = 0;
    // The scan may leave something in the error word even when it succeeds, so the earlier value
    // is put back and a good field does not look like a failure.
    const int32_t error = locale->error;
    if (zm_scan_int_field(locale, &number, &negative, 10, &input, spec.width, spec.precision) != 0)
        return zm_fail(locale, read_error), false;
    locale->error = error;
    // The unsigned number is widened to 64 bits for the comparison, so 4294967295 is not taken for
    // -1. No caller passes a high above INT32_MAX, so the cast below loses nothing.
    if (number < low || number > high)
        return zm_fail(locale, range_error), false;
    value = static_cast<int32_t>(number);
    return true;
}

// A name through one of the locale's tries; its index.
bool read_name(zm_locale *locale, const zm_wchar *&input, std::initializer_list<int> tries,
               int32_t error, int32_t &value)
{
    // The first trie with a match of non-zero length ends the search, so the order of the list
    // matters. Callers put full names before abbreviated ones; the other way round, "Mar" could
    // match in "March" and leave "ch" for the next conversion.
    for (const int trie : tries) {
        int length = 0, index = 0;
        if (locale->time.tries[trie] &&
            zm_name_trie_match(locale, locale->time.tries[trie], input, &length, &index) == 0 &&
            length > 0) {
            input += length;
            value = index;
            return true;
        }
    }
    return zm_fail(locale, error), false;
}

// `digits` digits of a fraction, scaled to microseconds.
bool read_fraction(zm_locale *locale, const zm_wchar *&input, const zm_ftime_spec &spec,
                   int precision, int32_t &value)
{
    int64_t read = 0;
    int count = 0;
    // Digits after the sixth are consumed but dropped, so "1234567" gives 123456 without rounding
    // and the next conversion starts after the 7. A width of 0 or less sets no limit.
    for (; zm_ascii_digit_wide(*input) && (spec.width <= 0 || count < spec.width); input++, count++)
        if (count < 6)
            read = read * 10 + (*input - '0');
    if (count == 0 || count < precision)
        return zm_fail(locale, ZM_EPFRACTION), false;
    // Short fractions are filled up with zeros on the right: "25" is multiplied by ten four times
    // and becomes 250000 microseconds.
    for (int i = std::min(count, 6); i < 6; i++)
        read *= 10;
    value = static_cast<int32_t>(read);
    return true;
}

// The precision digit after F or iF: 0-5 taken, 6-9 error 22.
bool fraction_precision(zm_locale *locale, const zm_wchar *&format, zm_ftime_spec &spec,
                        int &precision)
{
    precision = 0;
    if (*format >= '0' && *format <= '5') {
        // The digit belongs to the conversion, so it is taken out of the format here; left there,
        // the main loop would compare it with the input as a literal.
        precision = static_cast<int>(*format++ - '0');
        // A precision also serves as the width: with no width given (-1), precision 3 gives width
        // 3, and read_fraction then takes exactly three digits. Precision 0 gives width 0, which
        // it treats as unlimited.
        spec.width = std::max(spec.width, precision);
    } else if (*format >= '6' && *format <= '9') {
        return zm_fail(locale, ZM_ECONVERSION), false;
    }
    return true;
}

// A number in alternative digits; no width reads while the digits match.
bool read_alt_number(zm_locale *locale, const zm_wchar *&input, const zm_ftime_spec &spec,
                     int64_t high, int32_t read_error, int32_t range_error, int32_t &value)
{
    const zm_columns columns(locale);
    // The number of alternative digits is the base, so with ten of them the digits for 1 and 2
    // give 12.
    const int base = zm_alt_digit_count(locale);
    int64_t width = spec.width < 0 ? INT64_MAX : spec.width;
    const zm_wchar *at = input;
    // Leading white space uses up the width by its display columns, while each digit below uses up
    // one whatever its own columns are.
    while (width > 0 && *at && zm_is_class(locale, *at, ZM_CLASS_SPACE))
        width -= columns.of(*at++);
    int64_t read = 0;
    int digits = 0;
    for (; width > 0; width--, digits++) {
        int length = 0, digit = 0;
        if (zm_name_trie_match(locale, locale->time.tries[ZM_TRIE_ALTERNATIVE_DIGITS], at, &length,
                               &digit) != 0 ||
            length <= 0)
            break;
        at += length;
        read = read * base + digit;
        // Stopping here also keeps the 64-bit sum from overflowing, since high never exceeds
        // INT32_MAX and read is checked after each digit.
        if (read > high) // past the field's range: no need to grow further
            return zm_fail(locale, range_error), false;
    }
    if (digits == 0 || digits < spec.precision)
        return zm_fail(locale, read_error), false;
    // The caller's position moves only when the whole number was accepted; the error returns above
    // leave it at the start of the field.
    input = at;
    value = static_cast<int32_t>(read);
    return true;
}

int sub_format(zm_locale *locale, const zm_wchar *&input, const zm_wchar *format,
               zm_ptime_state &state, int depth)
{
    if (!format)
        return -1; // the error is in the locale already
    // A locale's format may name another format, or even itself. The depth grows by one with each
    // level, so such a loop ends in an error instead of exhausting the stack.
    if (depth >= ZM_FTIME_MAX_NESTING)
        return zm_fail(locale, ZM_ECONVERSION);
    return zm_do_wcsptime(locale, &input, format, state, depth + 1);
}

int era_conv(zm_locale *locale, zm_wchar letter, const zm_wchar *&input, const zm_ftime_spec &spec,
             zm_ptime_state &state, int depth)
{
    const zm_time_data &time = locale->time;
    // year_source records which kind of year conversion came last: 1 for a full year, 2 for a
    // two-digit year, 3 for an era year. zm_ptime_set_year uses it to choose when several were
    // read.
    state.year_source = 3;
    switch (letter) {
    case 'C':
    case 'g':
        if (!read_name(locale, input, {ZM_TRIE_ERA_NAMES, ZM_TRIE_SECOND_ERA_NAMES}, ZM_EPERA,
                       state.era))
            return -1;
        set_seen(state, ZM_SEEN_ERA);
        return 0;
    case 'y':
        if (!read_int(locale, input, spec, 0, INT32_MAX, ZM_EPYEAR, ZM_EPYEAR, state.era_year))
            return -1;
        set_seen(state, ZM_SEEN_ERA_YEAR);
        return 0;
    case 'Y':
        for (int i = 0; i < time.era_count; i++) {
            // Each era's year format is first tried on a copy of the state and of the position. An
            // attempt that fails halfway may already have stored fields, and these must not reach
            // the real state.
            zm_ptime_state scratch = state;
            const zm_wchar *at = input;
            const int32_t error = locale->error;
            // The first era whose format matches is taken, and the format then runs a second time
            // on the real input and state to keep its results.
            if (sub_format(locale, at, time.eras[i]->year_format.wide, scratch, depth) == 0)
                return sub_format(locale, input, time.eras[i]->year_format.wide, state, depth);
            // A failed attempt is expected here, so its error is wiped before the next era is
            // tried. Only when no era matches is an error reported.
            locale->error = error;
        }
        return zm_fail(locale, ZM_EPERA);
    case 'c':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_ERA_DATE_TIME], state, depth);
    case 'x':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_ERA_DATE], state, depth);
    case 'X':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_ERA_TIME], state, depth);
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

// The number fields that the plain and the O conversions share.
struct number_field {
    // Both limits are inclusive and apply to the number as written, before store changes it.
    // read_error is for input that is not a usable number, range_error for a number outside the
    // limits.
    int64_t low, high;
    int32_t read_error, range_error;
};

bool number_field_of(const zm_locale *locale, zm_wchar letter, number_field &field)
{
    switch (letter) {
    case 'H':
        field = {0, 23, ZM_EPHOUR, ZM_EHOUR};
        return true;
    case 'I':
        field = {1, 12, ZM_EPHOUR, ZM_EHOUR};
        return true;
    case 'M':
        field = {0, 59, ZM_EPMINUTE, ZM_EMINUTE};
        return true;
    case 'S':
        // Seconds run to 61, not 59, which leaves room for leap seconds.
        field = {0, 61, ZM_EPSECOND, ZM_ESECOND};
        return true;
    case 'd':
    case 'e':
        field = {1, 31, ZM_EPDAY, ZM_EDAY};
        return true;
    case 'm':
        // The upper limit comes from the locale and is not fixed at 12, so a calendar with 13
        // month names accepts month 13.
        field = {1, locale->time.months.count, ZM_EPMONTH, ZM_EMONTH};
        return true;
    case 'w':
        field = {0, 6, ZM_EPWEEKDAY, ZM_EWEEKDAY};
        return true;
    default:
        return false;
    }
}

// Stores a number field that was read.
void store(zm_ptime_state &state, zm_wchar letter, int32_t value)
{
    switch (letter) {
    case 'H':
        state.hour24 = value;
        state.hour_source = 1;
        return set_seen(state, ZM_SEEN_HOUR24);
    case 'I':
        state.hour12 = value;
        state.hour_source = 2;
        return set_seen(state, ZM_SEEN_HOUR12);
    case 'M':
        state.minute = value;
        return set_seen(state, ZM_SEEN_MINUTE);
    case 'S':
        state.second = value;
        return set_seen(state, ZM_SEEN_SECOND);
    case 'd':
    case 'e':
        state.day = value;
        return set_seen(state, ZM_SEEN_DAY);
    case 'm':
        // Months are written from 1 but kept from 0, so "03" is stored as 2.
        state.month_number = value - 1;
        return set_seen(state, ZM_SEEN_MONTH_NUMBER);
    case 'w':
    case 'u':
        // The remainder lets w (0 to 6) and u (1 to 7) share one field: 7 becomes 0, and the
        // values 0 to 6 stay as they are.
        state.week_day = value % 7;
        return set_seen(state, ZM_SEEN_WEEK_DAY);
    case 'y':
        state.two_digit_year = value;
        state.year_source = 2;
        return set_seen(state, ZM_SEEN_TWO_DIGIT_YEAR);
    default:
        return;
    }
}

int alt_conv(zm_locale *locale, zm_wchar letter, const zm_wchar *&input, zm_ftime_spec spec,
             zm_ptime_state &state)
{
    int32_t value = 0;
    number_field field;
    if (number_field_of(locale, letter, field)) {
        if (!read_alt_number(locale, input, spec, field.high, field.read_error, field.range_error,
                             value))
            return -1;
        // read_alt_number knows only the upper limit, so the lower one is checked here; a day or
        // month of 0 would otherwise be stored.
        if (value < field.low)
            return zm_fail(locale, field.range_error);
        store(state, letter, value);
        return 0;
    }
    if (letter != 'y')
        return zm_fail(locale, ZM_ECONVERSION);
    if (!read_alt_number(locale, input, spec, INT32_MAX, ZM_EPYEAR, ZM_EPYEAR, value))
        return -1;
    // Without eras the number can only be a year within a century, so it must fit in two digits
    // and is stored as y would store it. With eras the same conversion gives the year of an era.
    if (!locale->time.eras || locale->time.era_count <= 0) {
        if (value > 99)
            return zm_fail(locale, ZM_EPNOERA);
        store(state, 'y', value);
        return 0;
    }
    state.era_year = value;
    state.year_source = 3;
    set_seen(state, ZM_SEEN_ERA_YEAR);
    return 0;
}

int fixed(zm_locale *locale, zm_wchar letter, const zm_wchar *&input, const zm_wchar *&format,
          zm_ftime_spec spec, zm_ptime_state &state)
{
    switch (letter) {
    case 'F': {
        int precision = 0;
        if (!fraction_precision(locale, format, spec, precision))
            return -1;
        if (*input != '.')
            return zm_fail(locale, ZM_EPPOINT);
        input++;
        if (!read_fraction(locale, input, spec, precision, state.fraction))
            return -1;
        set_seen(state, ZM_SEEN_FRACTION);
        return 0;
    }
    case 'Y':
    case 'y': {
        if (!zm_ascii_digit_wide(*input))
            return zm_fail(locale, ZM_EPYEAR);
        int32_t value = 0;
        int digits = 0;
        // At most four digits are taken and the format's width is not used, so a year can be
        // followed directly by other digits: in "20240315" it stops after 2024.
        for (; digits < 4 && zm_ascii_digit_wide(*input); digits++)
            value = value * 10 + static_cast<int32_t>(*input++ - '0');
        // The number of digits decides the meaning, not the letter. "24" is a two-digit year whose
        // century is found later; "2024" is a full year, kept as 124, its distance from 1900.
        if (digits <= 2) {
            store(state, 'y', value);
        } else {
            state.full_year = value - 1900;
            state.year_source = 1;
            set_seen(state, ZM_SEEN_FULL_YEAR);
        }
        return 0;
    }
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

int conversion(zm_locale *locale, zm_wchar letter, const zm_wchar *&input, const zm_wchar *&format,
               const zm_ftime_spec &spec, zm_ptime_state &state, int depth)
{
    const zm_time_data &time = locale->time;
    int32_t value = 0;
    const auto number = [&](int64_t low, int64_t high, int32_t read_error, int32_t range_error) {
        return read_int(locale, input, spec, low, high, read_error, range_error, value);
    };
    number_field field;
    // The plain number fields are handled first, so their letters need no case in the switch
    // below.
    if (number_field_of(locale, letter, field)) {
        // The plain w reports a number above 6 with a different error word than the same field
        // read in alternative digits.
        if (letter == 'w')
            field.range_error = ZM_EPNOERA;
        if (!number(field.low, field.high, field.read_error, field.range_error))
            return -1;
        store(state, letter, value);
        return 0;
    }
    switch (letter) {
    case '%':
        skip_blanks(locale, input);
        if (*input != '%')
            return zm_fail(locale, ZM_ECONVERSION);
        input++;
        return 0;
    case 'a':
    case 'A':
        if (!read_name(locale, input, {ZM_TRIE_DAYS, ZM_TRIE_ABBREVIATED_DAYS}, ZM_EPWEEKDAY,
                       state.week_day))
            return -1;
        set_seen(state, ZM_SEEN_WEEK_DAY);
        return 0;
    case 'b':
    case 'B':
    case 'h':
        if (!read_name(locale, input, {ZM_TRIE_MONTHS, ZM_TRIE_ABBREVIATED_MONTHS}, ZM_EPMONTHNAME,
                       state.month_name))
            return -1;
        set_seen(state, ZM_SEEN_MONTH_NAME);
        return 0;
    case 'C':
    case 'g':
        if (!number(0, 99, ZM_EPYEAR, ZM_EYEAR))
            return -1;
        state.century = value;
        set_seen(state, ZM_SEEN_CENTURY);
        return 0;
    case 'y':
    case 'u':
        if (!(letter == 'y' ? number(0, 99, ZM_EPYEAR, ZM_EPNOERA)
                            : number(1, 7, ZM_EPWEEKDAY, ZM_EWEEKDAY)))
            return -1;
        store(state, letter, value);
        return 0;
    case 'Y':
        if (!number(0, 9999, ZM_EPYEAR, ZM_EPNOERA))
            return -1;
        state.full_year = value - 1900;
        state.year_source = 1;
        set_seen(state, ZM_SEEN_FULL_YEAR);
        return 0;
    case 'j':
        if (!number(1, 366, ZM_EYEARDAY, ZM_EYEARDAY))
            return -1;
        state.year_day = value - 1;
        set_seen(state, ZM_SEEN_YEAR_DAY);
        return 0;
    case 'p':
        if (!read_name(locale, input, {ZM_TRIE_AM_PM}, ZM_EPLITERAL, state.am_pm))
            return -1;
        // The index from the trie is later multiplied by 12 to give the hour, so anything but 0
        // (morning) or 1 (afternoon) must stop here.
        if (state.am_pm < 0 || state.am_pm > 1)
            return zm_fail(locale, ZM_EPNOERA);
        // A half-day marker selects the 12-hour clock even when H was read before it.
        state.hour_source = 2;
        set_seen(state, ZM_SEEN_AM_PM);
        return 0;
    case 'n':
    case 't':
        // At least one white-space character is required here, unlike a blank in the format, which
        // also matches no blanks at all.
        if (!*input || !zm_is_class(locale, *input, ZM_CLASS_SPACE))
            return zm_fail(locale, ZM_EPLITERAL);
        while (*input && zm_is_class(locale, *input, ZM_CLASS_SPACE))
            input++;
        return 0;
    case 'F': {
        // The copy is needed because a precision digit changes the width, and the caller's spec is
        // constant.
        zm_ftime_spec fraction = spec;
        int precision = 0;
        if (!fraction_precision(locale, format, fraction, precision) ||
            !read_fraction(locale, input, fraction, precision, state.fraction))
            return -1;
        set_seen(state, ZM_SEEN_FRACTION);
        return 0;
    }
    case 'D':
        return sub_format(locale, input, DATE_FORMAT, state, depth);
    case 'R':
        return sub_format(locale, input, HOUR_MINUTE, state, depth);
    case 'T':
        return sub_format(locale, input, TIME_FORMAT, state, depth);
    case 'c':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_DATE_TIME], state, depth);
    case 'x':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_DATE], state, depth);
    case 'X':
        return sub_format(locale, input, time.formats.wide[ZM_FORMAT_TIME], state, depth);
    case 'r':
        // Whatever went wrong inside the 12-hour format, the caller sees one error word, which
        // replaces the more exact one set by the inner conversion.
        if (sub_format(locale, input, time.formats.wide[ZM_FORMAT_TIME_12_HOUR], state, depth) != 0)
            return zm_fail(locale, ZM_ECONVERSION);
        return 0;
    case 'i': {
        // The letter after i picks one of the forms in fixed. It is checked for the terminator
        // first, because stepping over that would send the main loop past the end of the format.
        const zm_wchar form = *format;
        if (form == 0)
            return zm_fail(locale, ZM_ECONVERSION);
        format++;
        return fixed(locale, form, input, format, spec, state);
    }
    default:
        return zm_fail(locale, ZM_ECONVERSION);
    }
}

} // namespace

// Walks format and input side by side, and calls itself through sub_format for conversions that
// stand for a whole format. The cursor is written only when everything matched, but the state may
// hold fields from a failed attempt, so a caller that wants to go on must work on a copy.
int zm_do_wcsptime(zm_locale *locale, const zm_wchar **cursor, const zm_wchar *format,
                   zm_ptime_state &state, int depth)
{
    if (!format)
        return zm_fail(locale, ZM_ENOFORMAT);
    const bool has_eras = locale->time.eras && locale->time.era_count > 0;
    const bool has_digits =
        zm_alt_digit_count(locale) > 0 && locale->time.tries[ZM_TRIE_ALTERNATIVE_DIGITS];
    const zm_wchar *input = *cursor;
    for (const zm_wchar *at = format; *at;) {
        // A run of blanks in the format matches any run of blanks in the input, including an empty
        // one.
        if (blank(locale, *at)) {
            while (blank(locale, *at))
                at++;
            skip_blanks(locale, input);
            continue;
        }
        if (*at != '%') {
            // Blanks before a literal are skipped in the input, so "12 :30" matches "%H:%M".
            skip_blanks(locale, input);
            if (*input != *at)
                return zm_fail(locale, ZM_EPLITERAL);
            input++;
            at++;
            continue;
        }
        at++;
        zm_conv_spec parsed;
        // These defaults stand when the format gives no numbers: a width of -1 means no limit, and
        // a precision of 1 asks for at least one digit.
        parsed.width = -1;
        parsed.precision = 1;
        if (zm_parse_spec(locale, &at, parsed, nullptr) != 0)
            return -1;
        const zm_ftime_spec spec = {parsed.width, parsed.precision, parsed.justification,
                                    parsed.pad};
        zm_wchar letter = *at;
        int result;
        // The modifiers count only when the locale has data for them. Otherwise the letter is
        // passed over below, and "%Ey" reads the same as "%y".
        if ((letter == 'E' && has_eras) || (letter == 'O' && has_digits)) {
            const zm_wchar modified = at[1];
            if (modified == 0)
                return zm_fail(locale, ZM_ECONVERSION);
            at += 2;
            result = letter == 'E' ? era_conv(locale, modified, input, spec, state, depth)
                                   : alt_conv(locale, modified, input, spec, state);
        } else {
            if (letter == 'E' || letter == 'O')
                letter = *++at;
            if (letter == 0)
                return zm_fail(locale, ZM_ECONVERSION);
            // The format position moves past the letter before the call, because conversion gets
            // it by reference and may take more of the format, such as the precision digit after F
            // or the letter after i.
            at++;
            result = conversion(locale, letter, input, at, spec, state, depth);
        }
        if (result != 0)
            return -1;
    }
    *cursor = input;
    return 0;
}

void zm_ptime_set_hour(const zm_ptime_state &state, zm_time_internal &t)
{
    // On the 12-hour clock 12 counts as 0, hence the remainder: 12 AM gives 0, 12 PM gives 12 and
    // 3 PM gives 15. Without a marker the hour stays as read. If a marker came with H only, as in
    // "%H %p", the 24-hour value is used unchanged.
    if (state.hour_source == 2) {
        if ((state.seen & ZM_SEEN_HOUR12) && (state.seen & ZM_SEEN_AM_PM))
            t.hour = state.hour12 % 12 + 12 * state.am_pm;
        else if (state.seen & ZM_SEEN_HOUR12)
            t.hour = state.hour12;
        else if (state.seen & ZM_SEEN_HOUR24)
            t.hour = state.hour24;
    } else if (state.hour_source == 1 && (state.seen & ZM_SEEN_HOUR24)) {
        t.hour = state.hour24;
    }
}

void zm_ptime_set_month(zm_locale *locale, zm_ptime_state &state, zm_time_internal &t)
{
    const bool by_number = state.seen & ZM_SEEN_MONTH_NUMBER,
               by_name = state.seen & ZM_SEEN_MONTH_NAME;
    if (locale->time.calendar == ZM_CALENDAR_GREGORIAN) {
        if (by_name) {
            t.month = t.month_name = state.month_name;
            state.month_number = state.month_name;
            // Marking the number as seen lets zm_ptime_set_year resolve an era year when the month
            // was given by name. The flag is set directly, because set_seen would clear the name.
            state.seen |= ZM_SEEN_MONTH_NUMBER;
        } else if (by_number) {
            t.month = t.month_name = state.month_number;
        }
        return;
    }
    // The two words stay one field: the converter decides when only one was given.
    if (by_number || by_name) {
        t.month = by_number ? state.month_number : -1;
        t.month_name = by_name ? state.month_name : -1;
    }
}

int zm_ptime_century(zm_locale *locale, zm_ptime_state &state, const zm_time_internal &t, int rule)
{
    const bool month = state.seen & (ZM_SEEN_MONTH_NUMBER | ZM_SEEN_MONTH_NAME);
    // The century may depend on the date, so month and day are passed along, with 1 for whichever
    // was not read. t.month is -1 when another calendar's month was given by name only, and then 1
    // is used too.
    const int century =
        zm_getcentury(locale, month && t.month >= 0 ? t.month + 1 : 1,
                      state.seen & ZM_SEEN_DAY ? state.day : 1, state.two_digit_year, rule);
    if (century < 0)
        return -1;
    state.century = century;
    // With this flag zm_ptime_validate treats the two-digit year as a complete year and checks the
    // date.
    state.seen |= ZM_SEEN_CENTURY;
    return 0;
}

int zm_ptime_era_year(zm_locale *locale, const zm_ptime_state &state, const zm_time_internal &t,
                      int64_t &year)
{
    const zm_time_data &time = locale->time;
    const int32_t era_year = state.seen & ZM_SEEN_ERA_YEAR ? state.era_year : 1;
    // Several eras in a row may carry the same name, and the name alone cannot tell them apart.
    // The search starts at the era that was read and goes down the list through those with an
    // equal name, until one contains the date.
    for (int i = state.era; i >= 0; i--) {
        const zm_era &era = *time.eras[i];
        if (i != state.era &&
            std::strcmp(era.name ? era.name : "",
                        time.eras[state.era]->name ? time.eras[state.era]->name : "") != 0)
            continue;
        const int64_t d = era.direction;
        // With offset 2, a start in 2020 and direction 1, year 6 of the era gives (6 - 2) + 2020 =
        // 2024. A direction of -1 counts backwards from the start.
        int64_t candidate = (era_year - int64_t{era.offset}) * d + era.start.year;
        const int64_t month = (t.month + int64_t{1}) * d, start_month = era.start.month * d;
        // A day that falls before the era's start within the year moves on by one year. Both sides
        // are multiplied by the direction, so the same comparison works for eras that count
        // backwards.
        if (month < start_month || (month == start_month && t.day * d < era.start.day * d))
            candidate += d;
        if (zm_era_compare_date(era, t.day, t.month + int64_t{1}, candidate) == 0) {
            year = candidate;
            return 0;
        }
    }
    return zm_fail(locale, ZM_EPERA);
}

int zm_ptime_set_year(zm_locale *locale, zm_ptime_state &state, zm_time_internal &t, int rule)
{
    const auto combine = [&]() -> int {
        const uint32_t seen = state.seen;
        // Century 20 and year 24 give 20 * 100 + 24 - 1900 = 124. A century alone stands for its
        // first year, so 20 gives 100, the year 2000. With neither, the caller's year stays.
        if ((seen & ZM_SEEN_CENTURY) && (seen & ZM_SEEN_TWO_DIGIT_YEAR))
            t.year = state.century * 100 + state.two_digit_year - 1900;
        else if (seen & ZM_SEEN_TWO_DIGIT_YEAR) {
            if (zm_ptime_century(locale, state, t, rule) != 0)
                return -1;
            t.year = state.century * 100 + state.two_digit_year - 1900;
        } else if (seen & ZM_SEEN_CENTURY)
            t.year = state.century * 100 - 1900;
        return 0;
    };
    if (state.year_source == 2 && (state.seen & ZM_SEEN_TWO_DIGIT_YEAR))
        return combine();
    // An era year can be placed only with a month and a day, since eras may begin in mid-year. If
    // one of them was not read, the steps below use what other year fields there are.
    if (state.year_source == 3 && (state.seen & ZM_SEEN_ERA) &&
        (state.seen & ZM_SEEN_MONTH_NUMBER) && (state.seen & ZM_SEEN_DAY)) {
        int64_t year = 0;
        if (zm_ptime_era_year(locale, state, t, year) != 0)
            return -1;
        // The year of an era can be as large as INT32_MAX, so the range is checked in 64 bits
        // before the value is narrowed.
        if (year < -100000 || year > 100000)
            return zm_fail(locale, ZM_EYEAR);
        t.year = static_cast<int32_t>(year - 1900);
        return 0;
    }
    if (state.year_source == 1 || (state.seen & ZM_SEEN_FULL_YEAR)) {
        t.year = state.full_year;
        return 0;
    }
    return combine();
}

// Copies the fields that were read over the caller's values; the rest stay as they were. The order
// matters: day and month must be in t before zm_ptime_set_year, which needs them to find the
// century or the era.
int zm_ptime_complete(zm_locale *locale, zm_ptime_state &state, zm_time_internal &t, int rule)
{
    const uint32_t seen = state.seen;
    if (seen & ZM_SEEN_FRACTION)
        t.microsecond = state.fraction;
    if (seen & ZM_SEEN_SECOND)
        t.second = state.second;
    if (seen & ZM_SEEN_MINUTE)
        t.minute = state.minute;
    if (seen & ZM_SEEN_YEAR_DAY)
        t.year_day = state.year_day;
    if (seen & ZM_SEEN_DAY)
        t.day = state.day;
    if (seen & ZM_SEEN_WEEK_DAY)
        t.week_day = state.week_day;
    zm_ptime_set_hour(state, t);
    zm_ptime_set_month(locale, state, t);
    return zm_ptime_set_year(locale, state, t, rule);
}

int zm_ptime_validate(zm_locale *locale, const zm_ptime_state &state, zm_time_internal &t)
{
    const uint32_t seen = state.seen;
    const bool year = (seen & ZM_SEEN_FULL_YEAR) ||
                      ((seen & ZM_SEEN_CENTURY) && (seen & ZM_SEEN_TWO_DIGIT_YEAR)) ||
                      (state.year_source == 3 && (seen & ZM_SEEN_ERA));
    // Only a date whose day, month and year were all read is checked. Fields left over from the
    // caller's record could otherwise make a time-only format fail.
    if (!(seen & ZM_SEEN_DAY) || !(seen & (ZM_SEEN_MONTH_NUMBER | ZM_SEEN_MONTH_NAME)) || !year)
        return 0;
    if (t.year < -1900 || t.year > 8099)
        return zm_fail(locale, ZM_EYEAR);
    // This must come before the table of lengths is indexed by the month.
    if (t.month < 0 || t.month > 11)
        return zm_fail(locale, ZM_EMONTH);
    const int full_year = t.year + 1900;
    static constexpr int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.day < 1 || t.day > LENGTHS[t.month] + (t.month == 1 && zm_is_leap_year(full_year)))
        return zm_fail(locale, ZM_EPDAY);
    if (locale->time.calendar != ZM_CALENDAR_GREGORIAN || full_year < 1)
        return 0;
    const int week_day = zm_cal_gregorian_weekday(t.day, t.month, full_year);
    // A weekday that was read must agree with the date; one that was not read is filled in from
    // it.
    if ((seen & ZM_SEEN_WEEK_DAY) && state.week_day != week_day)
        return zm_fail(locale, ZM_EPWEEKDAY);
    t.week_day = week_day;
    if (!(seen & ZM_SEEN_YEAR_DAY))
        t.year_day = zm_cal_gregorian_yday(t.day, t.month, full_year);
    return 0;
}

const zm_wchar *ZM_API zm_wcsptime(zm_locale *locale, const zm_wchar *input, const zm_wchar *format,
                                   zm_time_record *record, int rule)
{
    zm_ptime_state state = {};
    const zm_wchar *cursor = input;
    if (!input || zm_do_wcsptime(locale, &cursor, format, state, 0) != 0)
        return nullptr;
    zm_time_internal t;
    zm_time_to_internal(record, &t);
    if (locale->time.calendar != ZM_CALENDAR_GREGORIAN) {
        // The fields not read come from the caller's date in the locale's calendar.
        // A caller's record without a date of its own gives none: what was read must then do.
        zm_time_internal local;
        if (zm_cal_gregorian_to_local(locale, &t, &local) == 0)
            t = local;
    }
    if (zm_ptime_complete(locale, state, t, rule) != 0)
        return nullptr;
    // The result is built apart from the caller's record, which is written only after conversion
    // and check have both succeeded.
    zm_time_internal gregorian = {};
    gregorian.day = 1;
    if (zm_cal_local_to_gregorian(locale, &t, &gregorian) != 0)
        return nullptr;
    if (zm_ptime_validate(locale, state, gregorian) != 0)
        return nullptr;
    zm_time_from_internal(&gregorian, record);
    // Input after the matched part is no error: the result points at the first character that was
    // not read.
    return cursor;
}

const char *ZM_API zm_mbsptime(zm_locale *locale, const char *input, const char *format,
                               zm_time_record *record, int rule)
{
    if (!input || !format)
        return nullptr;
    const zm_widened wide_format(locale, format);
    const zm_widened wide_input(locale, input);
    if (!wide_format.get() || !wide_input.get())
        return nullptr;
    const zm_wchar *end = zm_wcsptime(locale, wide_input.get(), wide_format.get(), record, rule);
    if (!end)
        return nullptr;
    const char *at = input;
    // The end is known only as a position in the wide copy, so the same number of characters is
    // stepped over in the original. If three were read and one of them takes three bytes, the
    // result lies five bytes on. The wide copy must live until this loop is done.
    for (const zm_wchar *w = wide_input.get(); w < end; w++)
        at = locale->single_byte ? at + 1 : zm_full_mbsnext(locale, at);
    return at;
}

// printf- and scanf-style numbers with the locale's signs, decimal point and grouping.
//
// A floating-point value is first written in ASCII by std::to_chars, which neither depends on the
// C runtime's locale nor has a fixed-size work area: its space is sized from the value and the
// precision, and a text that cannot fit the caller's capacity is refused before it is built. The
// ASCII text is then transcribed into the locale's characters, with padding done here so that
// zeros never stand among the separators.
#include "locale/zm_convspec.h"
#include "locale/zm_ctype.h"
#include "locale/zm_hooks.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"
#include "locale/zm_numeric.h"
#include "locale/zm_numfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

// Stands in when the locale has no negative sign. MINUS + 1, its terminator, doubles as an empty
// sign text in zm_format_number.
const zm_wchar MINUS[] = {'-', 0};
const zm_wchar POINT[] = {'.', 0};

// A length modifier: h (short) or l (long; for c and s a wide character or string).
enum class size_mark { none, short_value, long_value };

// Moves `at` past one modifier letter at most. In a doubled modifier the second letter is left to
// be read as the conversion letter, which then fails as an unknown conversion.
size_mark read_size_mark(const zm_wchar *&at)
{
    if (*at == 'h' || *at == 'H') {
        at++;
        return size_mark::short_value;
    }
    if (*at == 'l' || *at == 'L') {
        at++;
        return size_mark::long_value;
    }
    return size_mark::none;
}

// The 0 for any other letter also tells the callers that this is not an integer conversion: they
// test it in an `if` and go on to the float and text letters.
int base_of(zm_wchar letter)
{
    switch (letter) {
    case 'd': case 'i': case 'u': return 10;
    case 'o': return 8;
    case 'x': case 'X': return 16;
    case 'b': return 2;
    case 'q': return 4;
    default: return 0;
    }
}

bool is_float_letter(zm_wchar letter)
{
    return letter == 'e' || letter == 'E' || letter == 'f' || letter == 'g' || letter == 'G';
}

// A buffer of ASCII text: on the stack when small, else from zm_malloc.
class ascii_buffer
{
public:
    // Call it once, before data() is used: a second large request would overwrite heap_ without
    // freeing it. On false heap_ is null, and data() and size() describe the small array.
    bool reserve(size_t size)
    {
        if (size <= sizeof small_)
            return true;
        heap_ = static_cast<char *>(zm_malloc(size));
        size_ = size;
        return heap_ != nullptr;
    }
    ~ascii_buffer() { zm_free(heap_); }
    char *data() { return heap_ ? heap_ : small_; }
    size_t size() const { return heap_ ? size_ : sizeof small_; }

private:
    char small_[512];
    char *heap_ = nullptr;
    size_t size_ = 0;
};

// The ASCII form of a magnitude as printf would write it without sign, width and padding.
int ascii_number(char *text, size_t size, double magnitude, zm_wchar letter, int precision,
                 bool alternate)
{
    char *const end = text + size;
    char *last = text;
    const zm_wchar lower = letter | 0x20;
    // The results of to_chars are not tested, so the caller must provide the space first:
    // zm_format_number reserves ascii_number_bound plus 16 characters, which also covers a point
    // inserted afterwards.
    if (lower == 'f') {
        last = std::to_chars(text, end, magnitude, std::chars_format::fixed, precision).ptr;
        if (alternate && precision == 0)
            *last++ = '.';
    } else if (lower == 'e') {
        last = std::to_chars(text, end, magnitude, std::chars_format::scientific, precision).ptr;
        if (alternate && precision == 0) {
            // With no decimals to_chars writes no point, so the exponent part moves one place
            // right to make room: 3e+05 becomes 3.e+05. The ranges overlap, hence memmove.
            char *mark = std::find(text, last, 'e');
            std::memmove(mark + 1, mark, last - mark);
            *mark = '.';
            last++;
        }
    } else {
        // For g the precision counts significant digits, not decimals, and 0 counts as 1, as in C.
        const int significant = precision == 0 ? 1 : precision;
        int exponent = 0;
        if (magnitude != 0) {
            char probe[64];
            char *probe_end = std::to_chars(probe, probe + sizeof probe, magnitude,
                                            std::chars_format::scientific, significant - 1)
                                  .ptr;
            const char *mark = std::find(probe, probe_end, 'e');
            // from_chars accepts a minus sign but not a plus, so the plus of e+05 is stepped over.
            std::from_chars(mark + 1 + (mark[1] == '+'), probe_end, exponent);
        }
        // The exponent is taken after rounding, because rounding can carry into a new digit. 99.6
        // with precision 2 rounds to 1.0e+02, so the exponent 2 is not below 2 and the text is
        // 1e+02; the unrounded exponent 1 would have chosen fixed notation. 0.0001 has exponent -4
        // and stays fixed.
        const bool fixed = exponent < significant && exponent >= -4;
        last = fixed ? std::to_chars(text, end, magnitude, std::chars_format::fixed,
                                     significant - 1 - exponent)
                           .ptr
                     : std::to_chars(text, end, magnitude, std::chars_format::scientific,
                                     significant - 1)
                           .ptr;
        // In fixed notation there is no e, so `mark` equals `last` and the moves below shift
        // nothing.
        char *mark = std::find(text, last, 'e');
        const bool has_point = std::find(text, mark, '.') != mark;
        // Trailing zeros go only when there is a point, so the zeros of 100000 stay. 1.50000e+10
        // becomes 1.5e+10, and 1.00000 loses its point too. The scan to the left needs no lower
        // limit because it stops at the point at the latest.
        if (!alternate && has_point) {
            char *cut = mark;
            while (cut[-1] == '0')
                cut--;
            if (cut[-1] == '.')
                cut--;
            std::memmove(cut, mark, last - mark);
            last -= mark - cut;
        } else if (alternate && !has_point) {
            std::memmove(mark + 1, mark, last - mark);
            *mark = '.';
            last++;
        }
    }
    if (letter == 'E' || letter == 'G')
        std::replace(text, last, 'e', 'E');
    return static_cast<int>(last - text);
}

// The most characters that ascii_number writes.
int64_t ascii_number_bound(double magnitude, zm_wchar letter, int precision)
{
    // 1000 has binary exponent 9, and 9 * 302 / 1000 + 2 gives 4 digits. The added 2 covers the
    // first digit and the truncated division, and also a carry such as 9.99 rounding to 10.
    if ((letter | 0x20) == 'f') {
        // log10(2) < 0.302: a bound without a logarithm.
        const int integer_digits = magnitude >= 1 ? std::ilogb(magnitude) * 302 / 1000 + 2 : 1;
        return integer_digits + 2 + static_cast<int64_t>(precision);
    }
    return static_cast<int64_t>(precision) + 12;
}

} // namespace

zm_number_output::zm_number_output(zm_locale *locale, zm_wchar *output, int capacity)
    : locale(locale), output(output), capacity(capacity), columns(locale)
{
}

// A text goes in whole or not at all. Comparing with the room left, instead of adding to `count`,
// keeps a large length from overflowing.
bool zm_number_output::put(const zm_wchar *text, int length)
{
    if (length > capacity - count)
        return false;
    if (length > 0)
        std::memcpy(output + count, text, length * sizeof(zm_wchar));
    count += length;
    return true;
}

// The count is 64-bit so that paddings computed from large widths are compared before anything is
// narrowed. Zero or a negative number writes nothing and succeeds.
bool zm_number_output::put_repeated(zm_wchar c, int64_t times)
{
    if (times > capacity - count)
        return false;
    for (int64_t i = 0; i < times; i++)
        output[count++] = c;
    return true;
}

// Works in three passes: the magnitude is written in ASCII, its width in the locale's characters
// is measured to find the padding, and then it is transcribed piece by piece. What was already put
// stays in the output when a later piece does not fit.
int zm_format_number(zm_number_output &out, double value, zm_wchar letter, int width,
                     int precision, uint32_t flags)
{
    zm_locale *locale = out.locale;
    if (width >= 100)
        return zm_fail(locale, ZM_ETOOSMALL);
    // signbit also sees the sign of -0.0, which a comparison with 0 would miss.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (precision < 0)
        precision = 6;
    const bool finite = std::isfinite(magnitude);

    ascii_buffer buffer;
    int length = 0;
    // These three letters fit the small array without a reserve. They stay lower case for E and G,
    // and `finite` keeps them from being grouped or padded with zeros.
    if (!finite) {
        std::memcpy(buffer.data(), std::isnan(magnitude) ? "nan" : "inf", 3);
        length = 3;
    } else {
        const int64_t bound = ascii_number_bound(magnitude, letter, precision);
        // Checked before reserving, so a huge precision fails without a huge allocation. The bound
        // is an over-estimate and 12 is taken off for that; whether the finished text fits is
        // decided by the puts below.
        if (bound - 12 > out.capacity - out.count)
            return zm_fail(locale, ZM_ETOOSMALL);
        if (!buffer.reserve(static_cast<size_t>(bound) + 16))
            return zm_fail(locale, ZM_ENOMEM);
        length = ascii_number(buffer.data(), buffer.size(), magnitude, letter, precision,
                              flags & ZM_SPEC_ALTERNATE);
    }
    const char *text = buffer.data();

    const zm_signs &signs = locale->numeric_signs;
    const zm_wchar *negative_sign =
        zm_wide_length(signs.negative.wide) > 0 ? signs.negative.wide : MINUS;
    const zm_wchar *positive_sign = signs.positive.wide;
    // Both signs take a field as long as the longer one, so positive and negative numbers line up.
    // With "-" and an empty positive sign, the plus or blank flag writes 5 as a blank and 5,
    // beneath the -5 of a negative. The sign of an exponent goes through the same field.
    const int sign_field = std::max(zm_wide_length(negative_sign), zm_wide_length(positive_sign));
    // A sign right-aligned in the sign field; null for none.
    const auto sign_width = [&](const zm_wchar *sign) {
        return sign_field - zm_wide_length(sign) + out.columns.of(sign);
    };
    // Null and empty differ here: null writes nothing, while an empty sign still fills the sign
    // field with blanks. That is how ZM_SPEC_BLANK works, by way of MINUS + 1. ZM_SPEC_PLUS wins
    // over it.
    const zm_wchar *sign = nullptr;
    if (negative)
        sign = negative_sign;
    else if (flags & (ZM_SPEC_PLUS | ZM_SPEC_BLANK))
        sign = flags & ZM_SPEC_PLUS ? positive_sign : MINUS + 1;

    const zm_wchar *point = zm_wide_length(locale->numeric.separators.decimal_point.wide) > 0
                                ? locale->numeric.separators.decimal_point.wide
                                : POINT;
    const zm_wchar *separator = locale->numeric.separators.thousands.wide;
    const int point_length = zm_wide_length(point);
    const int separator_length = zm_wide_length(separator);
    // The leading run of digits: 4 for 1234.50 and 1 for 1e+05.
    const int integer_digits =
        finite ? static_cast<int>(std::find_if(text, text + length,
                                               [](char c) { return c < '0' || c > '9'; }) -
                                  text)
               : 0;
    // Grouping applies to f alone; e and g ignore the flag even when g comes out in fixed
    // notation.
    const bool grouped = finite && (flags & ZM_SPEC_GROUP) && (letter | 0x20) == 'f' &&
                         separator_length > 0;
    const int separators =
        grouped ? zm_count_separators(locale->numeric.grouping, integer_digits) : 0;

    // The display width of the transcribed text, to pad it.
    int64_t body_width = sign ? sign_width(sign) : 0;
    // Counts display columns, not characters, since the locale's point, signs and separators may
    // be wider or narrower than one column.
    for (int i = 0; i < length; i++) {
        const char c = text[i];
        if (c == '.')
            body_width += out.columns.of(point);
        else if (c == '+' || c == '-')
            body_width += sign_width(c == '+' ? positive_sign : negative_sign);
        else
            body_width += 1;
    }
    body_width += static_cast<int64_t>(separators) * out.columns.of(separator);
    const int64_t pads = width > body_width ? width - body_width : 0;
    const bool left = flags & ZM_SPEC_LEFT;
    // Left alignment overrides zeros. Zeros go between the sign and the digits, blanks before the
    // sign: -3.50 in width 8 is -0003.50 with zeros and three blanks then -3.50 without.
    const bool zeros = !left && (flags & ZM_SPEC_ZERO) && finite;

    const auto put_sign = [&](const zm_wchar *s) {
        return out.put_repeated(' ', sign_field - zm_wide_length(s)) &&
               out.put(s, zm_wide_length(s));
    };
    bool fits = true;
    if (!left && !zeros)
        fits = out.put_repeated(' ', pads);
    if (fits && sign)
        fits = put_sign(sign);
    if (fits && zeros)
        fits = out.put_repeated('0', pads);
    zm_group_walk walk(locale->numeric.grouping);
    // Where the next separator goes, counted in digits from the left.
    int next_separator = integer_digits;
    // Holds positions in spite of its name: each entry is the number of integer digits to the left
    // of a separator.
    int group_sizes[320]; // a double has at most 309 integer digits
    int group_count = 0;
    // The grouping list runs from the units digit, but the text is written from the left, so the
    // positions are stacked here and popped while writing. For 1234567 in groups of 3 the stack
    // gets 4 and then 1; the separators go in after digit 1 and after digit 4, giving 1,234,567.
    if (separators > 0) {
        int left_digits = integer_digits;
        for (int i = 0; i < separators && group_count < 320; i++, walk.next()) {
            left_digits -= walk.size();
            group_sizes[group_count++] = left_digits;
        }
        next_separator = group_sizes[--group_count];
    }
    for (int i = 0; fits && i < length; i++) {
        const char c = text[i];
        if (c == '.')
            fits = out.put(point, point_length);
        else if (c == '+' || c == '-')
            fits = put_sign(c == '+' ? positive_sign : negative_sign);
        else
            fits = out.put(static_cast<uint8_t>(c));
        // The integer digits come first in the text, so i + 1 is the number of digits written. The
        // value integer_digits means that no separator is left, and the last test keeps one from
        // standing before the point.
        if (fits && i + 1 == next_separator && i + 1 < integer_digits) {
            fits = out.put(separator, separator_length);
            next_separator = group_count > 0 ? group_sizes[--group_count] : integer_digits;
        }
    }
    if (fits && left)
        fits = out.put_repeated(' ', pads);
    return fits ? 0 : zm_fail(locale, ZM_ETOOSMALL);
}

namespace
{

// The result is used as a divisor, so it is at least 1 even when the pad character has no positive
// width.
int pad_columns(const zm_columns &columns, zm_wchar pad)
{
    const int width = columns.of(pad);
    return width > 0 ? width : 1;
}

int zm_format_char(zm_number_output &out, zm_wchar c, int width, uint32_t flags)
{
    const zm_wchar pad = flags & ZM_SPEC_ZERO ? '0' : ' ';
    const int pad_width = pad_columns(out.columns, pad);
    const int character_width = out.columns.of(c);
    // Converts missing columns into pad characters, rounded to the nearest: with a pad 2 columns
    // wide, width 5 and a character of 2 columns, (5 + 1 - 2) / 2 gives 2 pads.
    const int64_t pads =
        width >= character_width ? (width + pad_width / 2 - character_width) / pad_width : 0;
    // Tested once for the character and its padding together, so the results of the puts below
    // need no test.
    if (out.count + pads + 1 > out.capacity)
        return zm_fail(out.locale, ZM_ETOOSMALL);
    if (flags & ZM_SPEC_LEFT) {
        out.put(c);
        out.put_repeated(' ', pads);
    } else {
        out.put_repeated(pad, pads);
        out.put(c);
    }
    return 0;
}

int zm_format_string(zm_number_output &out, const zm_wchar *text, int width, int precision,
                     uint32_t flags)
{
    // Unlike C, a width without a precision also cuts the text: width 5 writes abcdefg as abcde.
    if (precision < 0 && width > 0)
        precision = width;
    int taken = 0;
    int64_t taken_width = 0;
    // The precision counts characters while the width counts columns, so both totals are kept. A
    // precision of 0 takes nothing.
    while (text[taken] && (precision < 0 || taken < precision))
        taken_width += out.columns.of(text[taken++]);
    const int64_t pads = width > taken_width ? width - taken_width : 0;
    if (out.count + taken + pads > out.capacity)
        return zm_fail(out.locale, ZM_ETOOSMALL);
    const zm_wchar pad = flags & ZM_SPEC_ZERO ? '0' : ' ';
    if (flags & ZM_SPEC_LEFT) {
        out.put(text, taken);
        out.put_repeated(' ', pads);
    } else {
        out.put_repeated(pad, pads);
        out.put(text, taken);
    }
    return 0;
}

// The wide value of the multibyte character at the text; false when it is none.
bool character_at(zm_locale *locale, const char *text, zm_wchar &value)
{
    const zm_classed_char c = zm_classify_char(locale, text);
    value = c.c.value;
    return c.c.ok();
}

} // namespace

// The engine behind zm_wcsfnum and, through zm_format_multibyte, zm_mbsfnum. The argument list
// comes by pointer so that the spec parser and the conversions here draw from the same list in
// order.
int zm_format_numbers(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                      va_list *arguments)
{
    zm_number_output out(locale, output, capacity);
    // Every exit goes through here, so a failed call also leaves a terminated text, holding what
    // fitted. `count` can reach `capacity`, which is why the output needs one more character than
    // that.
    const auto finish = [&](int result) {
        output[out.count] = 0;
        return result < 0 ? -1 : out.count;
    };
    for (const zm_wchar *at = format; *at;) {
        if (*at != '%' || at[1] == '%') {
            if (!out.put(*at))
                return finish(zm_fail(locale, ZM_ETOOSMALL));
            at += *at == '%' ? 2 : 1;
            continue;
        }
        at++;
        zm_conv_spec spec;
        spec.flags = ZM_SPEC_ARGUMENTS;
        // These names are references into `spec`, so they show what zm_parse_spec stores below
        // although they are bound before the call.
        auto &[justification, pad, width, precision, flags] = spec;
        if (zm_parse_spec(locale, &at, spec, arguments) < 0)
            return finish(-1);
        const size_mark size = read_size_mark(at);
        const zm_wchar letter = *at;
        if (!letter)
            return finish(zm_fail(locale, ZM_ENOFILE));
        at++;
        int result = 0;
        if (const int base = base_of(letter)) {
            // A short arrives promoted to int and is narrowed afterwards: with h, 65537 prints as
            // 1 under u, and 65535 as -1 under d.
            int32_t value = size == size_mark::long_value
                                ? static_cast<int32_t>(va_arg(*arguments, long))
                                : va_arg(*arguments, int);
            if (size == size_mark::short_value)
                value = letter == 'u' ? static_cast<uint16_t>(value) : static_cast<int16_t>(value);
            // Only u is unsigned. Unlike C, the other bases treat a negative value as sign and
            // magnitude: -255 with x is passed on as 255 with `negative` set.
            const bool negative = letter != 'u' && value < 0;
            // Negating in unsigned arithmetic gives 2147483648 for the smallest int, where a
            // signed negation would overflow.
            const uint32_t magnitude =
                negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            // The position is handed over in a local; what carries on to the next conversion is
            // out.count, updated through its address.
            zm_wchar *put = output + out.count;
            result = zm_format_integer(out.columns, locale, magnitude, negative, base, &out.count,
                                       capacity, &put, width, precision,
                                       flags | (letter == 'X' ? uint32_t{ZM_SPEC_UPPER} : 0u));
        } else if (is_float_letter(letter)) {
            result = zm_format_number(out, va_arg(*arguments, double), letter, width, precision,
                                      flags);
        } else if (letter == 'c') {
            // Without l the argument is a pointer to a multibyte character, not an int as in C. A
            // null pointer or an invalid character ends the call with ZM_EILSEQ.
            zm_wchar value = 0;
            if (size == size_mark::long_value)
                value = va_arg(*arguments, zm_wchar);
            else if (const char *bytes = va_arg(*arguments, const char *);
                     !bytes || !character_at(locale, bytes, value))
                return finish(zm_fail(locale, ZM_EILSEQ));
            result = zm_format_char(out, value, width, flags);
        } else if (letter == 's') {
            if (size == size_mark::long_value) {
                const zm_wchar *text = va_arg(*arguments, const zm_wchar *);
                const zm_wchar empty[] = {0};
                result = zm_format_string(out, text ? text : empty, width, precision, flags);
            } else {
                // A null text is written as an empty one. The widened copy is freed before the
                // result is tested, so a failed conversion does not leak it.
                const char *text = va_arg(*arguments, const char *);
                zm_wchar *wide = zm_widen_text(locale, text ? text : "\0\0\0");
                if (!wide)
                    return finish(-1);
                result = zm_format_string(out, wide, width, precision, flags);
                zm_free(wide);
            }
        } else {
            return finish(zm_fail(locale, ZM_EMISMATCH));
        }
        if (result < 0)
            return finish(-1);
    }
    return finish(0);
}

// Runs a wide engine into a temporary text and converts that. The engine may use `capacity` as its
// limit in characters because a character takes at least one byte, so a longer text could not fit
// in bytes either.
int zm_format_multibyte(zm_locale *locale, char *output, int capacity, const char *format,
                        zm_format_engine engine, va_list *arguments)
{
    if (!output || !format || capacity < 0)
        return zm_fail(locale, ZM_ENULL);
    constexpr int SMALL = 512;
    zm_wchar small[SMALL + 1];
    zm_wchar *wide = capacity <= SMALL ? small : zm_new<zm_wchar>(capacity + 1);
    if (!wide)
        return zm_fail(locale, ZM_ENOMEM);
    const zm_widened wide_format(locale, format);
    // If the format cannot be widened the engine does not run, and the conversion below still
    // finds a terminated, empty text.
    wide[0] = 0;
    const int result = wide_format.get() ? engine(locale, wide, capacity, wide_format.get(), arguments)
                                         : -1;
    int bytes = 0;
    if (zm_is_single_byte(locale) && result >= 0) {
        // Every character was written by the engine, which knows its count: no search for the end.
        for (; bytes < result; bytes++) {
            // A wide value above 0xFF has no single-byte form. A zero character put in by a
            // conversion is copied like the others, since the count rules the loop.
            if (wide[bytes] > 0xFF) {
                bytes = zm_fail(locale, ZM_EILSEQ);
                break;
            }
            output[bytes] = static_cast<char>(wide[bytes]);
        }
        if (bytes >= 0)
            output[bytes] = 0;
    } else {
        // Also taken when the engine failed, to hand over the text written so far, though the
        // result is then -1. `capacity` leaves out the terminator and _zm_get_mbstring counts it,
        // hence the addition.
        bytes = _zm_get_mbstring(locale, output, wide, capacity + zm_min_length(locale));
    }
    if (wide != small)
        zm_free(wide);
    return result < 0 ? -1 : bytes;
}

namespace
{

// The scanner's doubles: with a width, the characters whose columns add up to it, the one that
// reaches it included.
bool zm_scan_double(zm_locale *locale, const zm_wchar *&at, int width, uint32_t flags,
                    double &value)
{
    // Blanks the caller did not skip are not skipped here either, although zm_wcstod would pass
    // over them. False then means that the input has not moved.
    if (!*at || zm_is_class(locale, *at, ZM_CLASS_SPACE))
        return false;
    const int grouping = flags & ZM_SPEC_GROUP ? 1 : 0;
    zm_wchar *end = nullptr;
    if (width <= 0) {
        value = zm_wcstod(locale, at, &end, grouping);
        if (end == at)
            return zm_fail(locale, ZM_ERANGE), false;
        at = end;
        return true;
    }
    // zm_wcstod takes no length limit, so a width is enforced by giving it a cut copy: width 3 on
    // 12345 reads 123. The loop stops one short of the array to keep room for the terminator.
    const zm_columns columns(locale);
    zm_wchar copy[2 * ZM_NUMBER_TEXT_MAX + 2];
    int copied = 0;
    for (int used = 0; at[copied] && used < width && copied < 2 * ZM_NUMBER_TEXT_MAX + 1;)
        used += columns.of(copy[copied] = at[copied]), copied++;
    copy[copied] = 0;
    value = zm_wcstod(locale, copy, &end, grouping);
    if (end == copy)
        return zm_fail(locale, ZM_ERANGE), false;
    // Copy and input match character for character, so the distance read in one is the distance to
    // move in the other.
    at += end - copy;
    return true;
}

template <typename T> void store(va_list *arguments, T value)
{
    *va_arg(*arguments, T *) = value;
}

// Input that gives no value ends the scan with the count stored so far; a literal that differs, an
// unknown conversion or a negative number for u is a failure instead. The error is cleared first
// because the callers look at it afterwards to recognise lack of memory.
int zm_scan_numbers(zm_locale *locale, const zm_wchar *input, const zm_wchar *format,
                    va_list *arguments)
{
    locale->error = 0;
    int stored = 0;
    const zm_columns columns(locale);
    // The test for 0 keeps the loops that skip blanks from running past the terminator.
    const auto is_space = [&](zm_wchar c) { return c && zm_is_class(locale, c, ZM_CLASS_SPACE); };
    for (const zm_wchar *at = format; *at;) {
        // A run of blanks in the format matches any run in the input, an empty one included.
        if (is_space(*at)) {
            while (is_space(*at))
                at++;
            while (is_space(*input))
                input++;
            continue;
        }
        if (*at != '%' || at[1] == '%') {
            if (*input != *at)
                return zm_fail(locale, ZM_EMISMATCH);
            input++;
            at += *at == '%' ? 2 : 1;
            continue;
        }
        at++;
        zm_conv_spec spec;
        spec.flags = 0;
        auto &[justification, pad, width, precision, flags] = spec;
        if (zm_parse_spec(locale, &at, spec, nullptr) < 0)
            return stored;
        const size_mark size = read_size_mark(at);
        const zm_wchar letter = *at;
        if (!letter)
            return zm_fail(locale, ZM_ENOFILE), stored;
        at++;
        // With ZM_SPEC_STAR the field is read and passed over: it takes no argument and is not
        // counted.
        const bool keep = !(flags & ZM_SPEC_STAR);
        // Unlike C, this applies to c as well; ZM_SPEC_LEFT or ZM_SPEC_ZERO keeps the blanks.
        if (!(flags & (ZM_SPEC_LEFT | ZM_SPEC_ZERO)))
            while (is_space(*input))
                input++;
        if (const int base = base_of(letter)) {
            uint32_t magnitude = 0;
            int negative = 0;
            if (zm_scan_int_field(locale, &magnitude, &negative, base, &input, width, precision,
                                  flags & ZM_SPEC_GROUP ? 1 : 0) < 0)
                return stored;
            if (letter == 'u' && negative)
                return zm_fail(locale, ZM_EMISMATCH);
            // The sign is applied modulo 2 to the 32, and the stores below narrow without a range
            // test: 65537 read with h stores 1.
            const uint32_t value = negative ? 0u - magnitude : magnitude;
            if (keep) {
                if (size == size_mark::short_value)
                    store<short>(arguments, static_cast<short>(value));
                else if (size == size_mark::long_value)
                    store<long>(arguments, static_cast<int32_t>(value));
                else
                    store<int>(arguments, static_cast<int32_t>(value));
            }
        } else if (is_float_letter(letter)) {
            double value = 0;
            if (!zm_scan_double(locale, input, width, flags, value))
                return stored;
            if (keep)
                store<double>(arguments, value);
        } else if (letter == 'c' && width < 2) {
            if (!*input)
                return stored;
            const zm_wchar value = *input++;
            if (keep && size == size_mark::long_value) {
                store<zm_wchar>(arguments, value);
            } else if (keep && zm_full_wctomb(locale, va_arg(*arguments, char *), value) < 0) {
                return stored;
            }
        } else if (letter == 'c' || letter == 's') {
            // From width 2 on, c reads as s does: it stops at a blank and its target gets a
            // terminator. A precision is refused for it.
            if (letter == 'c' && precision >= 0)
                return zm_fail(locale, ZM_EMISMATCH);
            int taken = 0;
            // The character that reaches the width is still taken: width 3 takes two characters of
            // 2 columns each. The caller's array must hold these and the terminator, as no size is
            // passed. With nothing to take, an empty text is stored and counted.
            for (int used = 0; input[taken] && !is_space(input[taken]) &&
                               (width <= 0 || used < width);)
                used += columns.of(input[taken++]);
            if (keep && size == size_mark::long_value) {
                zm_wchar *target = va_arg(*arguments, zm_wchar *);
                std::memcpy(target, input, taken * sizeof(zm_wchar));
                target[taken] = 0;
            } else if (keep) {
                char *target = va_arg(*arguments, char *);
                for (int i = 0; i < taken; i++) {
                    const int bytes = zm_full_wctomb(locale, target, input[i]);
                    // The target keeps the characters converted before the failure, terminated,
                    // but this field is not counted.
                    if (bytes < 0) {
                        zm_write_terminator(locale, target);
                        return zm_fail(locale, ZM_EILSEQ), stored;
                    }
                    target += bytes;
                }
                zm_write_terminator(locale, target);
            }
            input += taken;
        } else {
            return zm_fail(locale, ZM_EMISMATCH);
        }
        if (keep)
            stored++;
    }
    return stored;
}

} // namespace

extern "C" {

// Null pointers and a negative capacity are refused before anything is written; zm_mbsfnum leaves
// the same test to zm_format_multibyte.
int zm_wcsfnum(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format, ...)
{
    if (!output || !format || capacity < 0)
        return zm_fail(locale, ZM_ENULL);
    va_list arguments;
    va_start(arguments, format);
    const int result = zm_format_numbers(locale, output, capacity, format, &arguments);
    va_end(arguments);
    return result;
}

int zm_mbsfnum(zm_locale *locale, char *output, int capacity, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result =
        zm_format_multibyte(locale, output, capacity, format, zm_format_numbers, &arguments);
    va_end(arguments);
    return result;
}

int zm_wcspnum(zm_locale *locale, const zm_wchar *input, const zm_wchar *format, ...)
{
    if (!input || !format)
        return zm_fail(locale, ZM_ENULL);
    va_list arguments;
    va_start(arguments, format);
    const int result = zm_scan_numbers(locale, input, format, &arguments);
    va_end(arguments);
    // A scan that stops early returns its count, so lack of memory would look like short input
    // without this test.
    return locale->error == ZM_ENOMEM ? -1 : result;
}

int zm_mbspnum(zm_locale *locale, const char *input, const char *format, ...)
{
    if (!input || !format)
        return zm_fail(locale, ZM_ENULL);
    const zm_widened wide_input(locale, input);
    const zm_widened wide_format(locale, format);
    if (!wide_input.get() || !wide_format.get())
        return zm_fail(locale, ZM_ENOMEM);
    // Started after the checks, so the early returns need no va_end.
    va_list arguments;
    va_start(arguments, format);
    const int result = zm_scan_numbers(locale, wide_input.get(), wide_format.get(), &arguments);
    va_end(arguments);
    return locale->error == ZM_ENOMEM ? -1 : result;
}

// Here `capacity` includes the terminator. Single-byte text is checked in full before the first
// byte is written; multibyte text is written as it is converted, so a failure leaves the
// characters before it without a terminator.
int ZM_API _zm_get_mbstring(zm_locale *locale, char *output, const zm_wchar *text, int capacity)
{
    const int terminator = zm_min_length(locale);
    int bytes = 0;
    char character[8];
    if (zm_is_single_byte(locale)) {
        int length = 0;
        for (; text[length]; length++)
            if (text[length] > 0xFF)
                return zm_fail(locale, ZM_EILSEQ);
        if (length + terminator > capacity)
            return zm_fail(locale, ZM_ETOOSMALL);
        for (int i = 0; i < length; i++)
            output[i] = static_cast<char>(text[i]);
        output[length] = 0;
        return length;
    }
    for (; *text; text++) {
        const int length = zm_full_wctomb(locale, character, *text);
        if (length < 0)
            return -1;
        // Room for the terminator is demanded with each character, so the last one cannot use it
        // up.
        if (bytes + length + terminator > capacity)
            return zm_fail(locale, ZM_ETOOSMALL);
        std::memcpy(output + bytes, character, length);
        bytes += length;
    }
    // After at least one character this holds already; the test is for an empty text, which must
    // still have room for its terminator.
    if (bytes + terminator > capacity)
        return zm_fail(locale, ZM_ETOOSMALL);
    zm_write_terminator(locale, output + bytes);
    return bytes;
}
}

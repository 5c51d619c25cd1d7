// Conversion specifications, integer fields and grouping lists, shared by the numeric, monetary
// and time formatters and parsers.
//
// An integer field is measured whole before anything is written, so a field that does not fit
// writes nothing. The field scanner copies at most what a number can be (never a buffer sized
// from the caller's width alone) and steps over a sign of several characters whole.
#include "locale/zm_convspec.h"
#include "locale/zm_ctype.h"
#include "locale/zm_memory.h"
#include "locale/zm_numeric.h"
#include "locale/zm_text.h"

#include <climits>
#include <cstring>

// Counts the separators for a run of digits. With groups of three, 7 digits leave 4 and then 1,
// giving 2 separators; 6 digits leave 3, giving 1, since a group that is exactly full needs none
// in front of it. A size of 0 or less ends the grouping.
int zm_count_separators(const zm_grouping &grouping, int digits)
{
    zm_group_walk walk(grouping);
    int separators = 0;
    for (int left = digits; walk.size() > 0 && left > walk.size(); walk.next()) {
        left -= walk.size();
        separators++;
    }
    return separators;
}

// No standard class is "full_width", so a locale without classes of its own needs no look-up.
zm_columns::zm_columns(zm_locale *locale)
    : locale_(locale),
      full_width_(locale->ctype.class_count > 0 ? zm_ctype(locale, "full_width") : 0)
{
}


// Gives the length of the prefix when the text starts with it, otherwise 0. A null or empty prefix
// also gives 0, so callers can treat the result as "found".
int zm_wide_prefix(const zm_wchar *text, const zm_wchar *prefix)
{
    if (!prefix || !*prefix)
        return 0;
    int i = 0;
    // A shorter text ends the loop by itself, because its final 0 differs from the prefix
    // character.
    for (; prefix[i]; i++)
        if (text[i] != prefix[i])
            return 0;
    return i;
}


// Goes over the text twice, first to check and count it, then to fill an array of the exact size.
// The caller owns the result; on failure it is null and *count is not written.
zm_wchar *zm_widen_text(zm_locale *locale, const char *text, int *count)
{
    int characters = 0;
    for (const char *at = text; !zm_at_terminator(locale, at); characters++) {
        const zm_classed_char c = zm_classify_char(locale, at);
        if (!c.c.ok())
            return zm_fail_as<zm_wchar *>(locale, ZM_EILSEQ, nullptr);
        at += c.c.length;
    }
    zm_wchar *wide = zm_new<zm_wchar>(characters + 1);
    if (!wide)
        return zm_fail_as<zm_wchar *>(locale, ZM_ENOMEM, nullptr);
    // The same bytes passed the check in the first loop, so validity is not tested again.
    for (int i = 0; i < characters; i++) {
        const zm_classed_char c = zm_classify_char(locale, text);
        wide[i] = c.c.value;
        text += c.c.length;
    }
    if (count)
        *count = characters;
    return wide;
}

// Texts of up to 127 characters go in the object's own array, and longer ones are allocated by
// zm_widen_text. After an invalid character the error is stored and text_ is not set.
zm_widened::zm_widened(zm_locale *locale, const char *text)
{
    int count = 0;
    if (zm_is_single_byte(locale)) {
        for (; count < 127 && text[count]; count++)
            small_[count] = static_cast<uint8_t>(text[count]);
        // The loop stops at the terminator or after 127 characters, and this test tells which. A
        // text of exactly 127 fits, with its 0 at index 127.
        if (!text[count]) {
            small_[count] = 0;
            text_ = small_;
            return;
        }
        // The text was too long, so the general loop starts again from its beginning.
        count = 0;
    }
    for (const char *at = text; !zm_at_terminator(locale, at);) {
        // Tested before a character is stored, which keeps index 127 free for the final 0.
        if (count == 127) {
            text_ = zm_widen_text(locale, text);
            return;
        }
        const zm_classed_char c = zm_classify_char(locale, at);
        if (!c.c.ok()) {
            zm_set_error(locale, ZM_EILSEQ);
            return;
        }
        small_[count++] = c.c.value;
        at += c.c.length;
    }
    small_[count] = 0;
    text_ = small_;
}

// For a single-byte code set the step is plain addition and the text is not looked at, so the
// caller must know that it has that many characters. Otherwise an invalid character gives null.
const char *zm_step_characters(zm_locale *locale, const char *text, int characters)
{
    if (zm_is_single_byte(locale))
        return text + characters;
    for (int i = 0; i < characters; i++) {
        const zm_char c = zm_walk_char(locale, text);
        if (!c.ok())
            return nullptr;
        text += c.length;
    }
    return text;
}

namespace
{

// The range is required besides the class, so that subtracting '0' gives 0 to 9 even if the locale
// classes other characters as digits.
bool is_spec_digit(zm_locale *locale, zm_wchar c)
{
    return c >= '0' && c <= '9' && zm_is_class(locale, c, ZM_CLASS_DIGIT);
}

// A run of decimal digits; false when it does not fit an int.
bool read_decimal(zm_locale *locale, const zm_wchar *&at, int &value)
{
    // The number is at most INT_MAX before each step, so 64 bits hold ten times it plus a digit.
    // After an overflow it stays at INT_MAX and the rest of the digits are still consumed:
    // 2147483648 gives INT_MAX and false, with the cursor behind the last digit.
    int64_t number = 0;
    bool fits = true;
    for (; is_spec_digit(locale, *at); at++) {
        number = number * 10 + (*at - '0');
        if (number > INT_MAX) {
            fits = false;
            number = INT_MAX;
        }
    }
    value = static_cast<int>(number);
    return fits;
}

// A * for a width or precision: an int from the arguments, or the mark that none was there.
void star(uint32_t *flags, int *target, va_list *arguments)
{
    // The list is passed by pointer so that the caller's own list moves on. Without arguments the
    // target keeps its value, and the same flag serves for width and precision.
    if ((*flags & ZM_SPEC_ARGUMENTS) && arguments)
        *target = va_arg(*arguments, int);
    else
        *flags |= ZM_SPEC_STAR;
}

// The sign part of a field: the sign's characters, or `blanks` blanks in place of it.
struct sign_part {
    // Not owned: it points to the locale's sign, to MINUS, or is null when there are no characters
    // to write.
    const zm_wchar *text;
    int length;
    int blanks;
};

const zm_wchar MINUS[] = {'-', 0};

// Chooses in order of precedence: a negative number shows its sign whatever the flags, then plus
// beats blank, and with neither flag nothing is put.
sign_part sign_of(zm_locale *locale, int negative, uint32_t flags)
{
    const zm_signs &signs = locale->numeric_signs;
    if (negative) {
        // A locale without a negative sign still shows that the number is negative.
        const zm_wchar *sign = zm_wide_length(signs.negative.wide) > 0 ? signs.negative.wide : MINUS;
        return {sign, zm_wide_length(sign), 0};
    }
    const int positive = zm_wide_length(signs.positive.wide);
    if (flags & ZM_SPEC_PLUS)
        return {signs.positive.wide, positive, 0};
    // As many blanks as the positive sign has characters, so numbers with either flag line up. A
    // locale with an empty positive sign gets none.
    if (flags & ZM_SPEC_BLANK)
        return {nullptr, 0, positive};
    return {nullptr, 0, 0};
}

// Writes backwards: the characters end at `at`, which moves to their start.
void put_backwards(zm_wchar *&at, const zm_wchar *text, int length)
{
    // The position moves first and the copy runs forwards, so the text keeps its reading order
    // although the field is built from its end.
    at -= length;
    for (int i = 0; i < length; i++)
        at[i] = text[i];
}

void zm_put_sign(zm_wchar *&at, const sign_part &sign)
{
    put_backwards(at, sign.text, sign.length);
    for (int i = 0; i < sign.blanks; i++)
        *--at = ' ';
}

} // namespace

// Takes digits as an argument number only if a $ follows. In "5d" the cursor stays on the 5, to be
// read again as the width; in "5$d" it moves to the d.
int zm_parse_arg_number(zm_locale *locale, const zm_wchar **cursor, int *argument_number)
{
    const zm_wchar *at = *cursor;
    int number = 0;
    if (!argument_number || !is_spec_digit(locale, *at))
        return 0;
    const bool fits = read_decimal(locale, at, number);
    // An overflow matters only with the $. Without it the digits are left for the width, which
    // reports its own overflow.
    if (*at == '$') {
        if (!fits)
            return zm_fail(locale, ZM_ESPEC);
        *argument_number = number;
        *cursor = at + 1;
    }
    return 0;
}

void zm_parse_conv_flags(const zm_wchar **cursor, uint32_t *flags)
{
    for (;; ++*cursor) {
        switch (**cursor) {
        // In these cases `continue` goes to the step of the for loop, which moves the cursor past
        // the flag.
        case ' ': *flags |= ZM_SPEC_BLANK; continue;
        case '#': *flags |= ZM_SPEC_ALTERNATE; continue;
        case '\'': *flags |= ZM_SPEC_GROUP; continue;
        case '+': *flags |= ZM_SPEC_PLUS; continue;
        case '-': *flags |= ZM_SPEC_LEFT; continue;
        case '0':
            // A 0 ends the flags: in 0-5d the - is not a flag.
            if (!(*flags & ZM_SPEC_LEFT))
                *flags |= ZM_SPEC_ZERO;
            // The 0 is stepped over even when an earlier - made it ineffective, so "-05" leaves
            // just the 5 for the width.
            ++*cursor;
            return;
        default: return;
        }
    }
}

// Writes only the parts that the specification has, so the caller sets the defaults beforehand. On
// success the cursor stands at the conversion character, which is left for the caller to judge.
int zm_parse_conv_spec(zm_locale *locale, const zm_wchar **cursor, int *justification,
                       zm_wchar *pad, int *width, int *precision, uint32_t *flags,
                       int *argument_number, va_list *arguments)
{
    // Most specifications are a conversion letter alone.
    if (zm_ascii_alpha(static_cast<int>(**cursor < 128 ? **cursor : 0)))
        return 0;
    if (zm_parse_arg_number(locale, cursor, argument_number) < 0)
        return -1;
    // Flags come after the argument number and before the width, since a leading 0 would otherwise
    // be read as a digit of the width.
    zm_parse_conv_flags(cursor, flags);
    const zm_wchar *at = *cursor;
    if (*at == '*') {
        star(flags, width, arguments);
        at++;
    } else if (is_spec_digit(locale, *at) && !read_decimal(locale, at, *width)) {
        *cursor = at;
        // The cursor has been moved behind the digits that did not fit.
        return zm_fail(locale, ZM_ESPEC);
    }
    if (*at == '.') {
        at++;
        // A point may be followed by *, by digits, or directly by the conversion letter, which
        // means precision 0. With anything else the specification fails with the cursor on that
        // character.
        if (*at == '*') {
            star(flags, precision, arguments);
            at++;
        } else if (is_spec_digit(locale, *at)) {
            if (!read_decimal(locale, at, *precision)) {
                *cursor = at;
                return zm_fail(locale, ZM_ESPEC);
            }
        } else if (zm_ascii_alpha(static_cast<int>(*at < 128 ? *at : 0))) {
            *precision = 0;
        } else {
            *cursor = at;
            return zm_fail(locale, ZM_ESPEC);
        }
    }
    *cursor = at;
    if (*flags & ZM_SPEC_LEFT) {
        *justification = -1;
        *pad = ' ';
    }
    // Runs after the test for left, so zero padding wins if the caller passed in both flags.
    if (*flags & ZM_SPEC_ZERO) {
        *justification = 0;
        *pad = '0';
    }
    return 0;
}

// Makes its own zm_columns for the one call, which can cost a class look-up. Code that formats
// several fields can make one and call the form below.
int zm_format_integer(zm_locale *locale, uint32_t value, int negative, int base, int *count,
                      int capacity, zm_wchar **output, int width, int precision, uint32_t flags)
{
    return zm_format_integer(zm_columns(locale), locale, value, negative, base, count, capacity,
                             output, width, precision, flags);
}

// Puts the field at *output and advances *output and *count by its characters; no terminator is
// written. Lengths are kept in two measures, `length` in characters for the space and
// `field_width` in columns for the padding.
int zm_format_integer(const zm_columns &columns, zm_locale *locale, uint32_t value, int negative,
                      int base, int *count, int capacity, zm_wchar **output, int width,
                      int precision, uint32_t flags)
{
    // Ten digits and 26 letters are all there is to write with, hence 36.
    if (base < 2 || base > 36)
        return zm_fail(locale, ZM_ERANGE);
    const char letter = flags & ZM_SPEC_UPPER ? 'A' : 'a';
    // A 32-bit value in base 2 fills all 32. The digits are stored with the lowest first, which
    // suits writing backwards.
    zm_wchar digits[32];
    int digit_count = 0;
    int64_t field_width = 0;
    if (base == 10) {
        // Two digits a division, by a constant divisor.
        static constexpr char PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930"
                                        "31323334353637383940414243444546474849505152535455565758596061"
                                        "6263646566676869707172737475767778798081828384858687888990919293"
                                        "949596979899";
        // 12345 gives 5, 4, then 3, 2, and leaves 1 for the code below, so the array reads 54321.
        while (value >= 100) {
            const uint32_t pair = value % 100;
            value /= 100;
            digits[digit_count++] = static_cast<uint8_t>(PAIRS[2 * pair + 1]);
            digits[digit_count++] = static_cast<uint8_t>(PAIRS[2 * pair]);
        }
        if (value >= 10) {
            digits[digit_count++] = static_cast<uint8_t>(PAIRS[2 * value + 1]);
            digits[digit_count++] = static_cast<uint8_t>(PAIRS[2 * value]);
        } else {
            digits[digit_count++] = '0' + value;
        }
        field_width = columns.of(digits, digit_count);
    } else {
        // The test comes last so that the value 0 still gives one digit.
        do {
            const int digit = static_cast<int>(value % base);
            digits[digit_count] = digit < 10 ? '0' + digit : letter + digit - 10;
            field_width += columns.of(digits[digit_count++]);
            value /= base;
        } while (value > 0);
    }
    const int zero_width = columns.of('0');
    const bool zero_pad = flags & ZM_SPEC_ZERO;
    const zm_wchar pad = zero_pad ? '0' : ' ';
    const bool alternate = flags & ZM_SPEC_ALTERNATE;
    // The octal mark is made by raising the precision by one zero. With one-column digits, 8 is
    // "10", its precision becomes 3 and the field reads 010. The value 0 already starts with a 0,
    // and a larger precision already brings one.
    if (base == 8 && alternate && precision <= field_width && digits[digit_count - 1] != '0')
        precision = static_cast<int>(field_width) + zero_width;

    const zm_wchar *separator = locale->numeric.separators.thousands.wide;
    const int separator_length = zm_wide_length(separator);
    const int separators = (flags & ZM_SPEC_GROUP) && separator_length > 0
                               ? zm_count_separators(locale->numeric.grouping, digit_count)
                               : 0;
    // Precision counts digits alone, and the zeros it adds get no separators.
    const int64_t zeros = precision > digit_count ? precision - digit_count : 0;
    int64_t length = digit_count + zeros + static_cast<int64_t>(separators) * separator_length;
    field_width += zeros * zero_width + static_cast<int64_t>(separators) * columns.of(separator);
    const sign_part sign = sign_of(locale, negative, flags);
    length += sign.length + sign.blanks;
    field_width += columns.of(sign.text) + sign.blanks;
    const bool prefix = base == 16 && alternate;
    const zm_wchar x = flags & ZM_SPEC_UPPER ? 'X' : 'x';
    if (prefix) {
        length += 2;
        field_width += zero_width + columns.of(x);
    }
    int64_t pads = 0;
    // The pads are rounded to the nearest count when the pad is wider than a column: 3 columns to
    // fill with a two-column pad give (3 + 1) / 2 = 2 pads, one column too many. With one-column
    // pads the width is met exactly.
    if (width >= field_width) {
        int pad_width = columns.of(pad);
        // Keeps the division below from a zero or negative divisor.
        pad_width = pad_width > 0 ? pad_width : 1;
        pads = (width + pad_width / 2 - field_width) / pad_width;
    }
    length += pads;
    // *count holds what earlier fields wrote, so the capacity is that of the whole output. Nothing
    // has been written or advanced yet.
    if (*count + length > capacity)
        return zm_fail(locale, ZM_ETOOSMALL);

    // Writing starts at the end and works back, so the parts below appear in reverse: trailing
    // blanks, digits, zeros, prefix, sign, leading blanks.
    zm_wchar *at = *output + length;
    const bool trailing = (flags & ZM_SPEC_LEFT) && !zero_pad;
    if (trailing)
        for (int64_t i = 0; i < pads; i++)
            *--at = ' ';
    if (separators == 0) {
        // Most fields are ungrouped: the digits without a test each.
        for (int i = 0; i < digit_count; i++)
            *--at = digits[i];
    } else {
        zm_group_walk walk(locale->numeric.grouping);
        int in_group = 0;
        int separators_left = separators;
        for (int i = 0; i < digit_count; i++) {
            // Tested before each digit, so a separator goes in only when another digit follows to
            // its left. For 1234567 in threes, 7 6 5, a separator, 4 3 2, a separator and 1 are
            // written, which reads 1,234,567.
            if (separators_left > 0 && in_group == walk.size()) {
                put_backwards(at, separator, separator_length);
                separators_left--;
                in_group = 0;
                walk.next();
            }
            *--at = digits[i];
            in_group++;
        }
    }
    for (int64_t i = 0; i < zeros; i++)
        *--at = '0';
    // Zero padding goes inside the sign and the prefix: -5 in width 5 becomes -0005, and an
    // alternate ff in width 6 becomes 0x00ff.
    if (zero_pad)
        for (int64_t i = 0; i < pads; i++)
            *--at = '0';
    if (prefix) {
        *--at = x;
        *--at = '0';
    }
    // By now the digits and zeros are placed, so the sign stands directly before them and any
    // leading blanks go outside it.
    zm_put_sign(at, sign);
    if (!trailing && !zero_pad)
        for (int64_t i = 0; i < pads; i++)
            *--at = ' ';
    *output += length;
    *count += static_cast<int>(length);
    return 0;
}

namespace
{

// A negative sign at the input: the locale's (whole) or '-'; its length or 0.
int negative_sign_at(zm_locale *locale, const zm_wchar *at)
{
    // The locale's sign is tried first, so one that begins with - but has more characters is taken
    // whole.
    if (const int length = zm_wide_prefix(at, locale->numeric_signs.negative.wide))
        return length;
    return *at == '-' ? 1 : 0;
}

} // namespace

// Reads an integer, without limit when the width is 0 or less, otherwise within that many columns.
// *value is written only on success, but the cursor can move on failure too. *negative is set to 1
// for a sign and never cleared, so the caller sets it to 0 first.
int zm_scan_int_field(zm_locale *locale, uint32_t *value, int *negative, int base,
                      const zm_wchar **cursor, int width, int minimum, int grouping)
{
    const zm_wchar *at = *cursor;
    int counted = 0;
    if (width <= 0) {
        const int sign = negative_sign_at(locale, at);
        if (sign > 0) {
            *negative = 1;
            at += sign;
            counted += sign;
        }
        zm_wchar *end = nullptr;
        const uint32_t number = zm_wcstoul(locale, at, &end, base, grouping);
        // No number follows: the cursor is left behind the sign, if there was one.
        if (end == at) {
            *cursor = at;
            return zm_fail(locale, ZM_ERANGE);
        }
        counted += static_cast<int>(end - at);
        *cursor = end;
        // Too few characters is a plain -1 with no error stored here, unlike a missing number,
        // which stores ZM_ERANGE.
        if (counted < minimum)
            return -1;
        *value = number;
        return 0;
    }

    const zm_columns columns(locale);
    // Leading space uses up the width and counts towards the minimum, as does the sign after it.
    while (width > 0 && *at && zm_is_class(locale, *at, ZM_CLASS_SPACE)) {
        width -= columns.of(*at++);
        counted++;
    }
    if (const int sign = negative_sign_at(locale, at)) {
        *negative = 1;
        width -= columns.of(at, sign);
        at += sign;
        counted += sign;
    }
    // Space and sign have filled the field, so no digit can belong to it.
    if (width <= 0) {
        *cursor = at;
        return -1;
    }
    // No number text is longer than this, whatever the width.
    zm_wchar copy[ZM_NUMBER_TEXT_MAX + 2];
    int copied = 0;
    int copied_width = 0;
    const zm_wchar *separator = grouping ? locale->numeric.separators.thousands.wide : nullptr;
    // Accepts any character of the separator wherever it stands; zm_wcstoul then decides how far
    // the copy really is a number.
    const auto in_separator = [&](zm_wchar c) {
        for (const zm_wchar *s = separator; s && *s; s++)
            if (*s == c)
                return true;
        return false;
    };
    // Stops at the field's width, so width 3 on 12345 copies 123 and leaves 45 in the input. Base
    // 0 admits hexadecimal digits because the base is not known until the number is read.
    while (*at && copied <= ZM_NUMBER_TEXT_MAX && copied_width < width &&
           (zm_digit_value(*at) < (base == 0 ? 16 : base) || in_separator(*at))) {
        copied_width += columns.of(*at);
        copy[copied++] = *at++;
    }
    // At most ZM_NUMBER_TEXT_MAX + 1 characters were copied, so the 0 lands in the last place of
    // the array at worst.
    copy[copied] = 0;
    zm_wchar *end = nullptr;
    const uint32_t number = zm_wcstoul(locale, copy, &end, base, grouping);
    // Characters copied beyond the number stay in the input.
    at -= copied - (end - copy);
    // Measured again over the characters that the number used, because those given back take no
    // part of the width.
    copied_width = columns.of(copy, static_cast<int>(end - copy));
    if (end == copy) {
        *cursor = at;
        return zm_fail(locale, ZM_ERANGE);
    }
    width -= copied_width;
    counted += static_cast<int>(end - copy);
    if (width > 0) {
        // Blanks are stepped over without being counted or taken from the width; other space
        // characters in the loop below do both.
        while (*at && zm_is_class(locale, *at, ZM_CLASS_BLANK))
            at++;
        while (width > 0 && *at && zm_is_class(locale, *at, ZM_CLASS_SPACE)) {
            at++;
            width--;
            counted++;
        }
    }
    *cursor = at;
    // The count includes space and sign, not the digits alone.
    if (counted < minimum)
        return -1;
    *value = number;
    return 0;
}

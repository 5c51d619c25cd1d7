// Wide and multibyte texts to integers and doubles and integers to texts, with the locale's blanks,
// signs, separators, grouping and decimal point.
//
// A reader first collects the run of characters that can belong to the number (sign, base prefix,
// digits of the base, separators followed by a digit, decimal point, exponent) into an ASCII copy
// of at most 255 characters, checking the separators against the grouping list on the way; the
// arithmetic then works on that copy as strtol, strtoul and strtod would, but with 32-bit longs on
// every platform and without the C runtime's locale. Each copied character remembers where it ends
// in the input, so that the end position counts the dropped separators too.
#include "locale/zm_convspec.h"
#include "locale/zm_ctype.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_numeric.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// An ASCII copy of a number text with, for each character, the input position after it.
struct number_copy {
    // Holds no terminating 0, so every reader of the copy has to go by length.
    char text[ZM_NUMBER_TEXT_MAX + 1];
    // after[i] belongs to text[i]. With "1,234" read under grouping, the copy is "1234" and after
    // is 1, 3, 4, 5.
    int after[ZM_NUMBER_TEXT_MAX + 1];
    int length = 0;
    bool too_long = false;

    // A character past the limit is dropped and only too_long records it, so a caller has to test
    // too_long before it trusts the copy.
    void add(char c, int position_after)
    {
        if (length >= ZM_NUMBER_TEXT_MAX) {
            too_long = true;
            return;
        }
        text[length] = c;
        after[length++] = position_after;
    }
};

// Overflow is kept apart from the magnitude because the signed and unsigned readers clamp to
// different limits. The sign is not applied here either: "-5" gives magnitude 5 with negative set.
struct parsed_integer {
    uint32_t magnitude;
    bool negative;
    bool overflow;
    int consumed; // 0: nothing converted
};

// strtol's reading of an ASCII text, with a 32-bit magnitude.
parsed_integer parse_integer(const char *text, int length, int base)
{
    int at = 0;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // The prefix counts only when a hexadecimal digit follows it. "0x" alone is therefore the
    // digit 0, and reading stops at the x with one character consumed. The | 0x20 accepts X as
    // well.
    const bool hex_prefix = at + 2 < length && text[at] == '0' && (text[at + 1] | 0x20) == 'x' &&
                            zm_digit_value(static_cast<uint8_t>(text[at + 2])) < 16;
    // With base 0, "0x1F" is read in base 16 as 31, "017" in base 8 as 15, and "08" stops after
    // the 0 because 8 is no octal digit.
    if (base == 0)
        base = hex_prefix ? 16 : at < length && text[at] == '0' ? 8 : 10;
    if (base < 2 || base > 36)
        return {0, false, false, 0};
    if (base == 16 && hex_prefix)
        at += 2;
    // Marks where the digits begin, so that a lone sign is reported as nothing converted instead
    // of as zero.
    const int first = at;
    uint64_t value = 0;
    bool overflow = false;
    for (; at < length; at++) {
        const int digit = zm_digit_value(static_cast<uint8_t>(text[at]));
        if (digit >= base)
            break;
        value = value * base + digit;
        // Clamping after each digit keeps the 64-bit product from wrapping, however many digits
        // come. The loop goes on after an overflow so that the end position passes all the digits
        // of the number.
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
    }
    if (at == first)
        return {0, false, false, 0};
    return {static_cast<uint32_t>(value), negative, overflow, at};
}

int wide_prefix_length(const zm_wchar *text, const zm_text_pair &pair)
{
    return zm_wide_prefix(text, pair.wide);
}

// The base that a run starting at `text` is read in, for deciding what belongs to it.
int effective_base(const zm_wchar *text, int base)
{
    // Each test reads one character further only if the one before matched, so a short text is not
    // read past its terminator. The rule is the one parse_integer applies to the copy, and the two
    // have to agree on what base 0 means.
    const bool hex_prefix = text[0] == '0' && (text[1] | 0x20) == 'x' && zm_digit_value(text[2]) < 16;
    if (base == 0)
        return hex_prefix ? 16 : text[0] == '0' ? 8 : 10;
    return base;
}

// Where separators stand in a run of digits, and whether they stand where the grouping puts them.
// Digits and separators are collected forwards, then checked from the units digit backwards.
class grouped_run
{
public:
    // Collects digits (value below `base`) and separators that a digit follows, from `at`.
    // Without a separator text, digits alone.
    int collect(const zm_wchar *input, int at, int base, const zm_wchar *separator)
    {
        // Measured once, as the separator may be several characters long; the whole text becomes
        // one item.
        const int separator_length = zm_wide_length(separator);
        // The bound equals the size of items_. Collecting beyond the allowed length, instead of
        // stopping at it, is what lets too_long tell a run that just fits from one that does not.
        while (count_ <= ZM_NUMBER_TEXT_MAX + 1) {
            if (zm_digit_value(input[at]) < base) {
                items_[count_++] = {input[at], at + 1, 0};
                at++;
                continue;
            }
            // A separator needs a digit on both sides, so "1,234," ends after the 4, and the last
            // comma is left to the caller's text.
            if (separator_length > 0 && count_ > 0 && zm_wide_prefix(input + at, separator) &&
                zm_digit_value(input[at + separator_length]) < base) {
                items_[count_++] = {0, at + separator_length, separator_length};
                at += separator_length;
                continue;
            }
            break;
        }
        return at;
    }

    // Separators are items too, so they count towards the limit along with the digits.
    bool too_long() const { return count_ > ZM_NUMBER_TEXT_MAX; }

    // Every separator where a group ends, and one wherever a group ends before more digits.
    bool separators_in_place(const zm_grouping &grouping) const
    {
        // Groups are sized from the units digit, and how many digits the leading group has is
        // known only at the end, hence the walk backwards.
        zm_group_walk walk(grouping);
        int in_group = 0;
        for (int i = count_ - 1; i >= 0; i--) {
            // A group size of 0 means no further grouping, so the remaining digits may be any
            // number but no separator may stand among them. With groups of three, "1,234,567"
            // passes, "12,34" fails at the comma after two digits, and "1234" fails at the 1,
            // where a separator was due.
            const bool complete = walk.size() > 0 && in_group == walk.size();
            if (items_[i].separator_length > 0) {
                if (!complete)
                    return false;
                in_group = 0;
                walk.next();
            } else {
                if (complete)
                    return false;
                in_group++;
            }
        }
        return true;
    }

    // Drops the separators but keeps each digit's own input position, which is how the end
    // position comes to include them.
    void copy_digits(number_copy &copy) const
    {
        for (int i = 0; i < count_; i++)
            if (items_[i].separator_length == 0)
                copy.add(static_cast<char>(items_[i].character), items_[i].after);
    }

    int count() const { return count_; }

private:
    struct item {
        zm_wchar character;
        int after;
        int separator_length; // 0 for a digit
    };
    // Two slots more than the limit, matching the bound in collect.
    item items_[ZM_NUMBER_TEXT_MAX + 2];
    int count_ = 0;
};

int skip_spaces(zm_locale *locale, const zm_wchar *text)
{
    int at = 0;
    while (text[at] && zm_is_class(locale, text[at], ZM_CLASS_SPACE))
        at++;
    return at;
}

struct integer_result {
    uint32_t value;
    bool failed; // grouping violated or too long: the caller returns 2147483647
};

// What zm_wcstol and zm_wcstoul share; `is_signed` takes the locale's signs first.
integer_result read_integer(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int base,
                            int grouping, bool is_signed)
{
    // Set before anything can fail, so that every early return below reports that no input was
    // taken.
    if (end)
        *end = const_cast<zm_wchar *>(text);
    if (!text)
        return {0, false};
    number_copy copy;
    int at = skip_spaces(locale, text);
    int sign_length = 0;
    bool negative = false;
    if (is_signed) {
        // The locale's negative sign is tried first, then its positive one, and the ASCII signs
        // only when neither matches.
        if ((sign_length = wide_prefix_length(text + at, locale->numeric_signs.negative)) > 0)
            negative = true;
        else if ((sign_length = wide_prefix_length(text + at, locale->numeric_signs.positive)) == 0 &&
                 (text[at] == '-' || text[at] == '+')) {
            negative = text[at] == '-';
            sign_length = 1;
        }
        at += sign_length;
        // A locale sign of any length becomes one '-', whose position is the end of the whole
        // sign. A positive sign is skipped without a copy, since parse_integer needs none.
        if (negative)
            copy.add('-', at);
    } else if (text[at] == '-' || text[at] == '+') {
        // The unsigned reader knows only the ASCII signs and passes them on for parse_integer to
        // interpret.
        copy.add(static_cast<char>(text[at]), at + 1);
        at++;
    }
    const int run_base = effective_base(text + at, base);
    // The prefix goes in before the run, because x is not a digit and would end it. With base 16
    // and "0xZ" the copy is "0x", from which parse_integer takes just the 0, and the end position
    // falls before the x.
    if ((base == 0 || base == 16) && run_base == 16 && text[at] == '0' && (text[at + 1] | 0x20) == 'x') {
        copy.add('0', at + 1);
        copy.add('x', at + 2);
        at += 2;
    }
    grouped_run run;
    const zm_wchar *separator = grouping ? locale->numeric.separators.thousands.wide : nullptr;
    // A base outside 2 to 36 becomes 0 here, and no digit value lies below 0, so the run stays
    // empty and parse_integer then reports nothing converted.
    run.collect(text, at, run_base >= 2 && run_base <= 36 ? run_base : 0, separator);
    // The length has to be tested first: a run that was cut off has lost its true units digit,
    // from which the grouping is checked.
    if (run.too_long() || (grouping && !run.separators_in_place(locale->numeric.grouping))) {
        zm_set_error(locale, ZM_EINVAL);
        return {INT32_MAX, true};
    }
    run.copy_digits(copy);
    // The run can fit by itself and still overflow the copy once a sign or a base prefix stands
    // before it.
    if (copy.too_long) {
        zm_set_error(locale, ZM_EINVAL);
        return {INT32_MAX, true};
    }
    // Gets the caller's base, not run_base, because the copy still carries the prefix from which
    // base 0 is decided.
    const parsed_integer parsed = parse_integer(copy.text, copy.length, base);
    if (parsed.consumed == 0)
        return {0, false};
    // Looks up the last character used, not the last one copied. For " 1,234x" with grouping, four
    // characters are consumed and the 4 ends at position 6, so the end is at the x.
    if (end)
        *end = const_cast<zm_wchar *>(text + copy.after[parsed.consumed - 1]);
    if (is_signed) {
        if (parsed.negative)
            return {parsed.overflow || parsed.magnitude > 0x80000000u ? 0x80000000u
                                                                      : 0u - parsed.magnitude,
                    false};
        if (parsed.overflow || parsed.magnitude > INT32_MAX) {
            errno = ERANGE;
            return {INT32_MAX, false};
        }
        return {parsed.magnitude, false};
    }
    if (parsed.overflow) {
        errno = ERANGE;
        return {UINT32_MAX, false};
    }
    // A negative number wraps modulo 2 to the 32nd, as with strtoul: "-1" gives 4294967295.
    return {parsed.negative ? 0u - parsed.magnitude : parsed.magnitude, false};
}

// Widens as much of a multibyte text as a number and the blanks before it can take.
constexpr int WIDE_PREFIX_MAX = 1024;

// The output needs room for WIDE_PREFIX_MAX characters and is terminated in both branches. A
// longer text is cut, and a character that does not decode ends it, so a number before that
// character is still read.
int widen_prefix(zm_locale *locale, const char *text, zm_wchar *output)
{
    int count = 0;
    if (zm_is_single_byte(locale)) {
        // The cast to an unsigned byte keeps values above 127 from turning into negative or huge
        // wide characters.
        for (; count < WIDE_PREFIX_MAX - 1 && text[count]; count++)
            output[count] = static_cast<uint8_t>(text[count]);
        output[count] = 0;
        return count;
    }
    while (count < WIDE_PREFIX_MAX - 1 && !zm_at_terminator(locale, text)) {
        const zm_classed_char c = zm_classify_char(locale, text);
        if (!c.c.ok())
            break;
        output[count++] = c.c.value;
        text += c.c.length;
    }
    output[count] = 0;
    return count;
}

// Runs a wide reader on a widened copy and carries its end position back. A null or empty text
// gives the value `empty` with an error set, and so differs from a text without a number, which
// gives the reader's own zero.
template <typename Result, typename Wide>
Result multibyte_number(zm_locale *locale, const char *text, char **end, Result empty, Wide wide)
{
    if (end)
        *end = const_cast<char *>(text);
    if (!text || zm_at_terminator(locale, text))
        return zm_fail_as(locale, ZM_EEMPTYINPUT, empty);
    zm_wchar buffer[WIDE_PREFIX_MAX];
    if (widen_prefix(locale, text, buffer) == 0)
        return empty;
    zm_wchar *wide_end = nullptr;
    const Result result = wide(buffer, &wide_end);
    // wide_end points into the local buffer, so only its distance from the start is of use. It
    // counts characters, not bytes: if one of three characters takes two bytes, the end moves four
    // bytes.
    if (end && wide_end) {
        const char *stepped =
            zm_step_characters(locale, text, static_cast<int>(wide_end - buffer));
        *end = const_cast<char *>(stepped ? stepped : text);
    }
    return result;
}

// Digits of the magnitude, most significant first; a '-' before them when negative.
int integer_text(char *text, uint32_t magnitude, bool negative, int base)
{
    // Base 2 is the longest case, with 32 digits for a 32-bit magnitude.
    char digits[33];
    int count = 0;
    // The body runs at least once, so that zero gives "0" and not an empty text.
    do {
        const int digit = static_cast<int>(magnitude % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= base;
    } while (magnitude > 0);
    int length = 0;
    if (negative)
        text[length++] = '-';
    while (count > 0)
        text[length++] = digits[--count];
    return length;
}

// Works out the full length before writing, then fills the output from its end. Returns the length
// without the terminator. An unsupported base gives an empty text and length 0; a text that does
// not fit gives an empty text and an error, never a part of the number.
int write_integer(zm_locale *locale, zm_wchar *output, int capacity, uint32_t magnitude,
                  bool negative, int base, int grouping)
{
    if (base < 2 || base > 36) {
        if (output && capacity > 0)
            output[0] = 0;
        return 0;
    }
    char text[34];
    const int length = integer_text(text, magnitude, negative, base);
    const int sign = negative ? 1 : 0;
    const zm_wchar *separator = locale->numeric.separators.thousands.wide;
    const int separator_length = grouping ? zm_wide_length(separator) : 0;
    // The sign is not a digit and must not count towards a group. For -1234567 in groups of three,
    // 7 digits need 2 separators, so a one-character separator makes the total 10 and the capacity
    // needed 11.
    const int separators =
        separator_length > 0 ? zm_count_separators(locale->numeric.grouping, length - sign) : 0;
    const int64_t total = length + static_cast<int64_t>(separators) * separator_length;
    if (!output || total + 1 > capacity) {
        if (output && capacity > 0)
            output[0] = 0;
        return zm_fail(locale, ZM_ETOOSMALL);
    }
    // From the units digit, so that the groups are counted where they begin.
    zm_wchar *put = output + total;
    *put = 0;
    // This walk has to place exactly as many separators as were counted above, or the text would
    // not begin at output[0].
    zm_group_walk walk(locale->numeric.grouping);
    int in_group = 0;
    for (int i = length - 1; i >= sign; i--) {
        // Tested before a digit is written, so a separator appears only when another digit follows
        // to its left: 123 gets none, 1234 gets one.
        if (separators > 0 && walk.size() > 0 && in_group == walk.size()) {
            put -= separator_length;
            std::memcpy(put, separator, separator_length * sizeof(zm_wchar));
            in_group = 0;
            walk.next();
        }
        *--put = static_cast<uint8_t>(text[i]);
        in_group++;
    }
    if (sign)
        *--put = '-';
    return static_cast<int>(total);
}

int narrow_integer(zm_locale *locale, char *output, int capacity, uint32_t magnitude,
                   bool negative, int base, int grouping)
{
    constexpr int WIDE_MAX = 4096;
    zm_wchar wide[WIDE_MAX];
    // The capacity in bytes also serves as the limit in characters. A character takes at least one
    // byte, so a text with too many characters could not fit as bytes either.
    const int written = write_integer(locale, wide, capacity < WIDE_MAX ? capacity : WIDE_MAX,
                                      magnitude, negative, base, grouping);
    if (written < 0) {
        // The terminator may take more than one byte in some code sets, so it is written only
        // where zm_min_length fits.
        if (output && capacity >= zm_min_length(locale))
            zm_write_terminator(locale, output);
        return -1;
    }
    const int bytes = _zm_get_mbstring(locale, output, wide, capacity);
    if (bytes < 0 && output && capacity >= zm_min_length(locale))
        zm_write_terminator(locale, output);
    return bytes;
}

// strtod of the copy, with the C runtime's locale left out of it.
bool convert_double(const number_copy &copy, double &value)
{
    const char *first = copy.text;
    const char *last = copy.text + copy.length;
    // The sign is taken off and put back at the end, so that it also applies to a zero or an
    // infinite result.
    const bool negative = first < last && *first == '-';
    if (negative)
        first++;
    // std::from_chars reads '.' as the decimal point in every locale, which is why the copy holds
    // '.' and not the locale's own text.
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc::invalid_argument || result.ptr == first)
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small: which one, from the exponent and the leading digits.
        const char *mark = std::find_if(first, last, [](char c) { return (c | 0x20) == 'e'; });
        long exponent = 0;
        // std::from_chars does not accept a leading '+' for an integer, so it is stepped over.
        if (mark != last)
            std::from_chars(mark + 1 + (mark[1] == '+'), last, exponent);
        // Adds the number of digits before the point to the exponent to estimate the size. "1e400"
        // gives 401 and so HUGE_VAL, "1e-400" gives -399 and so 0.
        const char *point = std::find(first, mark, '.');
        exponent += static_cast<long>(point - first);
        errno = ERANGE;
        value = exponent > 0 ? HUGE_VAL : 0.0;
    }
    if (negative)
        value = -value;
    return true;
}

} // namespace

int32_t ZM_API zm_wcstol(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int base,
                         int grouping)
{
    // The reader returns the bits of the signed result, so 0x80000000 becomes -2147483648 here.
    return static_cast<int32_t>(read_integer(locale, text, end, base, grouping, true).value);
}

uint32_t ZM_API zm_wcstoul(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int base,
                           int grouping)
{
    return read_integer(locale, text, end, base, grouping, false).value;
}

int32_t ZM_API zm_mbstol(zm_locale *locale, const char *text, char **end, int base, int grouping)
{
    return multibyte_number<int32_t>(locale, text, end, INT32_MAX, [&](zm_wchar *wide, zm_wchar **e) {
        return zm_wcstol(locale, wide, e, base, grouping);
    });
}

uint32_t ZM_API zm_mbstoul(zm_locale *locale, const char *text, char **end, int base,
                           int grouping)
{
    return multibyte_number<uint32_t>(locale, text, end, UINT32_MAX,
                                      [&](zm_wchar *wide, zm_wchar **e) {
                                          return zm_wcstoul(locale, wide, e, base, grouping);
                                      });
}

int ZM_API zm_ltowcs(zm_locale *locale, zm_wchar *output, int capacity, int32_t value, int base,
                     int grouping)
{
    // Negating as unsigned gives the lowest value its magnitude of 2147483648, which an int32_t
    // could not hold.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
    return write_integer(locale, output, capacity, magnitude, value < 0, base, grouping);
}

int ZM_API zm_ultowcs(zm_locale *locale, zm_wchar *output, int capacity, uint32_t value, int base,
                      int grouping)
{
    return write_integer(locale, output, capacity, value, false, base, grouping);
}

int ZM_API zm_ltombs(zm_locale *locale, char *output, int capacity, int32_t value, int base,
                     int grouping)
{
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
    return narrow_integer(locale, output, capacity, magnitude, value < 0, base, grouping);
}

int ZM_API zm_ultombs(zm_locale *locale, char *output, int capacity, uint32_t value, int base,
                      int grouping)
{
    return narrow_integer(locale, output, capacity, value, false, base, grouping);
}

// Kind 1 takes the signs, separators and grouping of the monetary category, any other kind those
// of the numeric one. The end moves only on success; after a failure or a text without a number it
// stays at the start.
double ZM_API zm_wcstod_num_mon(zm_locale *locale, const zm_wchar *text, zm_wchar **end,
                                int grouping, int kind)
{
    if (end)
        *end = const_cast<zm_wchar *>(text);
    if (!text)
        return 0.0;
    const bool money = kind == 1;
    const zm_signs &signs = money ? locale->monetary.signs : locale->numeric_signs;
    const zm_separators &separators =
        money ? locale->monetary.separators : locale->numeric.separators;
    const zm_grouping &groups = money ? locale->monetary.grouping : locale->numeric.grouping;

    number_copy copy;
    int at = skip_spaces(locale, text);
    int sign_length = wide_prefix_length(text + at, signs.negative);
    bool negative = sign_length > 0;
    if (!negative && (sign_length = wide_prefix_length(text + at, signs.positive)) == 0 &&
        (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        sign_length = 1;
    }
    at += sign_length;
    if (negative)
        copy.add('-', at);

    grouped_run run;
    at = run.collect(text, at, 10, grouping ? separators.thousands.wide : nullptr);
    if (run.too_long())
        return zm_fail_as(locale, ZM_EINVAL, 0.0);
    if (grouping && !run.separators_in_place(groups))
        return zm_fail_as(locale, ZM_EINVAL, 0.0);
    // Without grouping, a digit is required before the decimal point. With grouping an empty run
    // passes, and the digits after the point can make the number.
    if (!grouping && run.count() == 0)
        return 0.0;
    run.copy_digits(copy);

    // The exponent's sign as the numeric formatter writes it too: the locale's sign right-aligned
    // in a field as wide as the longer sign, so blanks where the positive sign is shorter.
    const int sign_field = std::max(zm_wide_length(signs.negative.wide),
                                    zm_wide_length(signs.positive.wide));
    const auto take_exponent = [&] {
        const zm_wchar mark = text[at];
        if (mark != 'e' && mark != 'E')
            return;
        int after = at + 1;
        // No more blanks are skipped than the formatter could have written, so a wider gap leaves
        // the e outside the number.
        while (after - at - 1 < sign_field && text[after] == ' ')
            after++;
        // Blanks in the sign field stand for a positive sign. With "-" as the negative and nothing
        // as the positive sign, "1e 05" is copied as "1e+05" and gives 100000.
        char sign = after > at + 1 ? '+' : 0;
        if (int length = wide_prefix_length(text + after, signs.negative)) {
            sign = '-';
            after += length;
        } else if ((length = wide_prefix_length(text + after, signs.positive)) > 0) {
            sign = '+';
            after += length;
        } else if (text[after] == '+' || text[after] == '-') {
            sign = static_cast<char>(text[after++]);
        }
        // Nothing has been copied and `at` has not moved yet, so "12e" or "12e+" is read as 12
        // with the end before the e.
        if (!zm_ascii_digit_wide(text[after]))
            return;
        copy.add('e', at + 1);
        if (sign)
            copy.add(sign, after);
        for (at = after; zm_ascii_digit_wide(text[at]); at++)
            copy.add(static_cast<char>(text[at]), at + 1);
    };
    // The point belongs to the number even when no digit follows it, so "12." ends after the
    // point.
    if (const int point = wide_prefix_length(text + at, separators.decimal_point)) {
        at += point;
        copy.add('.', at);
        for (; zm_ascii_digit_wide(text[at]); at++)
            copy.add(static_cast<char>(text[at]), at + 1);
    }
    take_exponent();
    // Tested only now because the point, the fraction and the exponent are all added after the run
    // was checked.
    if (copy.too_long)
        return zm_fail_as(locale, ZM_EINVAL, 0.0);
    double value = 0.0;
    if (!convert_double(copy, value))
        return 0.0;
    // `at` can be used directly, without the copied positions, because only complete parts were
    // collected: the exponent is taken with its digits or not at all.
    if (end)
        *end = const_cast<zm_wchar *>(text + at);
    return value;
}

double ZM_API zm_wcstod(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int grouping)
{
    return zm_wcstod_num_mon(locale, text, end, grouping, 0);
}

double ZM_API zm_mbstod(zm_locale *locale, const char *text, char **end, int grouping)
{
    return multibyte_number<double>(locale, text, end, 2147483647.0,
                                    [&](zm_wchar *wide, zm_wchar **e) {
                                        return zm_wcstod(locale, wide, e, grouping);
                                    });
}

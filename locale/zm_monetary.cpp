// Money amounts formatted and parsed by the locale's LC_MONETARY data.
//
// Both directions place the value, the currency symbol, the sign string, a space and parentheses by
// one table of layouts. An amount is rounded once, from its binary value to the right precision,
// half away from zero; its text is sized from the value, so any amount is written whole or refused.
#include "locale/zm_convspec.h"
#include "locale/zm_ctype.h"
#include "locale/zm_memory.h"
#include "locale/zm_numeric.h"
#include "locale/zm_numfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

// Formats doubles as money text and reads such text back, driven by format strings with %i and %n
// fields. Both directions turn the locale's settings into a short list of items and walk it: the
// formatter writes each item, the parser matches each against the input. Formatting parses a
// specification, rounds the magnitude to text, composes the field in the output and pads it last.
// Parsing tries the positive and the negative layout on the same input and picks between them. The
// multibyte entry points convert and share the wide code.
enum : int { END, OPEN, SYMBOL, VALUE, SIGN, SPACE, CLOSE };

// The longest row has 5 items, so at least two END entries close each layout. Code that looks at
// items[i + 1] relies on this.
constexpr int LAYOUT_SIZE = 7;
using layout = int[LAYOUT_SIZE];

// The key is the sign position times ten plus the space setting; each row holds one item order for
// a symbol before the value and one for a symbol after it.
struct layout_row {
    int key;
    int precedes[LAYOUT_SIZE]; // cs_precedes 1
    int follows[LAYOUT_SIZE];  // cs_precedes 0
};

// Items left out of a row are zero, which is END, so END must stay the first enumerator. Rows with
// keys below 10 use parentheses and have no SIGN item.
constexpr layout_row LAYOUTS[] = {
    {0, {OPEN, SYMBOL, VALUE, CLOSE}, {OPEN, VALUE, SYMBOL, CLOSE}},
    {1, {OPEN, SYMBOL, SPACE, VALUE, CLOSE}, {OPEN, VALUE, SPACE, SYMBOL, CLOSE}},
    {2, {OPEN, SYMBOL, VALUE, CLOSE}, {OPEN, VALUE, SYMBOL, CLOSE}},
    {10, {SIGN, SYMBOL, VALUE}, {SIGN, VALUE, SYMBOL}},
    {11, {SIGN, SYMBOL, SPACE, VALUE}, {SIGN, VALUE, SPACE, SYMBOL}},
    {12, {SIGN, SPACE, SYMBOL, VALUE}, {SIGN, VALUE, SYMBOL}},
    {20, {SYMBOL, VALUE, SIGN}, {VALUE, SYMBOL, SIGN}},
    {21, {SYMBOL, SPACE, VALUE, SIGN}, {VALUE, SPACE, SYMBOL, SIGN}},
    {22, {SYMBOL, VALUE, SIGN}, {VALUE, SYMBOL, SPACE, SIGN}},
    {30, {SIGN, SYMBOL, VALUE}, {VALUE, SIGN, SYMBOL}},
    {31, {SIGN, SYMBOL, SPACE, VALUE}, {VALUE, SPACE, SIGN, SYMBOL}},
    {32, {SIGN, SPACE, SYMBOL, VALUE}, {VALUE, SIGN, SPACE, SYMBOL}},
    {40, {SYMBOL, SIGN, VALUE}, {VALUE, SYMBOL, SIGN}},
    {41, {SYMBOL, SIGN, SPACE, VALUE}, {VALUE, SPACE, SYMBOL, SIGN}},
    {42, {SYMBOL, SPACE, SIGN, VALUE}, {VALUE, SYMBOL, SPACE, SIGN}},
};

} // namespace

// The layout of an amount; -1, with an empty layout, for settings outside the table.
int zm_place_monetary_sign(int *items, int cs_precedes, int sign_posn, int sep_by_space)
{
    // Stored before any check, because the callers here ignore the result and recognise unusable
    // settings by the empty layout.
    items[0] = END;
    // The space setting must be bounded before the key is built, or keys would collide: position 1
    // with space 10 would give 20, the key of position 2 with space 0. A bad sign position needs
    // no test, since it matches no row.
    if ((cs_precedes != 0 && cs_precedes != 1) || sep_by_space < 0 || sep_by_space > 2)
        return -1;
    const int key = sign_posn * 10 + sep_by_space;
    for (const layout_row &row : LAYOUTS) {
        if (row.key == key) {
            // Copies the full array whatever the row's length, so items must have room for
            // LAYOUT_SIZE ints.
            std::memcpy(items, cs_precedes ? row.precedes : row.follows, sizeof(layout));
            return 0;
        }
    }
    return -1;
}

namespace
{

const zm_wchar EMPTY[] = {0};

// Lets the rest of the code measure, write and match a text that the locale does not have as one
// of length 0, without null tests.
const zm_wchar *wide_or_empty(const zm_text_pair &pair)
{
    return pair.wide ? pair.wide : EMPTY;
}

// Whether rounding the magnitude to `digits` decimals meets an exact half: its binary value has
// exactly digits + 1 decimals (the last one a 5).
bool exact_half(double magnitude, int digits)
{
    // Zero has no set bit, so the loop below that strips trailing zero bits would never end.
    if (magnitude == 0)
        return false;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    // frexp gives a fraction from 0.5 up to 1, and a double has 53 significant bits, so scaling by
    // 2 to the 53rd yields a whole number and loses nothing.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int power = exponent - 53;
    while (!(mantissa & 1)) {
        mantissa >>= 1;
        power++;
    }
    // The magnitude is now an odd number times a power of two, and an odd number over 2 to the k
    // has exactly k decimals, the last a 5. For 0.125 the power is -3, so it is a half when
    // rounding to 2 digits, but not to 1 or 3.
    return power < 0 && -power == digits + 1;
}

// Adds one to the last digit of the text, carrying over any '.'. The new length.
int increment_digits(char *text, int length)
{
    for (int i = length - 1; i >= 0; i--) {
        if (text[i] == '.')
            continue;
        if (text[i] != '9') {
            text[i]++;
            return length;
        }
        // A 9 turns into 0 and the carry moves on to the left.
        text[i] = '0';
    }
    // Every digit was a 9, so the text grows by one character, as "99" becomes "100"; the buffer
    // must have that spare room.
    std::memmove(text + 1, text, length);
    text[0] = '1';
    return length + 1;
}

// The magnitude rounded to `digits` decimals, half away from zero, in a buffer that fits it.
int zm_round_fraction(char *text, size_t size, double magnitude, int digits)
{
    // to_chars rounds correctly except that it settles an exact tie towards the even digit, where
    // 0.125 would give 0.12. Only ties need the path below.
    if (!exact_half(magnitude, digits))
        return static_cast<int>(
            std::to_chars(text, text + size, magnitude, std::chars_format::fixed, digits).ptr -
            text);
    // One more decimal writes a tie exactly, with no rounding. 0.125 to 2 digits gives "0.125", is
    // cut to "0.12" and raised to "0.13"; 2.5 to 0 digits gives "2.5", then "2", then "3".
    int length = static_cast<int>(
        std::to_chars(text, text + size, magnitude, std::chars_format::fixed, digits + 1).ptr -
        text);
    length -= digits == 0 ? 2 : 1; // the 5, and a point that no decimal follows
    return increment_digits(text, length);
}

// The defaults are those of a specification with no flags, and a right precision of -1 asks for
// the locale's digits. The two sign positions have no default: they must be set before
// parse_mon_spec, which reads them for '+'.
struct mon_spec {
    zm_wchar fill = ' ';
    bool plus = false;
    bool symbol = true;
    bool grouping = true;
    bool left = false;
    int width = 0;
    int left_precision = 0;
    int right_precision = -1;
    int p_sign_posn;
    int n_sign_posn;
    zm_wchar conversion = 0;
};

// The specification after a %. 0, or -1 with ZM_EMONCONV or ZM_ESPEC; the cursor stays at the
// terminator when the format ends inside it.
int parse_mon_spec(zm_locale *locale, const zm_wchar *&at, mon_spec &spec)
{
    // Flags come in any order and may repeat; the first other character, the terminator included,
    // ends the loop.
    for (;; at++) {
        if (*at == '!')
            spec.symbol = false;
        else if (*at == '(')
            spec.n_sign_posn = 0;
        else if (*at == '+') {
            // Parentheses leave no place for a sign, so position 0 becomes 1. The later flag wins:
            // "(+" shows the negative sign, "+(" goes back to parentheses.
            spec.plus = true;
            spec.p_sign_posn = spec.p_sign_posn == 0 ? 1 : spec.p_sign_posn;
            spec.n_sign_posn = spec.n_sign_posn == 0 ? 1 : spec.n_sign_posn;
        } else if (*at == '-')
            spec.left = true;
        else if (*at == '^')
            spec.grouping = false;
        else if (*at == '=') {
            // The next character is the fill even if it is itself a flag. Testing for the end
            // first keeps the cursor from passing the terminator.
            if (!at[1])
                return zm_fail(locale, ZM_EMONCONV);
            spec.fill = *++at;
        } else
            break;
    }
    // Reads digits and leaves the cursor behind them. The limit is checked after every digit, so
    // the 64-bit sum cannot overflow. No digits give 0, so a lone '.' means no decimals and a lone
    // '#' acts as if it were absent.
    const auto number = [&](int &value) {
        int64_t n = 0;
        for (; zm_ascii_digit_wide(*at); at++)
            if ((n = n * 10 + (*at - '0')) > INT32_MAX)
                return false;
        value = static_cast<int>(n);
        return true;
    };
    if (!number(spec.width))
        return zm_fail(locale, ZM_ESPEC);
    if (*at == '#') {
        at++;
        if (!number(spec.left_precision))
            return zm_fail(locale, ZM_ESPEC);
    }
    if (*at == '.') {
        at++;
        if (!number(spec.right_precision))
            return zm_fail(locale, ZM_ESPEC);
    }
    if (*at != 'i' && *at != 'n')
        return zm_fail(locale, ZM_EMONCONV);
    // The cursor passes the conversion letter only on success.
    spec.conversion = *at++;
    return 0;
}

// The display width of a layout's items on one side of the value.
int side_width(const int *items, bool before, const zm_columns &columns, const zm_wchar *symbol,
               const zm_wchar *sign, bool value_starts_blank)
{
    int width = 0;
    bool seen_value = false;
    for (int i = 0; items[i] != END; i++) {
        const int item = items[i];
        if (item == VALUE) {
            seen_value = true;
            continue;
        }
        // Skips items on the other side: those after the value when measuring before it, and those
        // before it otherwise.
        if (seen_value == before)
            continue;
        if (item == OPEN || item == CLOSE)
            width++;
        else if (item == SYMBOL)
            width += columns.of(symbol);
        else if (item == SIGN)
            width += columns.of(sign);
        else if (item == SPACE && !(items[i + 1] == VALUE && value_starts_blank))
            width++;
    }
    return width;
}

int zm_format_monetary(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                       va_list *arguments)
{
    zm_number_output out(locale, output, capacity);
    // Terminates the output on success and failure alike, so a failed call leaves the text
    // completed before the failing part.
    const auto finish = [&](int result) {
        output[out.count] = 0;
        return result < 0 ? -1 : out.count;
    };
    const zm_monetary_data &money = locale->monetary;
    const auto &settings = locale->monetary_format;
    for (const zm_wchar *at = format; *at;) {
        if (*at != '%' || at[1] == '%') {
            if (!out.put(*at))
                return finish(zm_fail(locale, ZM_ETOOSMALL));
            at += *at == '%' ? 2 : 1;
            continue;
        }
        at++;
        // One specification takes exactly one double from the arguments, and takes it only after
        // it has parsed.
        mon_spec spec;
        spec.p_sign_posn = settings.p_sign_posn;
        spec.n_sign_posn = settings.n_sign_posn;
        if (parse_mon_spec(locale, at, spec) < 0)
            return finish(-1);
        const bool international = spec.conversion == 'i';
        int digits = spec.right_precision;
        // Without an explicit precision the locale decides, and a negative or INT32_MAX setting
        // counts as unset and becomes 2.
        if (digits < 0) {
            digits = international ? settings.int_frac_digits : settings.frac_digits;
            if (digits < 0 || digits == INT32_MAX)
                digits = 2;
        }
        const double value = va_arg(*arguments, double);
        // The size estimate and the tie test below work only on finite values.
        if (!std::isfinite(value))
            return finish(zm_fail(locale, ZM_ERANGE));
        // Decided before rounding, so -0.001 printed as 0.00 still uses the negative layout, while
        // -0.0 is not below zero and uses the positive one.
        const bool negative = value < 0;
        const double magnitude = std::fabs(value);

        // The digits, sized from the value.
        const int integer_bound = magnitude >= 1 ? std::ilogb(magnitude) * 302 / 1000 + 2 : 1;
        // The factor 0.302 lies just above log10(2), so the integer bound is never too small: 1000
        // has a binary exponent of 9, and 9 * 302 / 1000 + 2 gives 4 digits. The 4 extra
        // characters cover the point, the additional decimal of a tie and a carry.
        const int64_t bound = integer_bound + static_cast<int64_t>(digits) + 4;
        // Refuses a precision larger than the room left before any memory is taken for it.
        if (bound - 4 > capacity - out.count)
            return finish(zm_fail(locale, ZM_ETOOSMALL));
        char small[512];
        // A larger text comes from the heap and is freed only after the layout loop, so nothing in
        // between may return; failures there go through fits.
        char *text = bound <= 512 ? small : static_cast<char *>(zm_malloc(bound));
        if (!text)
            return finish(zm_fail(locale, ZM_ENOMEM));
        const int length = zm_round_fraction(text, bound, magnitude, digits);
        // With no decimals there is no point, and the search ends at the length, which is then the
        // number of integer digits.
        const int integer_digits =
            static_cast<int>(std::find(text, text + length, '.') - text);

        const zm_wchar *separator = spec.grouping ? wide_or_empty(money.separators.thousands) : EMPTY;
        const int separator_length = zm_wide_length(separator);
        // An empty separator counts as none, which also switches grouping off for '^', since that
        // empties the separator above.
        const auto separators = [&](int count) {
            return separator_length > 0 ? zm_count_separators(money.grouping, count) : 0;
        };
        // The fill makes up the difference between the integer part as written and one of
        // left_precision digits, separators included. With groups of three and a one-character
        // separator, 1234 under #6 has 5 of the 7 wanted, so 2 fills are added.
        const int64_t have = integer_digits + int64_t{separators(integer_digits)} * separator_length;
        const int64_t wanted =
            spec.left_precision > 0
                ? spec.left_precision + int64_t{separators(spec.left_precision)} * separator_length
                : 0;
        const int64_t fills = wanted > have ? wanted - have : 0;
        // A blank fill directly before the number already separates it, so the layout's own space
        // is dropped there. side_width and the SPACE case below must apply the same rule, or
        // columns stop lining up.
        const bool starts_blank = fills > 0 && spec.fill == ' ';

        const zm_wchar *symbol =
            !spec.symbol ? EMPTY
                         : wide_or_empty(international ? money.currency.international_symbol
                                                       : money.currency.symbol);
        // The positive sign appears only with '+'.
        const zm_wchar *positive_sign = spec.plus ? wide_or_empty(money.signs.positive) : EMPTY;
        const zm_wchar *negative_sign = wide_or_empty(money.signs.negative);
        layout positive, negative_layout;
        zm_place_monetary_sign(positive, settings.p_cs_precedes, spec.p_sign_posn,
                               settings.p_sep_by_space);
        zm_place_monetary_sign(negative_layout, settings.n_cs_precedes, spec.n_sign_posn,
                               settings.n_sep_by_space);
        int left_width = 0;
        int right_width = 0;
        // With a left precision, positive and negative amounts must line up, so each side is as
        // wide as the wider of the two layouts. If only the negative one puts a one-column sign
        // before the value, a positive amount gets one blank there.
        if (spec.left_precision > 0) {
            left_width = std::max(
                side_width(positive, true, out.columns, symbol, positive_sign, starts_blank),
                side_width(negative_layout, true, out.columns, symbol, negative_sign,
                           starts_blank));
            right_width = std::max(
                side_width(positive, false, out.columns, symbol, positive_sign, starts_blank),
                side_width(negative_layout, false, out.columns, symbol, negative_sign,
                           starts_blank));
        }
        const int *items = negative ? negative_layout : positive;
        const zm_wchar *sign = negative ? negative_sign : positive_sign;

        // Composed in place; the field width moves it afterwards.
        const int start = out.count;
        const zm_wchar *point = wide_or_empty(money.separators.decimal_point);
        bool fits = true;
        const auto put_text = [&](const zm_wchar *t) { return out.put(t, zm_wide_length(t)); };
        const auto put_value = [&] {
            // Measures what this field has put out so far and adds the alignment blanks right
            // before the value, behind any symbol or sign, then the fills.
            const int before = out.columns.of(output + start, out.count - start);
            if (!out.put_repeated(' ', left_width > before ? left_width - before : 0) ||
                !out.put_repeated(spec.fill, fills))
                return false;
            zm_group_walk walk(money.grouping);
            // Separator positions, counted from the units digit.
            int count = separators(integer_digits);
            int boundaries[320]; // a double has at most 309 integer digits
            int taken = 0;
            // Collects running sums of the group sizes from the right: 1234567 in groups of three
            // gives 3 and 6.
            for (int i = 0, sum = 0; i < count && i < 320; i++, walk.next())
                boundaries[taken++] = sum += walk.size();
            for (int i = 0; i < integer_digits; i++) {
                const int from_right = integer_digits - i;
                if (!out.put(static_cast<uint8_t>(text[i])))
                    return false;
                // The digits are written from the left, so the largest boundary is used first and
                // taken counts down. For 1234567 a separator follows the 1, with 6 digits left,
                // and the 4, with 3 left. The last test keeps one from following the units digit.
                if (taken > 0 && from_right - 1 == boundaries[taken - 1] && from_right > 1) {
                    if (!out.put(separator, separator_length))
                        return false;
                    taken--;
                }
            }
            if (digits > 0 && !put_text(point))
                return false;
            // Starts one past the '.' of the rounded text, as the locale's own point has been
            // written instead.
            for (int i = integer_digits + 1; i < length; i++)
                if (!out.put(static_cast<uint8_t>(text[i])))
                    return false;
            return true;
        };
        for (int i = 0; fits && items[i] != END; i++) {
            switch (items[i]) {
            case OPEN: fits = out.put('('); break;
            case CLOSE: fits = out.put(')'); break;
            case SYMBOL: fits = put_text(symbol); break;
            case SIGN: fits = put_text(sign); break;
            case SPACE: fits = (items[i + 1] == VALUE && starts_blank) || out.put(' '); break;
            case VALUE: fits = put_value(); break;
            }
        }
        // Settings outside the table gave an empty layout; the value is still written.
        if (items[0] == END)
            fits = put_value();
        if (text != small)
            zm_free(text);
        // Repeats the measurement of the items behind the value for the layout used, so the
        // shorter one can be filled up to right_width.
        int after = 0;
        bool seen_value = false;
        for (int i = 0; items[i] != END; i++)
            if (seen_value)
                after += items[i] == SYMBOL ? out.columns.of(symbol)
                         : items[i] == SIGN ? out.columns.of(sign)
                                            : 1;
            else
                seen_value = items[i] == VALUE;
        if (fits && right_width > after)
            fits = out.put_repeated(' ', right_width - after);
        const int columns = out.columns.of(output + start, out.count - start);
        if (fits && spec.width > columns) {
            const int pads = spec.width - columns;
            // Right alignment is done last, because the width is known only once the field is
            // composed: the field moves up and blanks fill the gap. The regions can overlap, hence
            // memmove.
            if (!spec.left && pads <= capacity - out.count) {
                std::memmove(output + start + pads, output + start,
                             (out.count - start) * sizeof(zm_wchar));
                std::fill_n(output + start, pads, zm_wchar{' '});
                out.count += pads;
            } else {
                fits = out.put_repeated(' ', pads);
            }
        }
        // Drops the partly written field as a whole, so the terminator lands behind the text that
        // preceded it.
        if (!fits) {
            out.count = start;
            return finish(zm_fail(locale, ZM_ETOOSMALL));
        }
    }
    return finish(0);
}

// One layout against the input. True when a value was read; `consumed` is where matching stopped.
bool zm_match_monetary(zm_locale *locale, const int *items, const zm_wchar *symbol,
                       const zm_wchar *sign, const zm_wchar *input, int grouping, double &value,
                       int &consumed)
{
    const zm_wchar *at = input;
    bool read = false;
    // An empty layout comes from settings outside the table and matches nothing.
    if (items[0] == END)
        return false;
    int i = 0;
    for (; items[i] != END && *at; i++) {
        switch (items[i]) {
        case OPEN:
        case CLOSE:
            if (*at != (items[i] == OPEN ? '(' : ')'))
                return false;
            at++;
            break;
        // The symbol is optional: without a match the prefix length is 0 and the cursor stays.
        case SYMBOL: at += zm_wide_prefix(at, symbol); break;
        case SIGN:
            // An empty sign matches without using input; any other must be present in full.
            if (zm_wide_length(sign) > 0) {
                const int length = zm_wide_prefix(at, sign);
                if (length == 0)
                    return false;
                at += length;
            }
            break;
        case SPACE:
            // The blanks before a field are skipped, so a space after nothing (or after an empty
            // sign) may be gone already.
            if (zm_is_class(locale, *at, ZM_CLASS_SPACE))
                at++;
            else if (at != input)
                return false;
            break;
        case VALUE: {
            zm_wchar *end = nullptr;
            value = zm_wcstod_num_mon(locale, at, &end, grouping, 1);
            if (end == at)
                return false;
            read = true;
            at = end;
            break;
        }
        }
    }
    // Where the input ended first, a sign or a parenthesis that the layout still needs is missing.
    for (; items[i] != END; i++)
        if (items[i] == OPEN || items[i] == CLOSE || (items[i] == SIGN && zm_wide_length(sign) > 0))
            return false;
    // Set only when the whole layout was satisfied. The value may already have been written on a
    // false result, so callers must look at the result first.
    consumed = static_cast<int>(at - input);
    return read;
}

// A copy of the input up to the width, for the duration of one field.
struct field_copy {
    // Declared inside the loop over the format, so the copy is released after each field and on
    // every return. Being the sole owner, it must not be copied.
    zm_wchar *text = nullptr;
    ~field_copy() { zm_free(text); }
};

const zm_wchar *zm_parse_monetary(zm_locale *locale, const zm_wchar *input, const zm_wchar *format,
                                  va_list *arguments)
{
    const zm_monetary_data &money = locale->monetary;
    const auto &settings = locale->monetary_format;
    // Excludes the terminator, so the skipping loops cannot run past the end of the text.
    const auto is_space = [&](zm_wchar c) { return c && zm_is_class(locale, c, ZM_CLASS_SPACE); };
    const zm_columns columns(locale);
    for (const zm_wchar *at = format; *at;) {
        // A run of blanks in the format matches any run in the input, an empty one too.
        if (is_space(*at)) {
            while (is_space(*at))
                at++;
            while (is_space(*input))
                input++;
            continue;
        }
        if (*at != '%' || at[1] == '%') {
            // At the end of the input this compares 0 with a format character, which differs, so
            // the cursor never passes the terminator.
            if (*input != *at)
                return zm_fail_as<const zm_wchar *>(locale, ZM_EMISMATCH, nullptr);
            input++;
            at += *at == '%' ? 2 : 1;
            continue;
        }
        at++;
        zm_conv_spec spec;
        spec.flags = 0;
        // These names are references into spec, bound by position and not by name, so they see
        // what zm_parse_spec stores. Reordering the members of zm_conv_spec would silently swap
        // their meanings.
        auto &[justification, pad, width, precision, flags] = spec;
        if (zm_parse_spec(locale, &at, spec, nullptr) < 0)
            return nullptr;
        // Blanks skipped here do not count towards the field width, which is measured from the new
        // position.
        if (!(flags & (ZM_SPEC_LEFT | ZM_SPEC_ZERO)))
            while (is_space(*input))
                input++;
        if (*at != 'i' && *at != 'n')
            return zm_fail_as<const zm_wchar *>(locale, ZM_EMISMATCH, nullptr);
        const bool international = *at++ == 'i';
        const int grouping = flags & ZM_SPEC_GROUP ? 1 : 0;
        const zm_wchar *symbol = wide_or_empty(international ? money.currency.international_symbol
                                                             : money.currency.symbol);
        layout positive, negative;
        zm_place_monetary_sign(positive, settings.p_cs_precedes, settings.p_sign_posn,
                               settings.p_sep_by_space);
        zm_place_monetary_sign(negative, settings.n_cs_precedes, settings.n_sign_posn,
                               settings.n_sep_by_space);

        field_copy copy;
        const zm_wchar *field = input;
        if (width > 0) {
            int taken = 0;
            // The width is in display columns, and the character that reaches or crosses the limit
            // is still taken.
            for (int used = 0; input[taken] && used < width; taken++)
                used += columns.of(input[taken]);
            // zm_new zeroes the array and only taken values are copied in, so the extra element is
            // the terminator.
            if (!(copy.text = zm_new<zm_wchar>(taken + 1)))
                return zm_fail_as<const zm_wchar *>(locale, ZM_ENOMEM, nullptr);
            std::memcpy(copy.text, input, taken * sizeof(zm_wchar));
            field = copy.text;
        }
        double positive_value = 0;
        double negative_value = 0;
        int positive_consumed = 0;
        int negative_consumed = 0;
        // Both layouts are tried on the same field. The number itself must not be negative,
        // because the sign belongs to the layout.
        const bool positive_read =
            zm_match_monetary(locale, positive, symbol, wide_or_empty(money.signs.positive),
                              field, grouping, positive_value, positive_consumed) &&
            positive_value >= 0;
        const bool negative_read =
            zm_match_monetary(locale, negative, symbol, wide_or_empty(money.signs.negative),
                              field, grouping, negative_value, negative_consumed) &&
            negative_value >= 0;
        double *target = va_arg(*arguments, double *);
        // The layout that explains more input wins, and a tie goes to the positive one. With
        // trailing signs and an empty positive sign, "5-" matches 1 character as positive and 2 as
        // negative, so it reads as -5.
        if (negative_read && (!positive_read || negative_consumed > positive_consumed)) {
            *target = -negative_value;
            input += negative_consumed;
        } else if (positive_read) {
            *target = positive_value;
            input += positive_consumed;
        } else {
            // A last try with no sign required accepts an amount that lacks the locale's positive
            // sign.
            if (zm_match_monetary(locale, positive, symbol, EMPTY, field, grouping,
                                  positive_value, positive_consumed) &&
                positive_value >= 0) {
                *target = positive_value;
                return input + positive_consumed;
            }
            return zm_fail_as<const zm_wchar *>(locale, ZM_ERANGE, nullptr);
        }
    }
    return input;
}

} // namespace

extern "C" {

int zm_wcsfmon(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format, ...)
{
    if (!output || !format || capacity < 0)
        return zm_fail(locale, ZM_ENULL);
    va_list arguments;
    va_start(arguments, format);
    // The list goes by address, so the formatter's reads advance this one list even where va_list
    // is an array type.
    const int result = zm_format_monetary(locale, output, capacity, format, &arguments);
    va_end(arguments);
    return result;
}

int zm_mbsfmon(zm_locale *locale, char *output, int capacity, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result =
        zm_format_multibyte(locale, output, capacity, format, zm_format_monetary, &arguments);
    va_end(arguments);
    return result;
}

const zm_wchar *zm_wcspmon(zm_locale *locale, const zm_wchar *input, const zm_wchar *format, ...)
{
    if (!input || !format)
        return zm_fail_as<const zm_wchar *>(locale, ZM_ENULL, nullptr);
    va_list arguments;
    va_start(arguments, format);
    const zm_wchar *result = zm_parse_monetary(locale, input, format, &arguments);
    va_end(arguments);
    return result;
}

const char *zm_mbspmon(zm_locale *locale, const char *input, const char *format, ...)
{
    if (!input || !format)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    // Both conversions must live until the end of the function, as the parser returns a pointer
    // into the widened input.
    const zm_widened wide_input(locale, input);
    const zm_widened wide_format(locale, format);
    if (!wide_input.get() || !wide_format.get())
        return nullptr;
    va_list arguments;
    va_start(arguments, format);
    const zm_wchar *end = zm_parse_monetary(locale, wide_input.get(), wide_format.get(), &arguments);
    va_end(arguments);
    if (!end)
        return nullptr;
    // The wide offset counts characters, not bytes, so the original text is walked by that many
    // characters: 3 characters of 2 bytes each move it 6 bytes.
    return zm_step_characters(locale, input, static_cast<int>(end - wide_input.get()));
}

// Tests whether the wide string begins with the text and returns the matched characters, or -1 at
// a difference or an invalid character. The wide string may go on: "USD 5" against "USD" gives 3,
// and an empty text gives 0.
int ZM_API _zm_compare_wc_to_mb(zm_locale *locale, const zm_wchar *wide, const char *text)
{
    int count = 0;
    while (!zm_at_terminator(locale, text)) {
        const zm_classed_char c = zm_classify_char(locale, text);
        if (!c.c.ok() || wide[count] != c.c.value)
            return -1;
        text += c.c.length;
        count++;
    }
    return count;
}
}

// Date-time and interval arithmetic.
//
// A value is unpacked into its decimal digits by power (the units digit of the seconds at power
// 0), its fields are read as integers, and the result is packed back through dec_from_digits.
// A first field can hold 24 digits, so an interval's count of its smallest unit is a DECIMAL,
// which dec_div_small splits into fields again.
#include "clientrt/datetime.h"

#include "clientrt/client_locale.h"
#include "clientrt/date_value.h"
#include "clientrt/error_codes.h"
#include "clientrt/thread_state.h"
#include "locale/zm_date.h"
#include "locale/zm_hooks.h"

#include <algorithm>
#include <string_view>

namespace
{

// Parses, extends, subtracts, converts and adds values whose shape comes from a qualifier: a start
// field, an end field and a total digit count. layout tells where each field's digits lie, and
// read_fields and write_value move between digits and integer fields. dt_sub first brings its
// second operand to the first one's fields through dt_extend, then hands the difference to
// inv_convert. The functions that produce a value set it to NULL with the result qualifier before
// they check qualifiers or fields, so a refused call leaves NULL behind.
constexpr int LOW_POWER = -6, HIGH_POWER = 35;
constexpr int FRACTION_UNITS = 100000; // a fraction is held in units of 10^-5 seconds
// Reading a number stops here instead of overflowing, since a first field may have 24 digits, more
// than an int64_t holds. Adding ordinary field values or a second saturated one still fits in 64
// bits.
constexpr int64_t SATURATED = 1'000'000'000'000'000'000; // past every range that is checked
constexpr int STAND_IN_YEAR = 2000; // for a value without a year: a leap year has every day
constexpr int POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000};

// C++ division rounds toward zero; this rounds down, so that a negative amount borrows from the
// field above. For a = -5 and b = 60 the quotient 0 is corrected to -1, and the caller's remainder
// becomes 55.
int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t quotient = a / b;
    return quotient - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

const char *skip_space(const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    return text;
}

int32_t fail(int32_t code)
{
    tstate_set_error(code);
    return code;
}

// A qualifier taken apart. Field codes step by 2 from the year to DT_SECOND, and an end beyond
// DT_SECOND adds that many fraction digits. The length counts all digits, so the first field gets
// what the later fields and the fraction leave over: year to second with 14 digits gives 14 + 0 -
// 10 = 4.
struct layout {
    int start, end, length;

    bool fraction_only() const { return start == DT_FRACTION; }
    int last_field() const { return std::min(end, int{DT_SECOND}); }
    int fraction_digits() const { return end > DT_SECOND ? end - DT_SECOND : 0; }
    int first_width() const { return length + start - end; }
    int width(int field) const { return field == start ? first_width() : 2; }
    // The lowest and highest powers that the value covers. Year to second in 14 digits is 0 to 13,
    // with the year's units at power 10; a lone fraction of 3 digits is -3 to -1.
    int lowest() const { return DT_SECOND - end; }
    int highest() const { return DT_SECOND - end + length - 1; }
    bool has(int field) const
    {
        return !fraction_only() && field >= start && field <= last_field();
    }
    bool day_time() const { return start >= DT_DAY; }
};

layout layout_of(int16_t qualifier)
{
    return {dt_start(qualifier), dt_end(qualifier), dt_length(qualifier)};
}

// The power of a field's units digit.
int low_power(int field)
{
    return DT_SECOND - field;
}

// How many of this field make one of the field above it, such as months to a year. Borrows,
// carries and unit changes all rest on it.
int units_of(int field)
{
    return DT_UNITS[field / 2];
}

// One decimal digit per power. The accessors do not check the power, so callers must stay within
// LOW_POWER to HIGH_POWER; a year alone in 24 digits reaches 33.
struct digit_image {
    uint8_t digits[HIGH_POWER - LOW_POWER + 1] = {};

    uint8_t &at(int power) { return digits[power - LOW_POWER]; }
    uint8_t at(int power) const { return digits[power - LOW_POWER]; }
};

digit_image unpack(const dec_value &value)
{
    digit_image image;
    for (int i = 0; i < value.count; i++) {
        // A DECIMAL digit holds two decimal digits, and the first one weighs 100^(exponent - 1).
        // With exponent 2 and digits 12 and 34 the powers are 2 and 0, giving 1234. Digits outside
        // the image are dropped.
        const int power = 2 * (value.exponent - 1 - i);
        if (power >= LOW_POWER && power + 1 <= HIGH_POWER) {
            image.at(power + 1) = value.digits[i] / 10;
            image.at(power) = value.digits[i] % 10;
        }
    }
    return image;
}

// The digits from `low` to `high` as a DECIMAL whose units digit is at power 0.
int32_t pack(const digit_image &image, int low, int high, int sign, dec_value *result)
{
    // Pairs start at an even power, below zero too, hence the floor: low = -5 gives bottom = -3,
    // the pair at powers -5 and -6. Rounding toward zero would give -2 and lose the digit at -5.
    // The half of a pair that lies outside low to high is written as 0.
    const int top = static_cast<int>(floor_div(high, 2)),
              bottom = static_cast<int>(floor_div(low, 2));
    uint8_t digits[(HIGH_POWER - LOW_POWER) / 2 + 1];
    int count = 0;
    for (int power = top; power >= bottom; power--) {
        const int tens = 2 * power + 1, units = 2 * power;
        digits[count++] =
            static_cast<uint8_t>((tens <= high && tens >= low ? image.at(tens) * 10 : 0) +
                                 (units >= low && units <= high ? image.at(units) : 0));
    }
    return dec_from_digits(result, sign, top + 1, digits, count);
}

int64_t read_number(const digit_image &image, int low, int width)
{
    int64_t number = 0;
    for (int power = low + width - 1; power >= low; power--)
        number = number >= SATURATED / 10 ? SATURATED : number * 10 + image.at(power);
    return number;
}

void write_number(digit_image &image, int low, int width, int64_t number)
{
    for (int power = low; power < low + width; power++, number /= 10)
        image.at(power) = static_cast<uint8_t>(number % 10);
}

// Indexed by field codes up to DT_SECOND. DT_FRACTION must not be used as an index, as its half is
// past the end of the array.
struct fields {
    int64_t values[6] = {}; // by field code / 2: year, month, day, hour, minute, second
    int32_t fraction = 0;   // in FRACTION_UNITS of a second

    int64_t &operator[](int field) { return values[field / 2]; }
    int64_t operator[](int field) const { return values[field / 2]; }
};

fields read_fields(const digit_image &image, const layout &shape)
{
    fields result;
    if (!shape.fraction_only())
        for (int field = shape.start; field <= shape.last_field(); field += 2)
            result[field] = read_number(image, low_power(field), shape.width(field));
    // The k-th digit after the point weighs 10^(5 - k) units: .25 becomes 2 * 10000 + 5 * 1000 =
    // 25000.
    for (int k = 1; k <= shape.fraction_digits(); k++)
        result.fraction += image.at(-k) * POWERS_OF_TEN[5 - k];
    return result;
}

fields read_fields(const dt_value &value)
{
    return read_fields(unpack(value.value), layout_of(value.qualifier));
}

void write_fraction(digit_image &image, const layout &shape, int32_t fraction)
{
    for (int k = 1; k <= shape.fraction_digits(); k++)
        image.at(-k) = static_cast<uint8_t>(fraction / POWERS_OF_TEN[5 - k] % 10);
}

// The fields must fit their widths. The first field's digits may come as text instead, for
// more of them than a field value holds.
int32_t write_value(const fields &values, int16_t qualifier, int sign, dt_value *result,
                    std::string_view first_digits = {})
{
    const layout shape = layout_of(qualifier);
    digit_image image;
    if (!shape.fraction_only())
        for (int field = shape.start; field <= shape.last_field(); field += 2)
            if (field != shape.start || first_digits.empty())
                write_number(image, low_power(field), shape.width(field), values[field]);
    // The text is taken from its end, so its last digit lands on the field's units and missing
    // leading digits stay 0.
    for (size_t k = 0; k < first_digits.size(); k++)
        image.at(low_power(shape.start) + static_cast<int>(k)) =
            static_cast<uint8_t>(first_digits[first_digits.size() - 1 - k] - '0');
    write_fraction(image, shape, values.fraction);
    result->qualifier = qualifier;
    return pack(image, shape.lowest(), shape.highest(), sign, &result->value);
}

void set_null(dt_value *value, int16_t qualifier)
{
    *value = {qualifier, DEC_NULL_VALUE};
}

// The day number of the fields' date; a value without a year stands in a leap year.
int32_t day_number_of(const fields &values, const layout &shape, int32_t *number)
{
    const int64_t year = shape.has(DT_YEAR) ? values[DT_YEAR] : STAND_IN_YEAR;
    // These bounds keep the casts to int16_t below from wrapping, which could turn a saturated
    // field into a small number. mdy_to_date then does the exact checks, such as day 0 or February
    // 30.
    if (year < 1 || year > 9999 || values[DT_MONTH] > 12 || values[DT_DAY] > 31)
        return ERR_BAD_YEAR;
    const date_mdy date = {static_cast<int16_t>(values[DT_MONTH]),
                           static_cast<int16_t>(values[DT_DAY]), static_cast<int16_t>(year)};
    return mdy_to_date(&date, number);
}

int month_length(const fields &values, const layout &shape)
{
    const int64_t year = shape.has(DT_YEAR) ? values[DT_YEAR] : STAND_IN_YEAR;
    if (!shape.has(DT_MONTH) || values[DT_MONTH] < 1 || values[DT_MONTH] > 12)
        return 31;
    return date_month_length(static_cast<int>(values[DT_MONTH]), static_cast<int>(year));
}

int32_t check_fields(const fields &values, const layout &shape, bool datetime)
{
    if (shape.fraction_only())
        return 0;
    // Goes from the first field down, so a datetime's month has passed its check before
    // month_length uses it for the day.
    for (int field = shape.start; field <= shape.last_field(); field += 2) {
        const int64_t value = values[field];
        bool valid = true;
        if (field == shape.start && !datetime)
            continue; // an interval's first field takes whatever its digits hold
        switch (field) {
        case DT_YEAR:
            valid = value >= 1 && value <= 9999;
            break;
        case DT_MONTH:
            valid = datetime ? value >= 1 && value <= 12 : value < 12;
            break;
        case DT_DAY:
            valid = value >= 1 && value <= month_length(values, shape);
            break;
        default:
            valid = value < units_of(field);
            break;
        }
        if (!valid)
            return ERR_FIELD_RANGE;
    }
    return 0;
}

int32_t century_error(int32_t locale_error)
{
    switch (locale_error) {
    case ZM_EDAY:
        return ERR_BAD_DAY;
    case ZM_EMONTH:
        return ERR_BAD_MONTH;
    case ZM_EYEAR:
        return ERR_BAD_YEAR;
    default:
        return ERR_CENTURY;
    }
}

// --- DECIMAL counts of an interval's smallest unit

dec_value dec_of(int32_t integer)
{
    dec_value value;
    dec_from_int(integer, &value);
    return value;
}

// The digits from `low` up, `width` of them, as an integer.
dec_value number_at(const digit_image &image, int low, int width)
{
    // The digits move down to power 0 and stay digits, because an integer type could not hold 24
    // of them.
    digit_image shifted;
    for (int k = 0; k < width; k++)
        shifted.at(k) = image.at(low + k);
    dec_value result;
    pack(shifted, 0, width - 1, DEC_POSITIVE, &result);
    return result;
}

// Digits before the point.
int integer_digits(const dec_value &value)
{
    if (value.count == 0 || value.exponent <= 0)
        return 0;
    // 5 has exponent 1 and first digit 5, so 2 - 1 = 1; 1234 has exponent 2 and first digit 12, so
    // 4. This needs a first digit that is not zero.
    return 2 * value.exponent - (value.digits[0] < 10);
}

// Divides an integer of at most 32 digits and returns the remainder.
int32_t divide(dec_value &value, int32_t divisor)
{
    if (value.count == 0)
        return 0;
    // dec_div_small divides the digit string, so it must end at the units.
    std::fill(value.digits + value.count, value.digits + value.exponent, uint8_t{0});
    // 1200 held as the single digit 12 with exponent 2 has just gained a 0, and its count becomes
    // 2. The caller must have truncated the value to an integer, or the count would exceed the
    // exponent.
    value.count = value.exponent;
    return dec_div_small(&value, divisor, nullptr);
}

// Each caller's addend is a two-digit field or 0, so the cast loses nothing. After a false result
// the count must not be used.
bool multiply_add(dec_value &count, int32_t factor, int64_t addend)
{
    const dec_value f = dec_of(factor), a = dec_of(static_cast<int32_t>(addend));
    return dec_mul(&count, &f, &count) == 0 && dec_add(&count, &a, &count) == 0;
}

} // namespace

int32_t dt_qualifier_check(int interval, int16_t qualifier)
{
    const layout shape = layout_of(qualifier);
    // An end below the start is allowed in one case, a lone fraction of one digit.
    bool valid =
        qualifier > 0 && shape.length <= 24 &&
        (shape.end >= shape.start || (shape.start == DT_FRACTION && shape.end == DT_FRACTION_1));
    // Only field codes: even ones up to the second, and fractions that start at 12.
    valid = valid && shape.start % 2 == 0 && shape.start <= DT_FRACTION &&
            (shape.end > DT_SECOND || shape.end % 2 == 0);
    valid = valid && (shape.fraction_only() ? shape.length == shape.end - DT_SECOND
                                            : shape.first_width() >= 1);
    // An interval may not run from years or months into days, because a month has no fixed number
    // of days to convert with.
    if (interval)
        valid = valid && !(shape.start <= DT_MONTH && shape.end >= DT_DAY);
    return valid ? 0 : fail(ERR_BAD_QUALIFIER);
}

int32_t dt_from_text(const char *text, dt_value *value, int16_t qualifier, int datetime)
{
    set_null(value, qualifier);
    if (const int32_t code = dt_qualifier_check(!datetime, qualifier))
        return code;
    const layout shape = layout_of(qualifier);
    const char *p = skip_space(text ? text : "");
    if (!*p)
        return 0;

    fields values;
    std::string_view first_digits;
    bool two_digit_year = false;
    if (shape.fraction_only()) {
        // Zeros before the point are optional, so "0.5" and ".5" read the same; another digit
        // there would mean whole seconds, which this shape cannot hold.
        while (*p == '0')
            p++;
        if (is_digit(*p))
            return fail(ERR_FIELD_RANGE);
        if (*p != '.')
            return fail(ERR_FRACTION_POINT);
        p++;
    } else {
        for (int field = shape.start;; field += 2) {
            int digits = 0;
            if (field == shape.start) {
                // Takes the whole run of digits, so that one too many is reported as such and not
                // left for the separator test. Later fields take at most two.
                while (is_digit(p[digits]))
                    digits++;
                if (digits > shape.first_width())
                    return fail(ERR_FIRST_FIELD_DIGITS);
                two_digit_year = datetime && field == DT_YEAR && digits <= 2;
                first_digits = {p, static_cast<size_t>(digits)};
            } else {
                while (*p == ' ')
                    p++;
                while (digits < 2 && is_digit(p[digits]))
                    digits++;
            }
            if (digits == 0)
                return fail(ERR_NOT_NUMERIC);
            int64_t number = 0;
            for (; digits > 0; digits--, p++)
                number = number >= SATURATED / 10 ? SATURATED : number * 10 + (*p - '0');
            values[field] = number;
            // Without a fraction the last field needs no separator, and whatever follows it is
            // left to the check for extra characters.
            if (field == shape.last_field() && shape.end <= DT_SECOND)
                break;
            if (is_digit(*p))
                return fail(ERR_FIELD_RANGE);
            if (*p != DT_SEPARATORS[field / 2])
                return fail(ERR_NOT_NUMERIC);
            p++;
            if (field == shape.last_field())
                break; // past the point before the fraction
        }
    }
    // Fewer digits than the qualifier has leave zeros: ".5" gives 50000 units. Surplus digits are
    // not rounded; they stay unread and fail as extra characters.
    for (int k = 0; k < shape.fraction_digits() && is_digit(*p); k++, p++)
        values.fraction += (*p - '0') * POWERS_OF_TEN[4 - k];

    if (two_digit_year) {
        zm_locale *locale = client_locale();
        int32_t *locale_error = locale ? _zm_ext_errno(locale) : nullptr;
        // Cleared so that a code left by an earlier call is not taken for the reason of this one.
        if (locale_error)
            *locale_error = 0;
        const int month = shape.has(DT_MONTH) ? static_cast<int>(values[DT_MONTH]) : 0;
        const int day = shape.has(DT_DAY) ? static_cast<int>(values[DT_DAY]) : 0;
        const int century =
            zm_getcentury(locale, month, day, static_cast<int>(values[DT_YEAR]), dbcentury_rule());
        if (century < 0)
            return fail(century_error(locale_error ? *locale_error : 0));
        // Year 24 with century 20 becomes 2024. The digits kept as text must then be dropped, or
        // write_value would store 24.
        values[DT_YEAR] += int64_t{century} * 100;
    }
    if (*skip_space(p))
        return fail(ERR_EXTRA_CHARACTERS);
    if (const int32_t code = check_fields(values, shape, datetime))
        return fail(code);
    // The digits as read: an interval's first field can hold more than a field value.
    if (two_digit_year)
        first_digits = {};
    return write_value(values, qualifier, DEC_POSITIVE, value, first_digits);
}

int32_t dt_extend(const dt_value *value, dt_value *result, int16_t result_qualifier)
{
    tstate_set_error(0);
    // Copied before set_null, so that value and result may be the same object.
    const dt_value source = *value;
    set_null(result, result_qualifier);
    if (const int32_t code = dt_qualifier_check(0, result_qualifier))
        return code;
    if (const int32_t code = dt_qualifier_check(0, source.qualifier))
        return code;
    if (dec_is_null(source.value))
        return 0;
    const layout from = layout_of(source.qualifier), to = layout_of(result_qualifier);
    const fields given = read_fields(source);
    fields now;
    // The current time is needed only when the target starts above the source. Fields above the
    // source come from it, shared ones from the source, and those below the source take their
    // smallest value: hour to minute extended to year to second gets the current date and second
    // 0.
    if (to.start < from.start) {
        dt_value current;
        if (const int32_t code = dt_current(&current))
            return code;
        now = read_fields(current);
    }
    fields values;
    if (!to.fraction_only())
        for (int field = to.start; field <= to.last_field(); field += 2)
            values[field] = from.has(field)      ? given[field]
                            : field < from.start ? now[field]
                            : field <= DT_DAY    ? 1
                                                 : 0;
    const int32_t fraction = from.fraction_digits() > 0 ? given.fraction
                             : to.start < from.start    ? now.fraction
                                                        : 0;
    // Clears the digits that the target lacks: with 3 digits the cut is 100, and 12345 becomes
    // 12300.
    const int cut = POWERS_OF_TEN[5 - to.fraction_digits()];
    values.fraction = fraction - fraction % cut;
    return write_value(values, result_qualifier, DEC_POSITIVE, result);
}

int32_t dt_sub(const dt_value *a, const dt_value *b, dt_value *result, int16_t result_qualifier)
{
    const dt_value first = *a;
    dt_value second;
    set_null(result, result_qualifier);
    if (dec_is_null(a->value) || dec_is_null(b->value))
        return 0;
    if (const int32_t code = dt_extend(b, &second, first.qualifier))
        return code;
    const dt_value *later = &first, *earlier = &second;
    // The smaller value is subtracted from the larger and the sign kept apart, so the first field
    // cannot come out negative.
    const bool negative = dec_compare(&first.value, &second.value) < 0;
    if (negative)
        std::swap(later, earlier);
    const layout shape = layout_of(first.qualifier);
    const fields high = read_fields(*later), low = read_fields(*earlier);

    fields difference;
    int64_t borrow = 0;
    if (shape.fraction_digits() > 0) {
        difference.fraction = high.fraction - low.fraction;
        borrow = difference.fraction < 0;
        difference.fraction += borrow ? FRACTION_UNITS : 0;
    }
    if (!shape.fraction_only())
        for (int field = shape.last_field(); field >= shape.start; field -= 2) {
            // Months differ in length, so a day cannot borrow from them at a fixed rate. The whole
            // date becomes a day count instead, which takes in the borrow and replaces the fields
            // above, and the loop ends. Without a year both dates lie in the leap year 2000: March
            // 1 minus February 28 is 2.
            if (field == DT_DAY && shape.start < DT_DAY) {
                int32_t high_day, low_day;
                if (const int32_t code = day_number_of(high, shape, &high_day))
                    return fail(code);
                if (const int32_t code = day_number_of(low, shape, &low_day))
                    return fail(code);
                difference[DT_DAY] = high_day - low_day - borrow;
                break;
            }
            // For 10:15 minus 9:50 the minutes give -35, so 60 is added to make 25 and 1 is
            // borrowed; the hours give 10 - 9 - 1 = 0.
            int64_t digit = high[field] - low[field] - borrow;
            borrow = field != shape.start && digit < 0;
            difference[field] = digit + (borrow ? units_of(field) : 0);
        }

    // As an interval of the operands' own fields, with room for any count of days.
    int16_t natural = first.qualifier;
    if (!shape.fraction_only()) {
        const int start = shape.end >= DT_DAY ? std::max(shape.start, int{DT_DAY}) : shape.start;
        // Ten digits easily hold the largest count of days, 3652058. The length adds two digits
        // for each later field: day to second gives 10 + 10 - 4 = 16.
        const int width = start == DT_YEAR ? 5 : 10;
        natural = dt_qualifier(width + shape.end - start, start, shape.end);
    }
    dt_value interval;
    if (const int32_t code =
            write_value(difference, natural, negative ? DEC_NEGATIVE : DEC_POSITIVE, &interval))
        return fail(code);
    return inv_convert(&interval, result, result_qualifier);
}

int32_t inv_convert(const dt_value *interval, dt_value *result, int16_t result_qualifier)
{
    const dt_value source = *interval;
    set_null(result, result_qualifier);
    if (const int32_t code = dt_qualifier_check(1, source.qualifier))
        return code;
    if (const int32_t code = dt_qualifier_check(1, result_qualifier))
        return code;
    const layout from = layout_of(source.qualifier), to = layout_of(result_qualifier);
    if (from.day_time() != to.day_time() || to.end < from.start)
        return fail(ERR_INCOMPATIBLE_QUALIFIERS);
    if (dec_is_null(source.value))
        return 0;

    // The count of the source's last unit, with the fraction of a second as a fraction.
    const digit_image image = unpack(source.value);
    const fields given = read_fields(image, from);
    dec_value count = DEC_ZERO_VALUE;
    int unit = DT_SECOND;
    bool exact = true;
    if (!from.fraction_only()) {
        // 2 days 03:15 as day to minute counts 2, then 2 * 24 + 3 = 51, then 51 * 60 + 15 = 3075
        // minutes.
        count = number_at(image, low_power(from.start), from.first_width());
        for (int field = from.start + 2; field <= from.last_field(); field += 2)
            exact = exact && multiply_add(count, units_of(field), given[field]);
        unit = from.last_field();
    }
    if (from.fraction_digits() > 0) {
        digit_image fraction;
        for (int k = 1; k <= from.fraction_digits(); k++)
            fraction.at(-k) = image.at(-k);
        dec_value part;
        pack(fraction, -from.fraction_digits(), -1, DEC_POSITIVE, &part);
        exact = exact && dec_add(&count, &part, &count) == 0;
    }

    // In the target's last unit.
    const int target = to.fraction_only() ? int{DT_SECOND} : to.last_field();
    // A finer target multiplies by the units of each next field down. A coarser one, in the loop
    // below, divides and discards the remainder: 3075 minutes become 51 hours.
    for (; exact && unit < target; unit += 2)
        exact = multiply_add(count, units_of(unit + 2), 0);
    for (; exact && unit > target; unit -= 2) {
        // divide needs an integer of at most 32 digits, so the fraction goes first and the size is
        // checked before every step.
        dec_truncate(&count, 0);
        exact = integer_digits(count) <= 32;
        if (exact)
            divide(count, units_of(unit));
    }
    if (!exact || integer_digits(count) > 32)
        return fail(ERR_INTERVAL_TOO_LARGE);

    dec_truncate(&count, to.fraction_digits());
    digit_image out;
    // Must come before the truncation to an integer, which would erase these digits.
    write_fraction(out, to, read_fields(unpack(count), to).fraction);
    dec_truncate(&count, 0);
    if (to.fraction_only()) {
        if (count.count != 0)
            return fail(ERR_INTERVAL_TOO_LARGE);
    } else {
        // Splits from the last field up, each remainder being a field: 3075 minutes leave 15 and
        // 51 hours, then 3 and 2 days. The first field keeps all the rest and fails only if that
        // exceeds its width.
        for (int field = to.last_field(); field > to.start; field -= 2)
            write_number(out, low_power(field), 2, divide(count, units_of(field)));
        if (integer_digits(count) > to.first_width())
            return fail(ERR_INTERVAL_TOO_LARGE);
        const digit_image first = unpack(count);
        for (int k = 0; k < to.first_width(); k++)
            out.at(low_power(to.start) + k) = first.at(k);
    }
    result->qualifier = result_qualifier;
    // The work was done on the magnitude and the sign is put back here, so dropped parts round
    // toward zero: -90 minutes become -1 hour.
    return pack(out, to.lowest(), to.highest(), source.value.sign, &result->value);
}

int32_t dt_add_interval(const dt_value *datetime, const dt_value *interval, dt_value *result)
{
    const dt_value base = *datetime, step = *interval;
    set_null(result, base.qualifier);
    if (const int32_t code = dt_qualifier_check(0, base.qualifier))
        return code;
    if (const int32_t code = dt_qualifier_check(1, step.qualifier))
        return code;
    const layout shape = layout_of(base.qualifier), by = layout_of(step.qualifier);
    if (by.end > shape.end || (by.start < shape.start && by.start != DT_SECOND))
        return fail(ERR_INCOMPATIBLE_QUALIFIERS);
    if (dec_is_null(base.value) || dec_is_null(step.value))
        return 0;

    fields values = read_fields(base);
    const fields add = read_fields(step);
    const int sign = step.value.sign == DEC_NEGATIVE ? -1 : 1;
    auto added = [&](int field) { return by.has(field) ? sign * add[field] : 0; };

    int64_t carry = 0;
    if (shape.fraction_digits() > 0) {
        const int64_t fraction = values.fraction + int64_t{sign} * add.fraction;
        // .2 minus .5 is -30000 units, which gives carry -1 and fraction 70000.
        carry = floor_div(fraction, FRACTION_UNITS);
        values.fraction = static_cast<int32_t>(fraction - carry * FRACTION_UNITS);
    }
    // The time of day, from the end up.
    for (int field = std::min(shape.last_field(), int{DT_SECOND});
         field >= std::max(shape.start, int{DT_HOUR}) && !shape.fraction_only(); field -= 2) {
        const int64_t value = values[field] + added(field) + carry;
        const int units = units_of(field);
        if (field == shape.start) { // nothing above it to carry into
            if (value < 0 || value >= units)
                return fail(ERR_NO_VALID_DATE);
            values[field] = value;
            carry = 0;
        } else {
            // For 23:30 plus 45 minutes, 75 gives carry 1 and 15 minutes, then 24 gives carry 1
            // and hour 0; the last carry goes on to the day.
            carry = floor_div(value, units);
            values[field] = value - carry * units;
        }
    }
    if (shape.fraction_only() && carry != 0)
        return fail(ERR_NO_VALID_DATE);

    if (shape.has(DT_DAY)) {
        const int64_t days = added(DT_DAY) + carry;
        if (shape.start == DT_DAY) {
            values[DT_DAY] += days;
            if (values[DT_DAY] < 1 || values[DT_DAY] > month_length(values, shape))
                return fail(ERR_NO_VALID_DATE);
        } else if (days != 0) {
            int32_t number;
            if (day_number_of(values, shape, &number) != 0)
                return fail(ERR_NO_VALID_DATE);
            // Added and checked in 64 bits before the cast, since the interval's days may be
            // saturated.
            const int64_t moved = number + days;
            if (moved < DATE_FIRST_DAY || moved > DATE_LAST_DAY)
                return fail(ERR_BAD_YEAR);
            date_mdy date;
            date_to_mdy(static_cast<int32_t>(moved), &date);
            values[DT_MONTH] = date.month;
            values[DT_DAY] = date.day;
            // Without a year, December 31 plus 1 day comes out as January 1 and the year reached
            // is dropped.
            if (shape.has(DT_YEAR))
                values[DT_YEAR] = date.year;
        }
    }
    if (!by.day_time()) {
        int64_t years = added(DT_YEAR);
        if (shape.has(DT_MONTH)) {
            // Months count from 0 here so that floor_div finds the years. November plus 3 gives 10
            // + 3 = 13, so 1 year over and month 13 - 12 + 1 = 2; January minus 1 gives -1, so one
            // year less and month 12.
            const int64_t month = values[DT_MONTH] - 1 + added(DT_MONTH);
            const int64_t over = floor_div(month, 12);
            values[DT_MONTH] = month - 12 * over + 1;
            years += over;
        }
        if (years != 0 && !shape.has(DT_YEAR))
            return fail(ERR_NO_VALID_DATE);
        values[DT_YEAR] += years;
        if (shape.has(DT_YEAR) && (values[DT_YEAR] < 1 || values[DT_YEAR] > 9999))
            return fail(ERR_NO_VALID_DATE);
        // January 31 plus 1 month is refused, not moved to the end of February.
        if (shape.has(DT_DAY) && values[DT_DAY] > month_length(values, shape))
            return fail(ERR_NO_VALID_DATE);
    }
    return write_value(values, base.qualifier, DEC_POSITIVE, result);
}

int16_t dt_result_qualifier(int16_t a, int16_t, int, int, int)
{
    // A date that reaches from years or months to days gives a result in days. The start moves to
    // the day while the length stays, so the first field widens: year to second in 14 digits
    // becomes day to second with 14 + 4 - 10 = 8 digits of days.
    if (dt_end(a) >= DT_DAY && dt_start(a) <= DT_MONTH)
        return dt_qualifier(dt_length(a), DT_DAY, dt_end(a));
    return a;
}

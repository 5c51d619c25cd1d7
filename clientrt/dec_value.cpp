// DECIMAL arithmetic on base-100 digits.
//
// Sums are exact before their one rounding: the work area reaches three digits past the 16th
// significant one, enough for every digit that the rounding can see, and whatever of the smaller
// operand lies further out is folded into one sticky digit, which can only act as a borrow.
#include "clientrt/dec_value.h"

#include "clientrt/error_codes.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int ROUNDING_DIGIT = DEC_DIGITS; // index of the 17th significant digit

void set_zero(dec_value *value)
{
    *value = DEC_ZERO_VALUE;
}

// Order of magnitudes, for non-zero normalised values.
int compare_magnitudes(const dec_value &a, const dec_value &b)
{
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    const int common = std::min(a.count, b.count);
    if (const int order = std::memcmp(a.digits, b.digits, common))
        return order < 0 ? -1 : 1;
    return a.count == b.count ? 0 : a.count < b.count ? -1 : 1;
}

} // namespace

int32_t dec_from_digits(dec_value *result, int sign, int exponent, const uint8_t *digits,
                        int count)
{
    if (sign == DEC_NULL) {
        *result = DEC_NULL_VALUE;
        return 0;
    }
    int first = 0;
    while (count > 0 && digits[count - 1] == 0)
        count--;
    while (first < count && digits[first] == 0)
        first++, exponent--;
    int kept = count - first;
    if (kept == 0) {
        set_zero(result);
        return 0;
    }
    uint8_t out[DEC_DIGITS] = {};
    if (kept > DEC_DIGITS) {
        const bool round_up = digits[first + ROUNDING_DIGIT] >= 50;
        kept = DEC_DIGITS;
        std::memcpy(out, digits + first, DEC_DIGITS);
        if (round_up) {
            int i = DEC_DIGITS - 1;
            while (i >= 0 && ++out[i] == 100)
                out[i--] = 0;
            if (i < 0) { // all were 99
                out[0] = 1;
                exponent++;
            }
        }
        while (out[kept - 1] == 0)
            kept--;
    } else {
        std::memcpy(out, digits + first, kept);
    }
    std::memcpy(result->digits, out, DEC_DIGITS);
    result->count = static_cast<int16_t>(kept);
    result->sign = sign == DEC_NEGATIVE ? DEC_NEGATIVE : DEC_POSITIVE;
    if (exponent < DEC_EXPONENT_MIN) {
        result->exponent = DEC_EXPONENT_MIN;
        return ERR_UNDERFLOW;
    }
    if (exponent > DEC_EXPONENT_MAX) {
        result->exponent = DEC_EXPONENT_MAX;
        return ERR_OVERFLOW;
    }
    result->exponent = static_cast<int16_t>(exponent);
    return 0;
}

int dec_compare(const dec_value *a, const dec_value *b)
{
    if (dec_is_null(*a) || dec_is_null(*b))
        return -2;
    const bool a_zero = a->count == 0, b_zero = b->count == 0;
    if (a_zero || b_zero) {
        if (a_zero && b_zero)
            return 0;
        if (a_zero)
            return b->sign == DEC_NEGATIVE ? 1 : -1;
        return a->sign == DEC_NEGATIVE ? -1 : 1;
    }
    if (a->sign != b->sign)
        return a->sign == DEC_NEGATIVE ? -1 : 1;
    const int order = compare_magnitudes(*a, *b);
    return a->sign == DEC_NEGATIVE ? -order : order;
}

int32_t dec_to_int(const dec_value *value, int32_t *result)
{
    if (dec_is_null(*value)) {
        *result = INT32_MIN;
        return 0;
    }
    if (value->count == 0 || value->exponent <= 0) {
        *result = 0;
        return 0;
    }
    if (value->exponent > 5)
        return ERR_OVERFLOW;
    int64_t magnitude = 0;
    for (int i = 0; i < value->exponent; i++)
        magnitude = magnitude * 100 + (i < value->count ? value->digits[i] : 0);
    // With a fraction the value lies past the integer part, so the limit itself is refused too.
    const bool fraction = value->count > value->exponent;
    if (magnitude > INT32_MAX || (magnitude == INT32_MAX && fraction))
        return ERR_OVERFLOW;
    *result = static_cast<int32_t>(value->sign == DEC_NEGATIVE ? -magnitude : magnitude);
    return 0;
}

int32_t dec_from_int(int32_t integer, dec_value *result)
{
    if (integer == INT32_MIN) {
        *result = DEC_NULL_VALUE;
        return 0;
    }
    uint32_t magnitude = integer < 0 ? -static_cast<uint32_t>(integer) : integer;
    uint8_t digits[5];
    for (int i = 4; i >= 0; i--, magnitude /= 100)
        digits[i] = static_cast<uint8_t>(magnitude % 100);
    return dec_from_digits(result, integer < 0 ? DEC_NEGATIVE : DEC_POSITIVE, 5, digits, 5);
}

int32_t dec_add(const dec_value *a, const dec_value *b, dec_value *result)
{
    if (dec_is_null(*a) || dec_is_null(*b)) {
        *result = DEC_NULL_VALUE;
        return 0;
    }
    if (a->count == 0 || b->count == 0) {
        const dec_value &other = a->count == 0 ? *b : *a;
        return dec_from_digits(result, other.sign, other.exponent, other.digits, other.count);
    }
    const int order = compare_magnitudes(*a, *b);
    const bool subtract = a->sign != b->sign;
    if (order == 0 && subtract) {
        set_zero(result);
        return 0;
    }
    const dec_value &large = order >= 0 ? *a : *b, &small = order >= 0 ? *b : *a;

    // Place 0 takes a carry; place p > 0 has the weight of the larger operand's digit p.
    constexpr int LAST_EXACT = ROUNDING_DIGIT + 3, STICKY = LAST_EXACT + 1;
    uint8_t work[STICKY + 1] = {};
    std::memcpy(work + 1, large.digits, large.count);
    const int shift = large.exponent - small.exponent;
    int end = large.count + 1;
    bool tail = false;
    for (int j = 0; j < small.count; j++) {
        const int place = shift + 1 + j;
        if (place > LAST_EXACT) {
            tail = true;
            break;
        }
        end = std::max(end, place + 1);
    }
    if (tail)
        end = STICKY + 1;

    int carry = 0;
    for (int place = end - 1; place >= 0; place--) {
        const int j = place - shift - 1;
        int digit = place == STICKY ? 1 : j >= 0 && j < small.count ? small.digits[j] : 0;
        if (!subtract) {
            const int sum = work[place] + digit + carry;
            carry = sum >= 100;
            work[place] = static_cast<uint8_t>(sum - (carry ? 100 : 0));
        } else {
            const int difference = work[place] - digit - carry;
            carry = difference < 0;
            work[place] = static_cast<uint8_t>(difference + (carry ? 100 : 0));
        }
    }
    return dec_from_digits(result, large.sign, large.exponent + 1, work, end);
}

int32_t dec_mul(const dec_value *a, const dec_value *b, dec_value *result)
{
    if (dec_is_null(*a) || dec_is_null(*b)) {
        *result = DEC_NULL_VALUE;
        return 0;
    }
    // Column k holds the products of weight 100^-(k+1); one carry pass at the end.
    uint32_t columns[2 * DEC_DIGITS] = {};
    for (int i = 0; i < a->count; i++)
        for (int j = 0; j < b->count; j++)
            columns[i + j + 1] += uint32_t{a->digits[i]} * b->digits[j];
    const int count = a->count + b->count;
    uint8_t digits[2 * DEC_DIGITS];
    uint32_t carry = 0;
    for (int k = count - 1; k >= 0; k--) {
        const uint32_t column = columns[k] + carry;
        digits[k] = static_cast<uint8_t>(column % 100);
        carry = column / 100;
    }
    const int sign = a->sign == b->sign ? DEC_POSITIVE : DEC_NEGATIVE;
    return dec_from_digits(result, sign, a->exponent + b->exponent, digits, count);
}

void dec_truncate(dec_value *value, int places)
{
    if (dec_is_null(*value))
        return;
    const int keep = (places + 1) / 2 + value->exponent;
    // With exactly `keep` digits an odd number of places still cuts the last one.
    if (value->count < keep || (value->count == keep && places % 2 == 0))
        return;
    if (keep <= 0) {
        set_zero(value);
        return;
    }
    int count = keep;
    if (places % 2 != 0)
        value->digits[count - 1] -= value->digits[count - 1] % 10;
    while (count > 0 && value->digits[count - 1] == 0)
        count--;
    if (count == 0) {
        set_zero(value);
        return;
    }
    std::memset(value->digits + count, 0, DEC_DIGITS - count);
    value->count = static_cast<int16_t>(count);
}

int32_t dec_div_small(dec_value *value, int32_t divisor, int32_t *remainder)
{
    int32_t rest = 0;
    if (!dec_is_null(*value) && value->count > 0 && divisor > 0) {
        for (int i = 0; i < value->count; i++) {
            const int32_t current = rest * 100 + value->digits[i];
            value->digits[i] = static_cast<uint8_t>(current / divisor);
            rest = current % divisor;
        }
        int first = 0, count = value->count;
        while (first < count && value->digits[first] == 0)
            first++;
        while (count > first && value->digits[count - 1] == 0)
            count--;
        const int exponent = value->exponent - first;
        if (count == first || exponent < DEC_EXPONENT_MIN) {
            set_zero(value);
        } else {
            std::memmove(value->digits, value->digits + first, count - first);
            std::memset(value->digits + (count - first), 0, DEC_DIGITS - (count - first));
            value->count = static_cast<int16_t>(count - first);
            value->exponent = static_cast<int16_t>(exponent);
        }
    }
    if (remainder)
        *remainder = rest;
    return rest;
}

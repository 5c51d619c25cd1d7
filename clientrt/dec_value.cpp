// DECIMAL arithmetic on base-100 digits.
//
// Sums are exact before their one rounding: the work area reaches every digit that the rounding
// can see, and whatever of the smaller operand lies further out is dropped from a sum and folded
// into one sticky digit of a difference, where it can only act as a borrow.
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

uint64_t load_word(const uint8_t *bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The first `count` bytes of a little-endian word.
uint64_t first_bytes(int count)
{
    return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
}

// Order of magnitudes, for non-zero normalised values. The digits past the count are zero, so
// the digit strings compare as two big-endian words each.
int compare_magnitudes(const dec_value &a, const dec_value &b)
{
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    for (int half = 0; half < DEC_DIGITS; half += 8) {
        const uint64_t x = __builtin_bswap64(load_word(a.digits + half)),
                       y = __builtin_bswap64(load_word(b.digits + half));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The end of dec_from_digits: `kept` digits (at most 16) are in place, the first non-zero.
int32_t store(dec_value *result, int sign, int exponent, int kept, bool round_up)
{
    uint8_t *out = result->digits;
    if (round_up) {
        int i = DEC_DIGITS - 1;
        while (i >= 0 && ++out[i] == 100)
            out[i--] = 0;
        if (i < 0) { // all were 99
            out[0] = 1;
            exponent++;
        }
    }
    while (out[kept - 1] == 0) // cut after 16 digits, or rounded
        kept--;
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

// dec_from_digits for a work area that has 16 bytes to spare past `count`, not the result's.
int32_t finish(dec_value *result, int sign, int exponent, const uint8_t *digits, int count)
{
    int first = 0;
    while (count > 0 && digits[count - 1] == 0)
        count--;
    while (first < count && digits[first] == 0)
        first++;
    const int kept = count - first;
    if (kept == 0) {
        set_zero(result);
        return 0;
    }
    const bool round_up = kept > DEC_DIGITS && digits[first + ROUNDING_DIGIT] >= 50;
    const uint64_t high = load_word(digits + first) & first_bytes(kept),
                   low = kept > 8 ? load_word(digits + first + 8) & first_bytes(kept - 8) : 0;
    std::memcpy(result->digits, &high, 8);
    std::memcpy(result->digits + 8, &low, 8);
    return store(result, sign, exponent - first, std::min(kept, DEC_DIGITS), round_up);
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
        first++;
    const int kept = std::min(count - first, DEC_DIGITS);
    if (kept == 0) {
        set_zero(result);
        return 0;
    }
    const bool round_up = count - first > DEC_DIGITS && digits[first + ROUNDING_DIGIT] >= 50;
    std::memmove(result->digits, digits + first, kept); // the digits may be the result's own
    std::memset(result->digits + kept, 0, DEC_DIGITS - kept);
    return store(result, sign, exponent - first, kept, round_up);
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

    // Place 0 takes a carry; place p > 0 has the weight of the larger operand's digit p. The
    // 17th significant digit lies at place 16 or 17 of a sum, and at place 18 at most of a
    // difference, whose leading digit can move down one place when the operands are apart.
    constexpr int AREA = 2 * DEC_DIGITS + 8; // finish reads 16 digits from the first significant
    const int last_exact = subtract ? ROUNDING_DIGIT + 3 : ROUNDING_DIGIT + 1;
    const int sticky = last_exact + 1;
    uint8_t work[AREA] = {}, addend[AREA] = {};
    std::memcpy(work + 1, large.digits, DEC_DIGITS); // zeros past the count
    const int shift = large.exponent - small.exponent;
    int end = large.count + 1;
    const int fit = std::clamp(last_exact - shift, 0, int{small.count});
    if (fit > 0) {
        std::memcpy(addend + shift + 1, small.digits, DEC_DIGITS); // what lies past `end` is unused
        end = std::max(end, shift + 1 + fit);
    }
    if (fit < small.count && subtract) {
        addend[sticky] = 1;
        end = sticky + 1;
    }

    unsigned carry = 0;
    if (!subtract) {
        for (int place = end - 1; place >= 0; place--) {
            const unsigned sum = work[place] + addend[place] + carry;
            carry = sum >= 100;
            work[place] = static_cast<uint8_t>(sum - 100 * carry);
        }
    } else {
        for (int place = end - 1; place >= 0; place--) {
            const int difference = work[place] - addend[place] - static_cast<int>(carry);
            carry = difference < 0;
            work[place] = static_cast<uint8_t>(difference + 100 * static_cast<int>(carry));
        }
    }
    return finish(result, large.sign, large.exponent + 1, work, end);
}

namespace
{

constexpr int LIMB_DIGITS = 4; // base-100 digits in a limb
constexpr uint64_t LIMB = 100'000'000;

// Limbs of four digits, the most significant first; returns how many.
int to_limbs(const dec_value &value, uint64_t limbs[DEC_DIGITS / LIMB_DIGITS])
{
    const int count = (value.count + LIMB_DIGITS - 1) / LIMB_DIGITS;
    for (int k = 0; k < count; k++) {
        uint64_t limb = 0;
        for (int j = 0; j < LIMB_DIGITS; j++) {
            const int i = LIMB_DIGITS * k + j;
            limb = limb * 100 + (i < value.count ? value.digits[i] : 0);
        }
        limbs[k] = limb;
    }
    return count;
}

} // namespace

int32_t dec_mul(const dec_value *a, const dec_value *b, dec_value *result)
{
    if (dec_is_null(*a) || dec_is_null(*b)) {
        *result = DEC_NULL_VALUE;
        return 0;
    }
    // Schoolbook on limbs of 10^8: column c holds the products of weight 10^-8(c+1), and four
    // products of two limbs stay below 2^64.
    constexpr int LIMBS = DEC_DIGITS / LIMB_DIGITS;
    uint64_t x[LIMBS], y[LIMBS], columns[2 * LIMBS] = {};
    const int nx = to_limbs(*a, x), ny = to_limbs(*b, y);
    for (int k = 0; k < nx; k++)
        for (int l = 0; l < ny; l++)
            columns[k + l + 1] += x[k] * y[l];
    const int count = nx + ny;
    uint64_t carry = 0;
    for (int c = count - 1; c >= 0; c--) {
        const uint64_t column = columns[c] + carry;
        carry = column / LIMB;
        columns[c] = column % LIMB;
    }
    uint8_t digits[3 * DEC_DIGITS] = {}; // finish reads 16 digits from the first significant
    for (int c = 0; c < count; c++) {
        uint32_t limb = static_cast<uint32_t>(columns[c]);
        for (int j = LIMB_DIGITS - 1; j >= 0; j--, limb /= 100)
            digits[LIMB_DIGITS * c + j] = static_cast<uint8_t>(limb % 100);
    }
    const int sign = a->sign == b->sign ? DEC_POSITIVE : DEC_NEGATIVE;
    return finish(result, sign, a->exponent + b->exponent, digits, LIMB_DIGITS * count);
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

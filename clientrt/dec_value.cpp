// DECIMAL arithmetic on base-100 digits.
//
// Sums are exact before their one rounding: the work area reaches every digit that the rounding
// can see, and whatever of the smaller operand lies further out is dropped from a sum and folded
// into one sticky digit of a difference, where it can only act as a borrow. Sums work on eight
// digits a word and products on limbs of 10^8, so that both keep up with decimal floating point.
#include "clientrt/dec_value.h"

#include "clientrt/error_codes.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Digits are read eight at a time as words, most significant first after a byte swap.
static_assert(std::endian::native == std::endian::little);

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

constexpr uint32_t LIMB = 100'000'000; // four base-100 digits
constexpr int LIMB_DIGITS = 4;
constexpr uint32_t POWERS_OF_100[] = {1, 100, 10'000, 1'000'000, LIMB};

uint32_t limb_at(const uint8_t *digits)
{
    return digits[0] * 1'000'000u + digits[1] * 10'000u + digits[2] * 100u + digits[3];
}

// Limbs from digit `shift` of the string: the first Shift digits of a limb are dropped.
template <int Shift> void window(const uint32_t *limbs, uint32_t out[5])
{
    constexpr uint32_t low = POWERS_OF_100[LIMB_DIGITS - Shift], high = POWERS_OF_100[Shift];
    for (int k = 0; k < 5; k++)
        out[k] = Shift == 0 ? limbs[k] : limbs[k] % low * high + limbs[k + 1] / low;
}

// Four digits in memory order, as one little-endian word.
uint32_t limb_bytes(uint32_t limb)
{
    const uint32_t a = limb / 1'000'000, b = limb / 10'000 % 100, c = limb / 100 % 100,
                   d = limb % 100;
    return a | b << 8 | c << 16 | d << 24;
}

// dec_from_digits for limbs of 10^8, the most significant first; zeros for 6 limbs past
// `count`. Works in registers: the 16 digits are stored as two words.
int32_t finish(dec_value *result, int sign, int exponent, const uint32_t *limbs, int count)
{
    int first = 0;
    while (first < count && limbs[first] == 0)
        first++;
    if (first == count) {
        set_zero(result);
        return 0;
    }
    const uint32_t lead = limbs[first];
    const int zeros = lead >= 1'000'000 ? 0 : lead >= 10'000 ? 1 : lead >= 100 ? 2 : 3;
    exponent -= LIMB_DIGITS * first + zeros;
    uint32_t q[5]; // 16 digits and the one that rounds
    switch (zeros) {
    case 0:
        window<0>(limbs + first, q);
        break;
    case 1:
        window<1>(limbs + first, q);
        break;
    case 2:
        window<2>(limbs + first, q);
        break;
    default:
        window<3>(limbs + first, q);
        break;
    }
    if (q[4] >= 50 * 1'000'000) {
        int k = 3;
        while (k >= 0 && ++q[k] == LIMB)
            q[k--] = 0;
        if (k < 0) { // all were 99
            q[0] = 1'000'000;
            exponent++;
        }
    }
    const uint64_t high = limb_bytes(q[0]) | uint64_t{limb_bytes(q[1])} << 32,
                   low = limb_bytes(q[2]) | uint64_t{limb_bytes(q[3])} << 32;
    std::memcpy(result->digits, &high, 8);
    std::memcpy(result->digits + 8, &low, 8);
    const uint64_t last = low ? low : high;
    const int kept = (low ? 8 : 0) + (63 - __builtin_clzll(last)) / 8 + 1;
    return store(result, sign, exponent, kept, false);
}

constexpr int PLACES = 24; // three words of eight base-100 digits, the first in the top byte
constexpr uint64_t EACH_BYTE = 0x0101010101010101;
constexpr uint64_t BIAS = 156 * EACH_BYTE; // 256 - 100 in each byte
constexpr uint64_t NINES = 99 * EACH_BYTE;

uint64_t big_endian_word(const uint8_t *digits)
{
    return __builtin_bswap64(load_word(digits));
}

// Eight base-100 digits a word, one a byte. A binary add of x + 156 in each byte carries out of
// exactly the bytes whose digit sum reaches 100; those that do not get their 156 back.
uint64_t add_digits(uint64_t x, uint64_t y, unsigned &carry)
{
    const uint64_t biased = x + BIAS;
    uint64_t partial, sum;
    const bool out = __builtin_add_overflow(biased, y, &partial) |
                     __builtin_add_overflow(partial, uint64_t{carry}, &sum);
    const uint64_t carries = (((biased ^ y ^ sum) >> 8) | uint64_t{out} << 56) & EACH_BYTE;
    carry = out;
    return sum - (~carries & EACH_BYTE) * 156;
}

// Shifts by 0 to 63 bits, where a shift by 64 gives 0.
uint64_t up(uint64_t word, int bits)
{
    return bits >= 64 ? 0 : word << bits;
}
uint64_t down(uint64_t word, int bits)
{
    return bits >= 64 ? 0 : word >> bits;
}

// Two words moved `bits` (below 192) towards the end of three; what goes past is lost.
void shift_right(uint64_t a, uint64_t b, int bits, uint64_t &x, uint64_t &y, uint64_t &z)
{
    if (bits >= 128) {
        x = 0, y = 0, z = down(a, bits - 128);
    } else if (bits >= 64) {
        bits -= 64;
        x = 0, y = down(a, bits), z = down(b, bits) | up(a, 64 - bits);
    } else {
        x = down(a, bits), y = down(b, bits) | up(a, 64 - bits), z = up(b, 64 - bits);
    }
}

// dec_from_digits for the places of a sum: 0.(place 0)(place 1)... x 100^exponent.
int32_t finish_places(dec_value *result, int sign, int exponent, uint64_t x, uint64_t y, uint64_t z)
{
    if (x == 0) { // digits cancelled
        if (y == 0 && z == 0) {
            set_zero(result);
            return 0;
        }
        exponent -= y ? 8 : 16;
        x = y ? y : z, y = y ? z : 0, z = 0;
    }
    const int bits = __builtin_clzll(x) & ~7;
    exponent -= bits / 8;
    x = x << bits | (y >> (63 - bits) >> 1);
    y = y << bits | (z >> (63 - bits) >> 1);
    z <<= bits;
    unsigned carry = (z >> 56) >= 50; // the 17th digit
    y = add_digits(y, 0, carry);
    x = add_digits(x, 0, carry);
    if (carry) { // all were 99
        x = uint64_t{1} << 56, y = 0;
        exponent++;
    }
    const uint64_t high = __builtin_bswap64(x), low = __builtin_bswap64(y);
    std::memcpy(result->digits, &high, 8);
    std::memcpy(result->digits + 8, &low, 8);
    const int kept = y ? 16 - __builtin_ctzll(y) / 8 : 8 - __builtin_ctzll(x) / 8;
    return store(result, sign, exponent, kept, false);
}

} // namespace

int32_t dec_from_digits(dec_value *result, int sign, int exponent, const uint8_t *digits, int count)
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
    // Digits past the count are zero, so the words compare as the magnitudes do.
    const uint64_t a0 = big_endian_word(a->digits), a1 = big_endian_word(a->digits + 8),
                   b0 = big_endian_word(b->digits), b1 = big_endian_word(b->digits + 8);
    const bool subtract = a->sign != b->sign;
    const bool a_larger = a->exponent != b->exponent ? a->exponent > b->exponent
                          : a0 != b0                 ? a0 > b0
                                                     : a1 >= b1;
    if (subtract && a->exponent == b->exponent && a0 == b0 && a1 == b1) {
        set_zero(result);
        return 0;
    }
    const dec_value &large = a_larger ? *a : *b, &small = a_larger ? *b : *a;
    const uint64_t l0 = a_larger ? a0 : b0, l1 = a_larger ? a1 : b1, s0 = a_larger ? b0 : a0,
                   s1 = a_larger ? b1 : a1;

    // Place 0 takes a carry; place p > 0 has the weight of the larger operand's digit p. The
    // 17th significant digit lies at place 16 or 17 of a sum, and at place 18 at most of a
    // difference, whose leading digit can move down one place only when the operands are apart.
    const uint64_t x0 = l0 >> 8, x1 = l0 << 56 | l1 >> 8, x2 = l1 << 56;
    const int shift = large.exponent - small.exponent;
    uint64_t y0 = 0, y1 = 0, y2 = 0;
    if (shift + 1 < PLACES)
        shift_right(s0, s1, 8 * (shift + 1), y0, y1, y2);
    // A difference only borrows from what lies past the last place, which the large operand does
    // not reach, and any digit there borrows the same.
    if (subtract && shift + small.count >= PLACES && (y2 & 0xFF) == 0)
        y2 |= 1;
    // x - y = x + (99...99 - y) + 1, less the carry out of place 0.
    const uint64_t flip = subtract ? ~uint64_t{0} : 0;
    y0 ^= (y0 ^ (NINES - y0)) & flip;
    y1 ^= (y1 ^ (NINES - y1)) & flip;
    y2 ^= (y2 ^ (NINES - y2)) & flip;
    unsigned carry = subtract;
    const uint64_t z2 = add_digits(x2, y2, carry), z1 = add_digits(x1, y1, carry),
                   z0 = add_digits(x0, y0, carry);
    return finish_places(result, large.sign, large.exponent + 1, z0, z1, z2);
}

namespace
{

// Limbs of four digits, the most significant first; returns how many.
int to_limbs(const dec_value &value, uint64_t limbs[DEC_DIGITS / LIMB_DIGITS])
{
    const int count = (value.count + LIMB_DIGITS - 1) / LIMB_DIGITS;
    for (int k = 0; k < count; k++) {
        limbs[k] = limb_at(value.digits + LIMB_DIGITS * k); // zeros past the count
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
    uint32_t limbs[2 * LIMBS + 6] = {};
    uint64_t carry = 0;
    for (int c = count - 1; c >= 0; c--) {
        const uint64_t column = columns[c] + carry;
        carry = column / LIMB;
        limbs[c] = static_cast<uint32_t>(column % LIMB);
    }
    const int sign = a->sign == b->sign ? DEC_POSITIVE : DEC_NEGATIVE;
    return finish(result, sign, a->exponent + b->exponent, limbs, count);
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

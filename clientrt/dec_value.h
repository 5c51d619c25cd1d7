// DECIMAL values: up to 16 base-100 digits with an exponent and a sign, and their arithmetic.
//
// Every result is normalised: no zero digit at either end of the count, and zeros past it, so
// equal values have equal bytes. Operands must be normalised too. Zero and NULL have one form
// each. Nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int DEC_DIGITS = 16;
inline constexpr int DEC_EXPONENT_MIN = -64;
inline constexpr int DEC_EXPONENT_MAX = 63;

enum : int16_t { DEC_NEGATIVE = 0, DEC_POSITIVE = 1, DEC_NULL = -1 };

struct dec_value {
    int16_t exponent;           // in base-100 digits: the value is 0.d1 d2 ... x 100^exponent
    int16_t sign;               // DEC_POSITIVE, DEC_NEGATIVE or DEC_NULL
    int16_t count;              // digits in use, 0 to 16
    uint8_t digits[DEC_DIGITS]; // each 0 to 99, the most significant first
};
static_assert(sizeof(dec_value) == 22 && offsetof(dec_value, sign) == 2 &&
              offsetof(dec_value, count) == 4 && offsetof(dec_value, digits) == 6);

inline constexpr dec_value DEC_ZERO_VALUE = {DEC_EXPONENT_MIN, DEC_POSITIVE, 0, {}};
inline constexpr dec_value DEC_NULL_VALUE = {0, DEC_NULL, 0, {}};

inline bool dec_is_null(const dec_value &value)
{
    return value.sign == DEC_NULL;
}

// Normalises `count` base-100 digits of 0.d1 d2 ... x 100^exponent, rounding at the 17th digit
// (50 or more rounds up). A sign of DEC_NULL gives NULL. 0, ERR_OVERFLOW (the exponent is left at
// 63) or ERR_UNDERFLOW (left at -64). `digits` may overlap the result.
int32_t dec_from_digits(dec_value *result, int sign, int exponent, const uint8_t *digits,
                        int count);

// -1, 0 or 1; -2 when either is NULL.
int dec_compare(const dec_value *a, const dec_value *b);

// The integer part. NULL gives INT32_MIN; ERR_OVERFLOW outside +-2,147,483,647 (nothing stored).
int32_t dec_to_int(const dec_value *value, int32_t *result);

// INT32_MIN gives NULL; every other integer is exact. Returns 0.
int32_t dec_from_int(int32_t integer, dec_value *result);

// Exact results rounded once to 16 digits. NULL when either operand is NULL; the codes of
// dec_from_digits. The result may be an operand.
int32_t dec_add(const dec_value *a, const dec_value *b, dec_value *result);
int32_t dec_mul(const dec_value *a, const dec_value *b, dec_value *result);

// Cuts the value to `places` decimal places, without rounding.
void dec_truncate(dec_value *value, int places);

// Divides the digit string, read as an integer, by a small positive divisor in place, and returns
// the remainder (also stored through `remainder` unless that is null). The quotient keeps the
// place of the last digit. The value is left alone for NULL, zero or a divisor below 1.
int32_t dec_div_small(dec_value *value, int32_t divisor, int32_t *remainder);

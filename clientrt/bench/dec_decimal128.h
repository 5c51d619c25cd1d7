// The baseline of the DECIMAL benchmark: the compiler's own decimal floating point (_Decimal128,
// done in software by its runtime), behind plain C functions so that C++ can call them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The bits of one _Decimal128.
typedef struct {
    uint64_t words[2];
} base_decimal;

// Each value i from `counts[i]` base-100 digits at digits + 17 i, its exponent and sign, as
// dec_from_digits takes them.
void base_from_digits(const uint8_t *digits, const int *counts, const int *exponents,
                      const int *signs, int n, base_decimal *out);

// out[i] = values[i] op values[(i + 1) % n]; for the division, values[i] / divisors[i].
void base_add(const base_decimal *values, int n, base_decimal *out);
void base_mul(const base_decimal *values, int n, base_decimal *out);
void base_div(const base_decimal *values, const int *divisors, int n, base_decimal *out);

#ifdef __cplusplus
}
#endif

// The compiler's decimal floating point over the same values as the DECIMAL benchmark.
#include "clientrt/bench/dec_decimal128.h"

#include <string.h>

typedef _Decimal128 decimal;

static decimal load(const base_decimal *value)
{
    decimal d;
    memcpy(&d, value, sizeof d);
    return d;
}

static void store(base_decimal *value, decimal d)
{
    memcpy(value, &d, sizeof d);
}

// 10^k for k = -160 to 160, exact in decimal floating point.
static decimal powers[321];

static decimal power_of_ten(int k)
{
    if (powers[160] == 0) {
        powers[160] = 1;
        for (int i = 1; i <= 160; i++) {
            powers[160 + i] = powers[159 + i] * 10;
            powers[160 - i] = powers[161 - i] / 10;
        }
    }
    return powers[160 + k];
}

void base_from_digits(const uint8_t *digits, const int *counts, const int *exponents,
                      const int *signs, int n, base_decimal *out)
{
    power_of_ten(0);
    for (int i = 0; i < n; i++) {
        const uint8_t *d = digits + 17 * i;
        const int count = counts[i], high = count < 8 ? count : 8;
        uint64_t first = 0, rest = 0;
        for (int j = 0; j < high; j++)
            first = first * 100 + d[j];
        for (int j = high; j < count; j++)
            rest = rest * 100 + d[j];
        decimal value = (decimal)first * powers[160 + 2 * (count - high)] + (decimal)rest;
        value *= powers[160 + 2 * (exponents[i] - count)];
        store(&out[i], signs[i] ? value : -value);
    }
}

void base_add(const base_decimal *values, int n, base_decimal *out)
{
    for (int i = 0; i < n; i++)
        store(&out[i], load(&values[i]) + load(&values[(i + 1) % n]));
}

void base_mul(const base_decimal *values, int n, base_decimal *out)
{
    for (int i = 0; i < n; i++)
        store(&out[i], load(&values[i]) * load(&values[(i + 1) % n]));
}

void base_div(const base_decimal *values, const int *divisors, int n, base_decimal *out)
{
    for (int i = 0; i < n; i++)
        store(&out[i], load(&values[i]) / (decimal)divisors[i]);
}

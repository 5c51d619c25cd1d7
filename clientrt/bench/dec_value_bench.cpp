// Times the DECIMAL operations against the compiler's _Decimal128 on one fixed table of values:
// mixed signs, exponents and digit counts, a quarter of them with a 17th digit to round.
//
//     clientrt_dec_bench [--smoke]
#include "clientrt/bench/dec_decimal128.h"
#include "clientrt/dec_value.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{

// Builds one table of values, then runs each DECIMAL operation and its _Decimal128 counterpart
// over it and prints the two times. Every measurement goes through time_per_value, which repeats a
// pass and keeps the fastest, and report prints the pair. Both sides start from the same digits,
// counts, exponents and signs, and results go to separate arrays, so the inputs stay the same from
// round to round.
constexpr int VALUES = 512;
constexpr int DIVISORS[] = {12, 24, 60, 100};

struct Table {
    // Value i owns the 17 bytes from 17 * i, however many it uses; its count says how many to
    // read. A digit is one byte from 0 to 99.
    std::vector<uint8_t> digits = std::vector<uint8_t>(17 * VALUES); // as dec_from_digits takes
    std::vector<int> counts, exponents, signs, divisors;
    std::vector<dec_value> values;
};

Table make_table()
{
    Table table;
    std::mt19937 random(3105);
    for (int i = 0; i < VALUES; i++) {
        const int count = i % 4 == 3 ? 17 : 1 + static_cast<int>(random() % 16);
        uint8_t *d = &table.digits[17 * i];
        for (int j = 0; j < count; j++)
            d[j] = static_cast<uint8_t>(random() % 100);
        // Redraws both ends as 1 to 99, so that no value starts or ends with a zero digit. With a
        // count of 1 both lines write the same byte and the second draw stands.
        d[0] = static_cast<uint8_t>(1 + random() % 99);
        d[count - 1] = static_cast<uint8_t>(1 + random() % 99);
        table.counts.push_back(count);
        table.exponents.push_back(static_cast<int>(random() % 21) - 10);
        table.signs.push_back(static_cast<int>(random() % 2));
        table.divisors.push_back(DIVISORS[i % 4]);
        dec_value value;
        dec_from_digits(&value, table.signs[i], table.exponents[i], d, count);
        table.values.push_back(value);
    }
    return table;
}

// Nanoseconds per value of one pass, the best of `rounds` passes.
double time_per_value(int rounds, const std::function<void()> &pass)
{
    double best = 1e30;
    for (int round = 0; round < rounds; round++) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        // A pass must handle exactly VALUES values for this division to hold. The minimum discards
        // passes that other work on the machine made longer.
        best = std::min(best, took.count() / VALUES);
    }
    return best;
}

void report(const char *name, double ours, double base)
{
    // The two lines print inverse quotients: 10 ns against a base of 20 ns gives ratio 2.00 here
    // and ours/base 0.50 below.
    std::printf("ROW %s ours_ns %.2f base_ns %.2f ratio %.2f\n", name, ours, base, base / ours);
    std::printf("%s: ours/base %.2f (target: at most 1)\n", name, ours / base);
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int rounds = smoke ? 2 : 2000;
    const Table table = make_table();
    std::vector<base_decimal> base(VALUES), base_out(VALUES);
    base_from_digits(table.digits.data(), table.counts.data(), table.exponents.data(),
                     table.signs.data(), VALUES, base.data());
    std::vector<dec_value> out(VALUES);
    const dec_value *v = table.values.data();

    const double add = time_per_value(rounds, [&] {
        for (int i = 0; i < VALUES; i++)
            dec_add(&v[i], &v[(i + 1) % VALUES], &out[i]);
    });
    const double base_add_ns =
        time_per_value(rounds, [&] { base_add(base.data(), VALUES, base_out.data()); });
    report("dec_add", add, base_add_ns);

    const double mul = time_per_value(rounds, [&] {
        for (int i = 0; i < VALUES; i++)
            dec_mul(&v[i], &v[(i + 1) % VALUES], &out[i]);
    });
    const double base_mul_ns =
        time_per_value(rounds, [&] { base_mul(base.data(), VALUES, base_out.data()); });
    report("dec_mul", mul, base_mul_ns);

    const double div = time_per_value(rounds, [&] {
        for (int i = 0; i < VALUES; i++) {
            // The division works in place, so each round starts from a fresh copy; otherwise later
            // rounds would divide earlier quotients. The copy is part of the measured time.
            out[i] = v[i];
            dec_div_small(&out[i], table.divisors[i], nullptr);
        }
    });
    const double base_div_ns = time_per_value(
        rounds, [&] { base_div(base.data(), table.divisors.data(), VALUES, base_out.data()); });
    report("dec_div_small", div, base_div_ns);

    const double from = time_per_value(rounds, [&] {
        for (int i = 0; i < VALUES; i++)
            dec_from_digits(&out[i], table.signs[i], table.exponents[i], &table.digits[17 * i],
                            table.counts[i]);
    });
    const double base_from_ns = time_per_value(rounds, [&] {
        base_from_digits(table.digits.data(), table.counts.data(), table.exponents.data(),
                         table.signs.data(), VALUES, base_out.data());
    });
    report("dec_from_digits", from, base_from_ns);
    return 0;
}

// DECIMAL operations against exact decimal arithmetic done here in a plainer way: whole base-100
// digit strings, aligned and added or multiplied in full, then rounded once.
#include "clientrt/dec_value.h"
#include "clientrt/error_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

// An exact value: base-100 digits, the most significant first, and the power of the last one.
struct Exact {
    bool negative = false;
    std::vector<int> digits;
    int last_power = 0;
};

// Text such as "-12.5", "6E-33" or "NULL".
dec_value parse(const std::string &text)
{
    if (text == "NULL")
        return DEC_NULL_VALUE;
    std::string mantissa = text;
    int exponent10 = 0;
    if (const size_t e = text.find('E'); e != std::string::npos) {
        mantissa = text.substr(0, e);
        exponent10 = std::stoi(text.substr(e + 1));
    }
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits = mantissa;
    if (const size_t point = mantissa.find('.'); point != std::string::npos) {
        digits.erase(point, 1);
        exponent10 -= static_cast<int>(mantissa.size() - point - 1);
    }
    if (exponent10 % 2 != 0) // whole base-100 digits end at an even power of ten
        digits += '0', exponent10--;
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    std::vector<int> pairs;
    for (size_t i = 0; i < digits.size(); i += 2)
        pairs.push_back((digits[i] - '0') * 10 + digits[i + 1] - '0');
    int last_power = exponent10 / 2;
    while (!pairs.empty() && pairs.back() == 0)
        pairs.pop_back(), last_power++;
    while (!pairs.empty() && pairs.front() == 0)
        pairs.erase(pairs.begin());
    if (pairs.empty())
        return DEC_ZERO_VALUE;
    dec_value value{};
    value.sign = negative ? DEC_NEGATIVE : DEC_POSITIVE;
    value.count = static_cast<int16_t>(pairs.size());
    value.exponent = static_cast<int16_t>(last_power + pairs.size());
    std::copy(pairs.begin(), pairs.end(), value.digits);
    return value;
}

std::string show(const dec_value &v)
{
    std::string text =
        "{exp " + std::to_string(v.exponent) + ", sign " + std::to_string(v.sign) + ", digits";
    for (int i = 0; i < v.count; i++)
        text += " " + std::to_string(v.digits[i]);
    return text + "}";
}

void expect_value(const dec_value &actual, const dec_value &expected, const std::string &what)
{
    EXPECT_EQ(show(actual), show(expected)) << what;
    EXPECT_TRUE(std::all_of(actual.digits + std::max<int>(actual.count, 0), actual.digits + 16,
                            [](uint8_t d) { return d == 0; }))
        << what << ": digits past the count";
}

Exact exact(const dec_value &v)
{
    return {v.sign == DEC_NEGATIVE, std::vector<int>(v.digits, v.digits + v.count),
            v.exponent - v.count};
}

// Little-endian digits of |x| on a grid whose lowest power is `low`.
std::vector<int> on_grid(const Exact &x, int low)
{
    std::vector<int> grid(x.last_power - low, 0);
    for (auto d = x.digits.rbegin(); d != x.digits.rend(); ++d)
        grid.push_back(*d);
    return grid;
}

int compare_grids(std::vector<int> a, std::vector<int> b)
{
    a.resize(std::max(a.size(), b.size())), b.resize(a.size());
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// The exact value rounded to 16 digits, the 17th deciding (50 and up round away from zero).
dec_value rounded(bool negative, std::vector<int> little, int low)
{
    while (!little.empty() && little.back() == 0)
        little.pop_back();
    if (little.empty())
        return DEC_ZERO_VALUE;
    std::vector<int> big(little.rbegin(), little.rend());
    int exponent = low + static_cast<int>(big.size());
    if (big.size() > 16) {
        const bool up = big[16] >= 50;
        big.resize(16);
        for (int i = 15; up && i >= 0; i--) {
            if (++big[i] < 100)
                break;
            big[i] = 0;
            if (i == 0)
                big.insert(big.begin(), 1), big.resize(16), exponent++;
        }
    }
    while (big.back() == 0)
        big.pop_back();
    dec_value value{};
    value.sign = negative ? DEC_NEGATIVE : DEC_POSITIVE;
    value.count = static_cast<int16_t>(big.size());
    value.exponent = static_cast<int16_t>(exponent);
    std::copy(big.begin(), big.end(), value.digits);
    return value;
}

dec_value exact_sum(const dec_value &a, const dec_value &b)
{
    const Exact x = exact(a), y = exact(b);
    const int low = std::min(x.last_power, y.last_power);
    std::vector<int> p = on_grid(x, low), q = on_grid(y, low);
    bool negative = x.negative;
    if (x.negative != y.negative && compare_grids(p, q) < 0)
        std::swap(p, q), negative = y.negative;
    p.resize(std::max(p.size(), q.size()) + 1), q.resize(p.size());
    int carry = 0;
    for (size_t i = 0; i < p.size(); i++) {
        int d = x.negative == y.negative ? p[i] + q[i] + carry : p[i] - q[i] - carry;
        carry = d >= 100 ? 1 : d < 0 ? 1 : 0;
        p[i] = d >= 100 ? d - 100 : d < 0 ? d + 100 : d;
    }
    return rounded(negative, p, low);
}

dec_value exact_product(const dec_value &a, const dec_value &b)
{
    const Exact x = exact(a), y = exact(b);
    std::vector<long> wide(x.digits.size() + y.digits.size() + 1, 0);
    for (size_t i = 0; i < x.digits.size(); i++)
        for (size_t j = 0; j < y.digits.size(); j++)
            wide[(x.digits.size() - 1 - i) + (y.digits.size() - 1 - j)] +=
                long{x.digits[i]} * y.digits[j];
    std::vector<int> little;
    long carry = 0;
    for (long w : wide)
        little.push_back(static_cast<int>((w + carry) % 100)), carry = (w + carry) / 100;
    return rounded(x.negative != y.negative, little, x.last_power + y.last_power);
}

TEST(Decimal, FromDigitsNormalisesAndRoundsAtTheSeventeenthDigit)
{
    std::vector<uint8_t> ones(16, 1), nines(16, 99);
    const struct {
        std::string name;
        int sign, exponent;
        std::vector<uint8_t> digits;
        std::string expected;
        int32_t code;
        int exponent_after = 0; // for the codes: the exponent that stays
    } cases[] = {
        {"17 digits ending in 50",
         1,
         1,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 50},
         "0.01010101010101010101010101010102E2",
         0},
        {"17 digits ending in 49",
         0,
         0,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 49},
         "-0.01010101010101010101010101010101",
         0},
        {"99s carry into a new digit",
         1,
         0,
         {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 50},
         "1",
         0},
        {"rounding leaves zeros at the end",
         1,
         1,
         {12, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 60, 7},
         "13",
         0},
        {"zeros at both ends", 1, 3, {0, 0, 5, 0}, "5", 0},
        {"no digits but zeros", 0, 7, {0, 0}, "0", 0},
        {"NULL", -1, 3, {5}, "NULL", 0},
        {"exponent 64", 1, 64, {7}, "", ERR_OVERFLOW, 63},
        {"a carry to exponent 64",
         1,
         63,
         {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
         "",
         ERR_OVERFLOW,
         63},
        {"exponent -65", 1, -65, {7}, "", ERR_UNDERFLOW, -64},
        {"leading zeros that underflow", 1, -64, {0, 7}, "", ERR_UNDERFLOW, -64},
    };
    for (const auto &c : cases) {
        dec_value result;
        EXPECT_EQ(dec_from_digits(&result, c.sign, c.exponent, c.digits.data(),
                                  static_cast<int>(c.digits.size())),
                  c.code)
            << c.name;
        if (c.code == 0)
            expect_value(result, parse(c.expected), c.name);
        else
            EXPECT_EQ(result.exponent, c.exponent_after) << c.name;
    }
}

TEST(Decimal, IntegersBothWays)
{
    const struct {
        std::string text;
        int32_t integer, code;
    } to_int[] = {
        {"2147483647", INT32_MAX, 0},
        {"-2147483647", -INT32_MAX, 0},
        {"2147483647.5", 0, ERR_OVERFLOW},
        {"2147483648", 0, ERR_OVERFLOW},
        {"-2147483648", 0, ERR_OVERFLOW},
        {"1E12", 0, ERR_OVERFLOW},
        {"12.99", 12, 0},
        {"-12.99", -12, 0},
        {"0.5", 0, 0},
        {"0", 0, 0},
        {"100", 100, 0},
        {"NULL", INT32_MIN, 0},
    };
    for (const auto &c : to_int) {
        const dec_value value = parse(c.text);
        int32_t result = 77;
        EXPECT_EQ(dec_to_int(&value, &result), c.code) << c.text;
        EXPECT_EQ(result, c.code ? 77 : c.integer) << c.text;
    }
    for (const auto &[integer, text] :
         std::vector<std::pair<int32_t, std::string>>{{INT32_MIN, "NULL"},
                                                      {INT32_MAX, "2147483647"},
                                                      {-5, "-5"},
                                                      {0, "0"},
                                                      {100, "100"},
                                                      {-INT32_MAX, "-2147483647"}}) {
        dec_value value;
        EXPECT_EQ(dec_from_int(integer, &value), 0);
        expect_value(value, parse(text), text);
        int32_t back;
        EXPECT_EQ(dec_to_int(&value, &back), 0);
        EXPECT_EQ(back, integer);
    }
}

TEST(Decimal, SumsAndProducts)
{
    const std::string sixteen_99s = "0." + std::string(32, '9');
    const struct {
        std::string a, b, sum, product;
        int32_t sum_code = 0, product_code = 0;
    } cases[] = {
        {"5", "-7", "-2", "-35"},
        {"0.1", "NULL", "NULL", "NULL"},
        {"NULL", "0", "NULL", "NULL"},
        {"3.25", "-3.25", "0", "-10.5625"},
        {"0", "-4.5", "-4.5", "0"},
        // The smaller operand lies past the 17 digits of a work area on the larger one's digits.
        {"1", "-6E-33", sixteen_99s, "-6E-33"},
        {"1", "-6E-31", "0.9999999999999999999999999999994", "-6E-31"},
        {"1", "5E-31", "1.000000000000000000000000000001", "5E-31"},
        {"1", "4.9E-31", "1", "4.9E-31"},
        {"1E60", "1E-60", "1E60", "1"},
        {"-1E60", "3E-70", "-1E60", "-3E-10"},
        {sixteen_99s, "1E-32", "1", "0.99999999999999999999999999999999E-32"},
        {"9.9E125", "9.9E125", "", "", ERR_OVERFLOW, ERR_OVERFLOW},
        {"1E-100", "1E-100", "2E-100", "", 0, ERR_UNDERFLOW},
    };
    for (const auto &c : cases) {
        const dec_value a = parse(c.a), b = parse(c.b);
        dec_value sum, product;
        EXPECT_EQ(dec_add(&a, &b, &sum), c.sum_code) << c.a << " + " << c.b;
        EXPECT_EQ(dec_mul(&a, &b, &product), c.product_code) << c.a << " * " << c.b;
        if (c.sum_code == 0)
            expect_value(sum, parse(c.sum), c.a + " + " + c.b);
        if (c.product_code == 0)
            expect_value(product, parse(c.product), c.a + " * " + c.b);
    }
    dec_value in_place = parse("2.5");
    EXPECT_EQ(dec_add(&in_place, &in_place, &in_place), 0);
    EXPECT_EQ(dec_mul(&in_place, &in_place, &in_place), 0);
    expect_value(in_place, parse("25"), "in place");
}

dec_value random_value(std::mt19937 &random)
{
    dec_value value{};
    value.sign = random() % 2 ? DEC_POSITIVE : DEC_NEGATIVE;
    value.count = static_cast<int16_t>(1 + random() % 16);
    // Mostly close together, sometimes far apart.
    value.exponent = static_cast<int16_t>(random() % 4 ? static_cast<int>(random() % 21) - 10
                                                       : static_cast<int>(random() % 61) - 30);
    for (int i = 0; i < value.count; i++)
        value.digits[i] = static_cast<uint8_t>(random() % 3 ? random() % 100 : 99);
    value.digits[0] = static_cast<uint8_t>(1 + random() % 99);
    value.digits[value.count - 1] = static_cast<uint8_t>(1 + random() % 99);
    return value;
}

TEST(Decimal, AgreesWithExactArithmeticOnRandomValues)
{
    std::mt19937 random(20);
    for (int round = 0; round < 20000; round++) {
        const dec_value a = random_value(random);
        dec_value b = random_value(random);
        if (round % 10 == 0) // near cancellation: the same digits with a small change
            b = a, b.sign = 1 - a.sign, b.digits[b.count - 1] ^= 1,
            b.digits[b.count - 1] = std::max<uint8_t>(b.digits[b.count - 1], 1);
        const std::string what = show(a) + " and " + show(b);
        dec_value sum, product;
        ASSERT_EQ(dec_add(&a, &b, &sum), 0) << what;
        ASSERT_EQ(dec_mul(&a, &b, &product), 0) << what;
        expect_value(sum, exact_sum(a, b), what + ": sum");
        expect_value(product, exact_product(a, b), what + ": product");

        dec_value negated_b = b;
        negated_b.sign = static_cast<int16_t>(1 - b.sign);
        const dec_value difference = exact_sum(a, negated_b);
        const int order = difference.count == 0 ? 0 : difference.sign == DEC_NEGATIVE ? -1 : 1;
        ASSERT_EQ(dec_compare(&a, &b), order) << what;
        ASSERT_EQ(dec_compare(&b, &a), -order) << what;
        if (HasFailure())
            return;
    }
}

TEST(Decimal, CompareNullAndZero)
{
    const dec_value null = DEC_NULL_VALUE, zero = DEC_ZERO_VALUE, minus = parse("-0.01"),
                    plus = parse("1E-60");
    EXPECT_EQ(dec_compare(&null, &zero), -2);
    EXPECT_EQ(dec_compare(&zero, &null), -2);
    EXPECT_EQ(dec_compare(&zero, &zero), 0);
    EXPECT_EQ(dec_compare(&minus, &zero), -1);
    EXPECT_EQ(dec_compare(&zero, &plus), -1);
}

TEST(Decimal, TruncateCutsWithoutRounding)
{
    const struct {
        std::string value;
        int places;
        std::string expected;
    } cases[] = {
        {"3.14159", 2, "3.14"}, {"3.14159", 3, "3.141"}, {"3.14159", 0, "3"},
        {"0.12", 1, "0.1"},     {"0.10", 1, "0.1"},      {"0.05", 1, "0"},
        {"0.129", 2, "0.12"},   {"123.456", 0, "123"},   {"0.5", 0, "0"},
        {"-7.25", 1, "-7.2"},   {"-7.25", 2, "-7.25"},   {"12.3", 4, "12.3"},
        {"0", 3, "0"},          {"NULL", 1, "NULL"},     {"1E-40", 10, "0"},
        {"99.99", 1, "99.9"},   {"1234", 1, "1234"},
    };
    for (const auto &c : cases) {
        dec_value value = parse(c.value);
        dec_truncate(&value, c.places);
        expect_value(value, parse(c.expected), c.value + " to " + std::to_string(c.places));
    }
}

TEST(Decimal, DivideSmallByEachUnitCount)
{
    const struct {
        std::string value;
        int divisor;
        std::string quotient;
        int remainder;
    } cases[] = {
        {"125", 12, "10", 5},      {"1205", 12, "100", 5},
        {"1440", 24, "60", 0},     {"3599", 60, "59", 59},
        {"86399", 100, "863", 99}, {"5", 12, "0", 5},
        {"0.25", 12, "0.02", 1},   {"-7230", 60, "-120", 30},
        {"7200", 60, "100", 12}, // 72 / 60, in hundreds: the digit string is divided  {"0", 24,
                                 // "0", 0},
    };
    for (const auto &c : cases) {
        dec_value value = parse(c.value);
        int32_t remainder = -1;
        EXPECT_EQ(dec_div_small(&value, c.divisor, &remainder), c.remainder) << c.value;
        EXPECT_EQ(remainder, c.remainder) << c.value;
        expect_value(value, parse(c.quotient), c.value + " / " + std::to_string(c.divisor));
    }
}

} // namespace

// printf- and scanf-style numbers through the exported variadic functions, in the single-byte
// test locales and the multibyte one.
#include "locale/tests/numeric_support.h"
#include "locale/zm_convspec.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// Formats and scans numbers, characters and strings through the variadic functions and compares
// the results with literal texts and values. Formatting goes through format() and format_in(),
// which widen the spec, call zm_wcsfnum and bring back either the output as bytes or the locale's
// error number. Scanning takes the same route through a local lambda around zm_wcspnum, while the
// multibyte functions are called directly. The error number stays in the locale between calls, so
// both helpers clear it first. The last test joins the two directions and takes its expected
// floating-point values from strtod.
class NumberFormat : public testing::Test
{
protected:
    test::TestLocale latin1{test::latin1_locale()};
    test::TestLocale comma{test::comma_locale()};
    test::TestLocale euc{test::euc_numeric_locale()};

    // zm_wcsfnum into a buffer of `capacity`, as multibyte text; "error N" on failure.
    template <typename... Arguments>
    std::string format_in(zm_locale *locale, const char *spec, int capacity, Arguments... arguments)
    {
        // The extra element holds the terminator. The 0xEEEE fill makes the zero check below prove
        // that the formatter wrote the terminator itself.
        std::vector<zm_wchar> output(capacity + 1, 0xEEEE);
        const wide_string wide_spec = wide(locale, spec);
        locale->error = 0;
        const int count =
            zm_wcsfnum(locale, output.data(), capacity, wide_spec.c_str(), arguments...);
        if (count < 0)
            return "error " + std::to_string(locale->error);
        EXPECT_EQ(output[count], 0u);
        return narrow(locale, output.data());
    }
    template <typename... Arguments>
    std::string format(zm_locale *locale, const char *spec, Arguments... arguments)
    {
        // 400 values hold even 1e308 under %f, which needs 316.
        return format_in(locale, spec, 400, arguments...);
    }
};

TEST_F(NumberFormat, Integers)
{
    EXPECT_EQ(format(latin1, "%d|%d", -5, 7), "-5|7");
    EXPECT_EQ(format(latin1, "%-4d|%d", 1, 2), "1   |2");
    EXPECT_EQ(format(latin1, "%6d|%06d|%-6d|", -42, -42, -42), "   -42|-00042|-42   |");
    // Unlike C, a zero with precision 0 still writes its digit.
    EXPECT_EQ(format(latin1, "%.0d|%.3d|%5.3d", 0, 7, 7), "0|007|  007");
    EXPECT_EQ(format(latin1, "%#o|%#x|%#X|%o", 8, 255, 255, 0), "010|0xff|0XFF|0");
    // %x, %X, %b and %q take signed values and write a sign before the magnitude, so -255 gives
    // -ff; only %u wraps. %q is base 4: 7 = 1*4 + 3 gives 13.
    EXPECT_EQ(format(latin1, "%x|%X|%b|%q|%u", -255, 255, 5, 7, -1), "-ff|FF|101|13|4294967295");
    // h cuts the argument to 16 bits: 65535 becomes -1 as signed, 65537 becomes 1 as unsigned.
    EXPECT_EQ(format(latin1, "%hd|%hu|%ld", 65535, 65537, 12L), "-1|1|12");
    EXPECT_EQ(format(latin1, "%'d|%'d", 1234567, -999), "1,234,567|-999");
    EXPECT_EQ(format(latin1, "%*d|%.*d", 4, 1, 3, 2), "   1|002");
    // The empty positive sign: + and blank write nothing.
    EXPECT_EQ(format(latin1, "%+d|% d", 5, 5), "5|5");
    // This locale's signs are two characters long, and the blank flag writes as many blanks as the
    // positive sign has. Its grouping is three digits, then twos.
    EXPECT_EQ(format(comma, "%+d|% d|%d|%'d", 5, 5, -5, 1234567), "++5|  5|--5|12''34''567");
    // The literals are split because a hex escape would take following digits as part of itself.
    EXPECT_EQ(format(euc, "%'d", -1234), "\xA1\xDD"
                                         "1\xA1\xA4"
                                         "234");
    // A width in display columns: the two-column sign leaves two blanks of six.
    EXPECT_EQ(format(euc, "%6d", -42), "  \xA1\xDD"
                                       "42");
    EXPECT_EQ(format(latin1, "%d%%", 100), "100%");
}

TEST_F(NumberFormat, FloatingPoint)
{
    EXPECT_EQ(format(latin1, "%'.2f", 1234567.891), "1,234,567.89");
    // The tie 2.5 goes to the even digit 2, and # keeps the point though no decimals follow.
    EXPECT_EQ(format(latin1, "%.2f|%f|%.0f|%#.0f", 2.345, -0.5, 2.5, 3.0), "2.35|-0.500000|2|3.");
    // The positive sign stands in the exponent, right-aligned in the sign field.
    EXPECT_EQ(format(latin1, "%e|%E", 12345.678, 1e100), "1.234568e 04|1.000000E 100");
    EXPECT_EQ(format(latin1, "%e", 1.5e-7), "1.500000e-07");
    EXPECT_EQ(format(comma, "%e|%+.1f|%'.1f", 12345.678, 1.25, -1234567.0),
              "1,234568e++04|++1,2|--12''34''567,0");
    // %g turns to the exponent form when the exponent is below -4 or reaches the precision of 6,
    // so 123456 stays plain and 1234567 does not. # keeps the trailing zeros.
    EXPECT_EQ(format(latin1, "%g|%g|%g|%G|%#g", 0.0001, 123456.0, 1234567.0, 1e-5, 1.5),
              "0.0001|123456|1.23457e 06|1E-05|1.50000");
    EXPECT_EQ(format(latin1, "%10.2f|%-10.2f|%010.2f|", -1.5, 1.5, -1.5),
              "     -1.50|1.50      |-000001.50|");
    // The grouped number has 11 characters, so one zero fills the width of 12, and no separator is
    // put after it.
    EXPECT_EQ(format(latin1, "%'012.1f", 1234567.0), "01,234,567.0");
    EXPECT_EQ(format(euc, "%'.1f", 1234.25), "1\xA1\xA4"
                                             "234\xA1\xA5"
                                             "2");
    EXPECT_EQ(format(latin1, "%f|%f|%5f|%e", NAN, -INFINITY, INFINITY, -NAN),
              "nan|-inf|  inf|-nan");
}

TEST_F(NumberFormat, LongTextsAreWrittenWholeOrRefused)
{
    // 309 integer digits, the point and 6 decimals make 316.
    const std::string huge = format(latin1, "%f", 1e308);
    EXPECT_EQ(huge.size(), 316u);
    EXPECT_EQ(huge.substr(0, 4), "1000");
    EXPECT_EQ(format(latin1, "%f", -1e308).size(), 317u);
    EXPECT_EQ(format_in(latin1, "%f", 100, 1e308), "error 14");
    // 309 digits in threes take 102 separators; the total of 418 is why the capacity is 500 here.
    EXPECT_EQ(format_in(latin1, "%'f", 500, 1e308).size(), 316u + 102);
    EXPECT_EQ(format(latin1, "%.300f", 1.0).size(), 302u);
    // The precision is near the int maximum, so a length computed from it must not overflow before
    // it is compared with the capacity.
    EXPECT_EQ(format(latin1, "%.2147483000f", 1.0), "error 14");
    EXPECT_EQ(format(latin1, "%.2147483000e", 1.0), "error 14");
    // The limit here is the field width, not the buffer: 100 is refused although 400 values are
    // free, and 99 passes.
    EXPECT_EQ(format(latin1, "%100f", 1.0), "error 14");
    EXPECT_EQ(format(latin1, "%99f", 1.0).size(), 99u);
    EXPECT_EQ(format_in(latin1, "%20d", 8, 1), "error 14");
    // A width too large for an int has an error number of its own, apart from that for output that
    // does not fit.
    EXPECT_EQ(format(latin1, "%99999999999d", 1), "error 45");
    EXPECT_EQ(format_in(latin1, "abc", 2), "error 14");
    EXPECT_EQ(format(latin1, "%k", 1), "error 22");
    EXPECT_EQ(format(latin1, "%5", 1), "error 15");
}

TEST_F(NumberFormat, CharactersAndStrings)
{
    // The width of %s is also a maximum, unlike in C: %5s cuts abcdefg to abcde. Without width or
    // precision the text is written whole.
    EXPECT_EQ(format(latin1, "%5s|%-8s|%.2s|%s", "abcdefg", "ab", "xyz", "whole"),
              "abcde|ab      |xy|whole");
    const wide_string wide_text = wide(latin1, "wide");
    EXPECT_EQ(format(latin1, "%ls|%3c|%-3lc|", wide_text.c_str(), "q", zm_wchar{'r'}),
              "wide|  q|r  |");
    // Padding counts display columns: the one character fills two of the four.
    EXPECT_EQ(format(euc, "%4s|", "\xA4\xA2"), "  \xA4\xA2|");
    EXPECT_EQ(format_in(latin1, "%s", 4, "abcdef"), "error 14");
}

TEST_F(NumberFormat, MultibyteFormatter)
{
    char output[64];
    // The result counts bytes, not characters: 10 for the first number, 1 for the bar and 3 for
    // the signed 7.
    EXPECT_EQ(zm_mbsfnum(euc, output, 63, "%'.2f|%d", 1234.5, -7), 14);
    EXPECT_EQ(std::string(output), "1\xA1\xA4"
                                   "234\xA1\xA5"
                                   "50|\xA1\xDD"
                                   "7");
    euc->error = 0;
    EXPECT_EQ(zm_mbsfnum(euc, output, 5, "%d", 123456), -1);
    EXPECT_EQ(euc->error, ZM_ETOOSMALL);
}

TEST_F(NumberFormat, Scanning)
{
    // Returns the number of stored conversions, or -1 if matching fails before the first one. The
    // targets go through a variadic call, so their pointer types must fit the spec exactly.
    const auto scan = [&](zm_locale *locale, const char *input, const char *spec, auto... targets) {
        const wide_string wide_input = wide(locale, input);
        const wide_string wide_spec = wide(locale, spec);
        locale->error = 0;
        return zm_wcspnum(locale, wide_input.c_str(), wide_spec.c_str(), targets...);
    };
    int a = 0, b = 0, c = 0;
    // %*d reads the 2 but neither stores nor counts it.
    EXPECT_EQ(scan(latin1, "1 2 3", "%d %*d %d", &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    a = b = 0;
    EXPECT_EQ(scan(latin1, "1 x", "%d %d", &a, &b), 1);
    EXPECT_EQ(a, 1);
    // Literal text that matches without a conversion gives 0, which differs from the -1 of a
    // mismatch.
    EXPECT_EQ(scan(latin1, "100%", "100%%"), 0);
    EXPECT_EQ(scan(latin1, "100x", "100%%"), -1);
    EXPECT_EQ(latin1->error, ZM_EMISMATCH);
    EXPECT_EQ(scan(latin1, "42", "%2000000000d", &a), 1);
    EXPECT_EQ(a, 42);
    // %u refuses a sign, where C's scanf would accept and wrap it.
    EXPECT_EQ(scan(latin1, "-5", "%u", &a), -1);
    EXPECT_EQ(scan(latin1, "5", "%k", &a), -1);

    double x = 0, y = 0;
    // The fifth column is read; the rest has no integer digit.
    EXPECT_EQ(scan(latin1, "12345.5", "%5f%f", &x, &y), 1);
    EXPECT_EQ(x, 12345.0);
    // The five columns take in the whole of 1.5e3, so the exponent counts towards the width.
    EXPECT_EQ(scan(latin1, "1.5e3 7", "%5f %d", &x, &a), 2);
    EXPECT_EQ(x, 1500.0);
    EXPECT_EQ(scan(latin1, "1,234.5 ff 101", "%'f %x %b", &x, &a, &b), 3);
    EXPECT_EQ(x, 1234.5);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, 5);
    short s = 0;
    long l = 0;
    EXPECT_EQ(scan(latin1, "-7 70000", "%hd %ld", &s, &l), 2);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(l, 70000);
    EXPECT_EQ(scan(comma, "--42 --1''234,5", "%d %'f", &a, &x), 2);
    EXPECT_EQ(a, -42);
    EXPECT_EQ(x, -1234.5);

    char word[16];
    zm_wchar wide_word[16];
    char one[4] = {};
    // %3ls stops after def, %*s drops the remaining gh, and %c gets the q after the blank.
    EXPECT_EQ(scan(latin1, "abc defgh q", "%s %3ls%*s %c", word, wide_word, one), 3);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(narrow(latin1, wide_word), "def");
    EXPECT_EQ(one[0], 'q');
    EXPECT_EQ(scan(latin1, "abc", "%3.1c", word), -1);
    EXPECT_EQ(latin1->error, ZM_EMISMATCH);

    EXPECT_EQ(zm_mbspnum(euc,
                         "\xA1\xDD"
                         "12\xA1\xA5"
                         "5 \xA4\xA2",
                         "%lf %s", &x, word),
              2);
    EXPECT_EQ(x, -12.5);
    EXPECT_STREQ(word, "\xA4\xA2");
    (void)c;
}

// The C library's form of a number text: ASCII point and signs, no separators.
std::string c_text(zm_locale *locale, std::string text)
{
    const auto replace = [&](const char *from, const char *to) {
        // An empty text is found at every position, so the loop would insert without end; the
        // positive sign of latin1 is such a text.
        if (!*from)
            return;
        // Goes on behind the inserted text, so a replacement is not searched again.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += std::strlen(to))
            text.replace(at, std::strlen(from), to);
    };
    // Separators go before the decimal point is rewritten; in a locale that groups with a point,
    // the reverse order would delete the new decimal point too.
    replace(locale->numeric.separators.thousands.text, "");
    replace(locale->numeric.separators.decimal_point.text, ".");
    replace(locale->numeric_signs.negative.text, "-");
    replace(locale->numeric_signs.positive.text, "+");
    // An empty positive sign leaves a blank in the exponent, as in 1.234568e 04, where strtod
    // would stop before the exponent.
    replace(" ", "+");
    return text;
}

// What %d, %'d, %'.6f and %e write reads back to the number that the text denotes.
TEST_F(NumberFormat, RoundTrips)
{
    // The fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937 random(1818);
    std::uniform_real_distribution<double> exponents(-30, 30);
    for (zm_locale *locale : {latin1.get(), comma.get(), euc.get()}) {
        for (int i = 0; i < 200; i++) {
            const auto number = static_cast<int32_t>(random());
            // Magnitudes run from 1e-30 to below 1e33; the last factor also yields zero.
            const double value =
                (random() & 1 ? -1 : 1) * std::pow(10.0, exponents(random)) * (random() % 1000);
            int plain = 0, grouped = 0;
            double fixed = 0, exponent = 0;
            std::vector<zm_wchar> text(512);
            const wide_string spec = wide(locale, "%d %'d %'.6f %e");
            ASSERT_GT(
                zm_wcsfnum(locale, text.data(), 511, spec.c_str(), number, number, value, value),
                0);
            // Reading takes no precision, and %f reads what %e wrote.
            const wide_string read = wide(locale, "%d %'d %'f %f");
            ASSERT_EQ(
                zm_wcspnum(locale, text.data(), read.c_str(), &plain, &grouped, &fixed, &exponent),
                4)
                << narrow(locale, text.data());
            EXPECT_EQ(plain, number);
            EXPECT_EQ(grouped, number);
            // The digits of each text, read by the C library.
            EXPECT_EQ(fixed,
                      std::strtod(c_text(locale, format(locale, "%'.6f", value)).c_str(), nullptr));
            EXPECT_EQ(exponent,
                      std::strtod(c_text(locale, format(locale, "%e", value)).c_str(), nullptr));
        }
    }
}

} // namespace

// Monetary formatting and parsing in the test locales, and every layout of the table read back.
#include "locale/tests/numeric_support.h"
#include "locale/zm_convspec.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Checks that monetary amounts are written and read correctly under three test locales: a
// single-byte one, one with two-character separators and signs, and a multibyte one. The fixture's
// helpers widen the inputs with the locale under test, clear its error field, make the call and
// reduce the outcome to a value that fits a table row. Some tests edit a locale's grouping or
// layout in place, so the order of statements matters inside them. The last test joins both
// directions by parsing what was just formatted.
class Money : public testing::Test
{
protected:
    test::TestLocale latin1{test::latin1_locale()};
    test::TestLocale comma{test::comma_locale()};
    test::TestLocale euc{test::euc_numeric_locale()};

    // zm_wcsfmon as multibyte text; "error N" on failure, followed by what was written.
    std::string format_in(zm_locale *locale, const char *spec, int capacity, double value)
    {
        // The extra element is for the terminator, which the capacity does not include: with
        // capacity 4, "abcde" leaves "abcd" plus a null. The nonzero filler lets a missing
        // terminator show, which zeroed memory would hide.
        std::vector<zm_wchar> output(capacity + 1, 0xEEEE);
        const wide_string wide_spec = wide(locale, spec);
        locale->error = 0;
        const int count = zm_wcsfmon(locale, output.data(), capacity, wide_spec.c_str(), value);
        // This runs before the count is looked at, so the output has to be terminated after a
        // failed call too.
        const std::string text = narrow(locale, output.data());
        if (count < 0)
            return "error " + std::to_string(locale->error) + (text.empty() ? "" : ": " + text);
        EXPECT_EQ(count, static_cast<int>(std::char_traits<zm_wchar>::length(output.data())));
        return text;
    }
    std::string format(zm_locale *locale, const char *spec, double value)
    {
        return format_in(locale, spec, 600, value);
    }

    // zm_wcspmon of one amount: the characters read, or -1.
    int parse(zm_locale *locale, const char *input, const char *spec, double &value)
    {
        const wide_string wide_input = wide(locale, input);
        const wide_string wide_spec = wide(locale, spec);
        locale->error = 0;
        const zm_wchar *end = zm_wcspmon(locale, wide_input.c_str(), wide_spec.c_str(), &value);
        return end ? static_cast<int>(end - wide_input.c_str()) : -1;
    }
};

TEST_F(Money, Formats)
{
    // With #6 the integer part takes seven places, six digits and a separator, so 12 gets five
    // fill characters. One more blank stands in for the minus sign of a positive amount, which
    // makes both 12.50 rows equally long. That blank stays a blank when = picks another fill
    // character, and it remains when #2 is too small for 1234.5 and no fill is added.
    const struct {
        zm_locale *locale;
        const char *spec;
        double value;
        const char *text;
    } cases[] = {
        {latin1, "%n", 1234.567, "$1,234.57"},
        {latin1, "%n", -1234.567, "-$1,234.57"},
        {latin1, "%^n", 1234.567, "$1234.57"},
        {latin1, "%!n", 1234.567, "1,234.57"},
        {latin1, "%(n", -5, "($5.00)"},
        {latin1, "%+n", 5, "$5.00"},
        {latin1, "%#6n|", 12.5, "$      12.50|"},
        {latin1, "%#6n|", -12.5, "-$     12.50|"},
        {latin1, "%=*#6n", 12.5, "$ *****12.50"},
        {latin1, "%=*#2n", 1234.5, "$ 1,234.50"},
        {latin1, "%.0n", 2.5, "$3"},
        {latin1, "%.0n", 0.5, "$1"},
        {latin1, "%.0n", -2.5, "-$3"},
        {latin1, "%n", 999.996, "$1,000.00"},
        // Rounded once, from the value.
        {latin1, "%n", 0.0049996, "$0.00"},
        {latin1, "%n", 1234.5649996, "$1,234.56"},
        {latin1, "%.1n", 0.25, "$0.3"},
        {latin1, "%.3n", 1.0005, "$1.000"},
        {latin1, "%i", 1234.5, "USD 1,234.50"},
        {latin1, "%12n|%%", 5, "       $5.00|%"},
        {latin1, "%-12n|", 5, "$5.00       |"},
        {comma, "%n", 1234.5, "1''234,50 Eu"},
        {comma, "%n", -1234567.5, "--12''34''567,50 Eu"},
        {comma, "%+n", 5, "++5,00 Eu"},
        {euc, "%n", -1234.5,
         "\xA1\xDD\xA1\xEF"
         "1\xA1\xA4"
         "234\xA1\xA5"
         "50"},
        {euc, "%#4n|", 5,
         "\xA1\xEF      5\xA1\xA5"
         "00|"},
    };
    // Exact ties go away from zero: 2.5 gives $3 and -2.5 gives -$3. Rounding in two steps would
    // turn 0.0049996 into 0.005 and then 0.01, where the table wants 0.00. 1.0005 is not a tie,
    // because the nearest double lies just below it.
    for (const auto &c : cases)
        EXPECT_EQ(format(c.locale, c.spec, c.value), c.text) << c.spec << " " << c.value;
}

TEST_F(Money, Refusals)
{
    // Text in front of a failing conversion stays in the output, but the failing field leaves
    // nothing: 1e308 has 309 digits, so "x%n" keeps just the x. A width or precision of 2147483000
    // still fits in 32 bits, yet it is close enough to the limit that adding the rest of the field
    // must not wrap round to a small size.
    const struct {
        const char *spec;
        int capacity;
        double value;
        const char *text;
    } cases[] = {
        {"%d", 50, 1, "error 20"},
        {"ab%", 50, 1, "error 20: ab"},
        {"%=", 50, 1, "error 20"},
        {"%5", 50, 1, "error 20"},
        {"%#", 50, 1, "error 20"},
        {"%.", 50, 1, "error 20"},
        {"%99999999999n", 50, 1, "error 45"},
        {"%n", 50, NAN, "error 9"},
        {"%n", 50, -INFINITY, "error 9"},
        {"x%n", 100, 1e308, "error 14: x"},
        {"%.2147483000n", 100, 1, "error 14"},
        {"%2147483000n", 100, 1, "error 14"},
        {"%n", 4, 5, "error 14"},
        {"abcde", 4, 5, "error 14: abcd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_in(latin1, c.spec, c.capacity, c.value), c.text) << c.spec;
    // A grouping list that ends in 0 repeats its last size, as the numeric formatter has it.
    latin1->monetary.grouping = {3, {3, 2, 0}};
    EXPECT_EQ(format(latin1, "%n", 123456789), "$12,34,56,789.00");
    // A lone 0 has no earlier size to repeat, so the digits stay unbroken.
    latin1->monetary.grouping = {1, {0}};
    EXPECT_EQ(format(latin1, "%n", 123456789), "$123456789.00");
    // 309 digits in threes make 103 groups. With the currency sign and ".00" that is 415
    // characters, and 416 with the minus, so both fit in 500.
    latin1->monetary.grouping = {2, {3, 3}};
    // 309 digits and 102 separators.
    EXPECT_EQ(format_in(latin1, "%n", 500, 1e308).size(), 1 + 309 + 102 + 3u);
    EXPECT_EQ(format_in(latin1, "%n", 500, -1e308).size(), 2 + 309 + 102 + 3u);
}

TEST_F(Money, Parses)
{
    double value = 0;
    EXPECT_EQ(parse(latin1, "$1,234.57", "%'n", value), 9);
    EXPECT_DOUBLE_EQ(value, 1234.57);
    EXPECT_EQ(parse(latin1, "-$5.00", "%n", value), 6);
    EXPECT_DOUBLE_EQ(value, -5.0);
    EXPECT_EQ(parse(latin1, "$2,147,483,647.00", "%'n", value), 17);
    EXPECT_DOUBLE_EQ(value, 2147483647.0);
    EXPECT_EQ(parse(latin1, "USD 12.5 and", "%i and", value), 12);
    EXPECT_DOUBLE_EQ(value, 12.5);
    // The width covers the currency sign as well, so reading stops after "$5.00".
    EXPECT_EQ(parse(latin1, "$5.0012", "%5n", value), 5);
    EXPECT_DOUBLE_EQ(value, 5.0);
    EXPECT_EQ(parse(latin1, "$x", "%n", value), -1);
    EXPECT_EQ(latin1->error, ZM_ERANGE);
    EXPECT_EQ(parse(latin1, "$5", "%d", value), -1);
    EXPECT_EQ(latin1->error, ZM_EMISMATCH);
    EXPECT_EQ(parse(latin1, "#5", "%%%n", value), -1);
    EXPECT_EQ(latin1->error, ZM_EMISMATCH);
    EXPECT_EQ(parse(comma, "--1''234,50 Eu", "%'n", value), 14);
    EXPECT_DOUBLE_EQ(value, -1234.5);

    // Position 0 puts negative amounts in parentheses. The change stays in latin1, so the read of
    // a leading minus has to come before it.
    latin1->monetary_format.n_sign_posn = 0;
    EXPECT_EQ(parse(latin1, "($5.00)", "%n", value), 7);
    EXPECT_DOUBLE_EQ(value, -5.0);

    const char *text = "\xA1\xDD\xA1\xEF"
                       "1\xA1\xA4"
                       "234\xA1\xA5"
                       "50 rest";
    const char *end = zm_mbspmon(euc, text, "%'n", &value);
    // The end is a byte position. The amount has ten characters, but its sign, currency, separator
    // and decimal point take two bytes each.
    EXPECT_EQ(end, text + 14);
    EXPECT_DOUBLE_EQ(value, -1234.5);
    EXPECT_EQ(_zm_compare_wc_to_mb(euc,
                                   wide(euc, "\xA1\xEF"
                                             "1")
                                       .c_str(),
                                   "\xA1\xEF"),
              1);
    EXPECT_EQ(_zm_compare_wc_to_mb(euc, wide(euc, "1").c_str(), "\xA1\xEF"), -1);

    char output[64];
    EXPECT_EQ(zm_mbsfmon(euc, output, 63, "%n", -1234.5), 14);
    // Comparing 15 bytes covers the terminator, which the returned 14 leaves out.
    EXPECT_EQ(std::string(output, 15), std::string(text, 14) + '\0');
}

// Each layout of the table, for positive and negative amounts of both locales' sign lengths, is
// read back to the amount rounded to its fraction digits.
TEST_F(Money, EveryLayoutReadsBack)
{
    std::mt19937 random(123);
    std::uniform_real_distribution<double> amounts(0, 2e6);
    for (zm_locale *locale : {latin1.get(), comma.get()}) {
        // The negative position starts at 1 when the positive one is 0, because parentheses around
        // both would lose the sign. That leaves 24 position pairs and 144 layouts for each locale.
        for (int cs = 0; cs <= 1; cs++)
            for (int sep = 0; sep <= 2; sep++)
                for (int p_posn = 0; p_posn <= 4; p_posn++)
                    for (int n_posn = p_posn == 0 ? 1 : 0; n_posn <= 4; n_posn++) {
                        locale->monetary_format = {2, 2, cs, sep, cs, sep, p_posn, n_posn};
                        for (int i = 0; i < 6; i++) {
                            const double amount = (i & 1 ? -1 : 1) * amounts(random);
                            const double rounded = std::round(amount * 100) / 100;
                            // The writer groups by default, while the reader is given the quote
                            // flag to accept the separators.
                            for (const auto &[out, in] : {std::pair{"%n", "%'n"}, {"%i", "%'i"}}) {
                                const std::string text = format(locale, out, amount);
                                double value = 0;
                                const int read = parse(locale, text.c_str(), in, value);
                                EXPECT_EQ(read, static_cast<int>(wide(locale, text).size()))
                                    << text << " key " << cs << p_posn << n_posn << sep;
                                EXPECT_NEAR(value, rounded, 1e-6)
                                    << text << " key " << cs << p_posn << n_posn << sep;
                            }
                        }
                    }
    }
}

} // namespace

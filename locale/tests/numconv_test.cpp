// String-number conversion, the conversion-specification parser and the integer fields, in the
// single-byte test locales and the multibyte one.
#include "locale/tests/numeric_support.h"
#include "locale/zm_convspec.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{

// Checks the conversions between numbers and text, the parser for conversion specifications, and
// the routines that write and scan one integer field. The tests are mainly tables: a row names the
// input and the expected value, stopping point and error, and a loop widens the text, clears the
// locale's error and compares all three. Stopping points matter as much as values, because callers
// continue from there. One test feeds the writers' output back to a reader under many grouping
// lists, which ties the two directions together.
class NumberConversion : public testing::Test
{
protected:
    test::TestLocale latin1{test::latin1_locale()};
    test::TestLocale comma{test::comma_locale()};
    test::TestLocale euc{test::euc_numeric_locale()};

    // Replaces the numeric grouping in place and leaves the monetary one alone. Entries beyond the
    // new count keep their old contents, so the count decides where the list ends.
    void set_grouping(zm_locale *locale, std::initializer_list<int> sizes)
    {
        zm_grouping &grouping = locale->numeric.grouping;
        grouping.count = static_cast<int32_t>(sizes.size());
        std::copy(sizes.begin(), sizes.end(), grouping.sizes);
    }
};

struct LongCase {
    const char *text;
    int grouping;
    int base;
    int32_t value;
    int end; // characters read; -1: the whole text
    int32_t error;
};

TEST_F(NumberConversion, WideToLong)
{
    // Both strings must outlive the table, which keeps pointers into them.
    const std::string digits_256(256, '1');
    const std::string long_input = "42 " + std::string(297, 'x');
    // With grouping on, a misplaced separator refuses the whole number: "12,34" gives INT32_MAX,
    // end 0 and ZM_EINVAL. With grouping off, the separator merely ends the number, so "1,234"
    // reads as 1. Out-of-range values are clamped without an error, and text with no number gives
    // 0, also without one. The length limit concerns the number and not the input: 256 digits are
    // refused, but 42 followed by a long tail is read.
    const LongCase cases[] = {
        {"1,234,567", 1, 10, 1234567, -1, 0},
        {"1,234,567 kg", 1, 10, 1234567, 9, 0},
        {"12,34", 1, 10, INT32_MAX, 0, ZM_EINVAL},
        {"1234,567", 1, 10, INT32_MAX, 0, ZM_EINVAL},
        {"1,234", 0, 10, 1, 1, 0},
        {"  -42", 0, 10, -42, -1, 0},
        {"+7", 0, 10, 7, -1, 0},
        {"0x1Fg", 0, 16, 31, 4, 0},
        {"0x1F", 0, 0, 31, -1, 0},
        {"017", 0, 0, 15, -1, 0},
        {"z", 0, 36, 35, -1, 0},
        {"2147483648", 0, 10, INT32_MAX, -1, 0},
        {"-2147483649", 0, 10, INT32_MIN, -1, 0},
        {"kg", 0, 10, 0, 0, 0},
        {digits_256.c_str(), 0, 10, INT32_MAX, 0, ZM_EINVAL},
        {long_input.c_str(), 1, 10, 42, 2, 0},
    };
    for (const LongCase &c : cases) {
        SCOPED_TRACE(c.text);
        latin1->error = 0;
        const wide_string text = wide(latin1, c.text);
        zm_wchar *end = nullptr;
        EXPECT_EQ(zm_wcstol(latin1, text.c_str(), &end, c.base, c.grouping), c.value);
        EXPECT_EQ(end - text.c_str(), c.end < 0 ? static_cast<int>(text.size()) : c.end);
        EXPECT_EQ(latin1->error, c.error);
    }
}

TEST_F(NumberConversion, UnsignedAndMultibyte)
{
    const wide_string minus_one = wide(latin1, "-1");
    // A negative input wraps round as in strtoul, so -1 becomes the largest value. The next input
    // reaches the same value by clamping.
    EXPECT_EQ(zm_wcstoul(latin1, minus_one.c_str(), nullptr, 10, 0), 4294967295u);
    const wide_string big = wide(latin1, "4294967296");
    EXPECT_EQ(zm_wcstoul(latin1, big.c_str(), nullptr, 10, 0), 4294967295u);

    char *end = nullptr;
    const char *text = "  12,345 left";
    EXPECT_EQ(zm_mbstol(latin1, text, &end, 10, 1), 12345);
    EXPECT_EQ(end, text + 8);

    // A long input with a short number at its start.
    const std::string long_input = "77 " + std::string(300, '9');
    EXPECT_EQ(zm_mbstoul(latin1, long_input.c_str(), &end, 10, 0), 77u);
    EXPECT_EQ(end, long_input.c_str() + 2);

    // An empty input is an error, unlike text without digits, and each reader returns its own
    // marker value. The double reader returns the 32-bit signed maximum, not infinity.
    latin1->error = 0;
    EXPECT_EQ(zm_mbstol(latin1, "\0\0\0", &end, 10, 0), INT32_MAX);
    EXPECT_EQ(latin1->error, ZM_EEMPTYINPUT);
    EXPECT_EQ(zm_mbstoul(latin1, "\0\0\0", &end, 10, 0), 4294967295u);
    EXPECT_EQ(zm_mbstod(latin1, "\0\0\0", &end, 0), 2147483647.0);

    // Two-byte separator and sign: the end is mapped back to bytes.
    const std::string grouped = "\xA1\xDD"
                                "1\xA1\xA4"
                                "234\xA1\xA5"
                                "5x";
    // The integer ends before the decimal sign after 2 + 1 + 2 + 3 = 8 bytes. The double goes on
    // through the two-byte decimal sign and the 5, to byte 11.
    EXPECT_EQ(zm_mbstol(euc, grouped.c_str(), &end, 10, 1), -1234);
    EXPECT_EQ(end, grouped.c_str() + 8);
    EXPECT_DOUBLE_EQ(zm_mbstod(euc, grouped.c_str(), &end, 1), -1234.5);
    EXPECT_EQ(end, grouped.c_str() + 11);
}

TEST_F(NumberConversion, WideToDouble)
{
    struct Case {
        zm_locale *locale;
        const char *text;
        int grouping;
        double value;
        int end;
        int32_t error;
    };
    const std::string long_fraction = "1." + std::string(300, '5');
    // A leading decimal point is accepted just when grouping is on: ".5" gives 0 at end 0 without
    // it and 0.5 with it. An exponent counts only if digits follow, so "1e" stops before the e.
    // Overflow gives HUGE_VAL and consumes the text without setting an error.
    const Case cases[] = {
        {latin1, ".5", 0, 0.0, 0, 0},
        {latin1, ".5", 1, 0.5, 2, 0},
        {latin1, "1e5", 0, 100000.0, 3, 0},
        {latin1, "1e", 0, 1.0, 1, 0},
        {latin1, "1.5e-2x", 0, 0.015, 6, 0},
        {latin1, " -1,234.25", 1, -1234.25, 10, 0},
        {latin1, "1,23.5", 1, 0.0, 0, ZM_EINVAL},
        {latin1, "1e400", 0, HUGE_VAL, 5, 0},
        {comma, "--1''23''456,75", 1, -123456.75, 15, 0},
        {comma, "1.5", 0, 1.0, 1, 0},
        {latin1, long_fraction.c_str(), 0, 0.0, 0, ZM_EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        c.locale->error = 0;
        const wide_string text = wide(c.locale, c.text);
        zm_wchar *end = nullptr;
        EXPECT_DOUBLE_EQ(zm_wcstod(c.locale, text.c_str(), &end, c.grouping), c.value);
        EXPECT_EQ(end - text.c_str(), c.end);
        EXPECT_EQ(c.locale->error, c.error);
    }
    // The monetary separators and signs.
    const wide_string money = wide(comma, "--1''234,5");
    EXPECT_DOUBLE_EQ(zm_wcstod_num_mon(comma, money.c_str(), nullptr, 1, 1), -1234.5);
}

TEST_F(NumberConversion, LongToText)
{
    zm_wchar output[32];
    EXPECT_EQ(zm_ltowcs(latin1, output, 32, -1234567, 10, 1), 10);
    EXPECT_EQ(narrow(latin1, output), "-1,234,567");
    EXPECT_EQ(zm_ultowcs(latin1, output, 32, 255, 16, 0), 2);
    EXPECT_EQ(narrow(latin1, output), "FF");
    // An unsupported base returns 0 with an empty output, not -1.
    EXPECT_EQ(zm_ltowcs(latin1, output, 32, 255, 37, 0), 0);
    EXPECT_EQ(output[0], 0u);

    // Never cut: a text that does not fit leaves an empty output.
    latin1->error = 0;
    // Here the capacity includes the terminator: "-1,234,567" has 10 characters and needs 11
    // elements, so 10 fails and 11 succeeds.
    EXPECT_EQ(zm_ltowcs(latin1, output, 10, -1234567, 10, 1), -1);
    EXPECT_EQ(latin1->error, ZM_ETOOSMALL);
    EXPECT_EQ(output[0], 0u);
    EXPECT_EQ(zm_ltowcs(latin1, output, 11, -1234567, 10, 1), 10);

    char bytes[32];
    // This writer puts a single minus in the comma locale, although the readers take its
    // two-character sign.
    EXPECT_EQ(zm_ltombs(comma, bytes, 32, -1234567, 10, 1), 12);
    EXPECT_STREQ(bytes, "-12''34''567");
    EXPECT_EQ(zm_ultombs(euc, bytes, 32, 1234, 10, 1), 6);
    EXPECT_EQ(std::string(bytes), "1\xA1\xA4"
                                  "234");
    // The text alone fills six bytes, since the separator takes two, which leaves no room for the
    // terminator.
    EXPECT_EQ(zm_ultombs(euc, bytes, 6, 1234, 10, 1), -1);
    EXPECT_EQ(bytes[0], 0);
}

// Every reader and writer takes a grouping list the same way, so each reads what the others write.
TEST_F(NumberConversion, GroupingListsRoundTrip)
{
    // A final 0 repeats the size before it, -1 ends grouping, and an empty list means no grouping.
    // Without either ending, the last size repeats.
    const std::initializer_list<int> lists[] = {{3}, {3, -1}, {3, 2, 0}, {2, 3},
                                                {0}, {-1},    {},        {1}};
    std::mt19937 random(18);
    for (const auto &list : lists) {
        set_grouping(latin1, list);
        for (int i = 0; i < 50; i++) {
            // The cast turns the upper half of the unsigned range into negative numbers, so signs
            // are covered too. The fixed seed keeps the values the same from run to run.
            const auto value = static_cast<int32_t>(random());
            zm_wchar written[64];
            ASSERT_GT(zm_ltowcs(latin1, written, 64, value, 10, 1), 0);
            zm_wchar *end = nullptr;
            latin1->error = 0;
            EXPECT_EQ(zm_wcstol(latin1, written, &end, 10, 1), value) << narrow(latin1, written);
            EXPECT_EQ(*end, 0u);
            zm_wchar formatted[64];
            const wide_string format = wide(latin1, "%'d");
            // This function's capacity leaves out the terminator, hence 63 for an array of 64,
            // while zm_ltowcs above is given the full 64.
            ASSERT_GT(zm_wcsfnum(latin1, formatted, 63, format.c_str(), value), 0);
            EXPECT_EQ(narrow(latin1, formatted), narrow(latin1, written));
        }
    }
    // The loop leaves its last list in the locale, so the grouping has to be set again before
    // these fixed examples.
    set_grouping(latin1, {3, -1});
    zm_wchar output[32];
    zm_ltowcs(latin1, output, 32, 1234567, 10, 1);
    EXPECT_EQ(narrow(latin1, output), "1234,567");
    set_grouping(latin1, {3, 2, 0});
    zm_ltowcs(latin1, output, 32, 123456789, 10, 1);
    EXPECT_EQ(narrow(latin1, output), "12,34,56,789");
}

// Holds both the expected outcome and the actual one. The defaults are what the parser is handed,
// so a field it does not touch keeps its default and still compares equal. Table rows fill the
// members by position, so their order must not change.
struct SpecResult {
    int argument_number = -1;
    int justification = 0;
    zm_wchar pad = ' ';
    int width = 0;
    int precision = -1;
    uint32_t flags = 0;
    int result = 0;
    int stop = 0; // where the cursor stops
};

TEST_F(NumberConversion, ConversionSpecifications)
{
    // After a minus, a zero is dropped: "-08d" pads with blanks and lacks the zero flag. In the
    // other order parsing ends at the minus, so "0-5d" stops at 1 with width 0. A point without
    // digits means precision 0 if a letter follows, but is refused before a semicolon. Stars just
    // set a flag and leave width and precision alone. Too large a number is clamped to INT32_MAX
    // and refused, with the cursor past its digits.
    const struct {
        const char *spec;
        uint32_t preset_flags;
        SpecResult expected;
    } cases[] = {
        {"5$-8d", 0, {5, -1, ' ', 8, -1, ZM_SPEC_LEFT, 0, 4}},
        {"-08d", 0, {-1, -1, ' ', 8, -1, ZM_SPEC_LEFT, 0, 3}},
        {"0-5d", 0, {-1, 0, '0', 0, -1, ZM_SPEC_ZERO, 0, 1}},
        {"+ #'12.3f",
         0,
         {-1, 0, ' ', 12, 3, ZM_SPEC_PLUS | ZM_SPEC_BLANK | ZM_SPEC_ALTERNATE | ZM_SPEC_GROUP, 0,
          8}},
        {".x", 0, {-1, 0, ' ', 0, 0, 0, 0, 1}},
        {".;", 0, {-1, 0, ' ', 0, -1, 0, -1, 1}},
        {"*.*d", 0, {-1, 0, ' ', 0, -1, ZM_SPEC_STAR, 0, 3}},
        {"99999999999d", 0, {-1, 0, ' ', INT32_MAX, -1, 0, -1, 11}},
        {".99999999999f", 0, {-1, 0, ' ', 0, INT32_MAX, 0, -1, 12}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        const wide_string spec = wide(latin1, c.spec);
        const zm_wchar *cursor = spec.c_str();
        SpecResult got;
        got.flags = c.preset_flags;
        latin1->error = 0;
        got.result = zm_parse_conv_spec(latin1, &cursor, &got.justification, &got.pad, &got.width,
                                        &got.precision, &got.flags, &got.argument_number, nullptr);
        got.stop = static_cast<int>(cursor - spec.c_str());
        const SpecResult &want = c.expected;
        EXPECT_EQ(got.argument_number, want.argument_number);
        EXPECT_EQ(got.justification, want.justification);
        EXPECT_EQ(got.pad, want.pad);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.precision, want.precision);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.stop, want.stop);
        EXPECT_EQ(latin1->error, want.result < 0 ? ZM_ESPEC : 0);
    }
}

TEST_F(NumberConversion, IntegerFieldsFitOrWriteNothing)
{
    zm_wchar output[16] = {};
    zm_wchar *cursor = output;
    int count = 3;
    latin1->error = 0;
    // Three characters are already counted and the field needs six, so a limit of 8 is one short.
    // The failed call must leave the count, cursor and output as they were, which lets the caller
    // try again with the same variables.
    EXPECT_EQ(zm_format_integer(latin1, 42, 1, 10, &count, 8, &cursor, 6, -1, 0), -1);
    EXPECT_EQ(latin1->error, ZM_ETOOSMALL);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cursor, output);
    EXPECT_EQ(output[0], 0u);
    // Base 37 is an error here, whereas zm_ltowcs answers it with 0.
    EXPECT_EQ(zm_format_integer(latin1, 42, 0, 37, &count, 8, &cursor, 0, -1, 0), -1);
    EXPECT_EQ(latin1->error, ZM_ERANGE);
    // The same field fits once the limit is 9, since 3 + 6 = 9. Text goes where the cursor points,
    // not at the count, so the field starts at output[0].
    EXPECT_EQ(zm_format_integer(latin1, 42, 1, 10, &count, 9, &cursor, 6, -1, 0), 0);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(narrow(latin1, output), "   -42");
}

TEST_F(NumberConversion, IntegerFieldScanner)
{
    struct Case {
        zm_locale *locale;
        const char *text;
        int width;
        int minimum;
        int result;
        int32_t value;
        int stop;
    };
    // A width or minimum of 0 sets no bound. Signs use up width: with width 4, "--425" spends two
    // characters on the sign and reads 42. The multibyte sign is one wide character, so that row
    // stops at 3. A failed scan does not move the cursor back: "-" stops at 1, and "42" with a
    // minimum of 3 stops at 2.
    const Case cases[] = {
        {latin1, "42 x", 0, 0, 0, 42, 2},
        {latin1, "-42", 0, 0, 0, -42, 3},
        {latin1, "12345", 3, 0, 0, 123, 3},
        {latin1, "  7", 3, 0, 0, 7, 3},
        {latin1, "-", 1, 0, -1, 0, 1},
        {latin1, "42", 0, 3, -1, 0, 2},
        {latin1, "x", 0, 0, -1, 0, 0},
        // A two-character sign is stepped over whole and counts toward the minimum.
        {comma, "--42", 0, 4, 0, -42, 4},
        {comma, "--42", 4, 4, 0, -42, 4},
        {comma, "--425", 4, 0, 0, -42, 4},
        {euc,
         "\xA1\xDD"
         "42",
         4, 0, 0, -42, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const wide_string text = wide(c.locale, c.text);
        const zm_wchar *cursor = text.c_str();
        uint32_t value = 0;
        int negative = 0;
        EXPECT_EQ(zm_scan_int_field(c.locale, &value, &negative, 10, &cursor, c.width, c.minimum),
                  c.result);
        // The scanner returns the magnitude and the sign separately, so they are joined here, and
        // only after success. The stopping point is compared in either case.
        if (c.result == 0) {
            EXPECT_EQ(negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value),
                      c.value);
        }
        EXPECT_EQ(cursor - text.c_str(), c.stop);
    }
}

} // namespace

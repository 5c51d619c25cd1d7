/*
 * Feeds short texts to the token readers and checks both the value and the text left in the
 * stream, because the next reader starts where the last one stopped.
 */
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_tokens.h"

#include <gtest/gtest.h>

#include <cmath>

template <typename Value> struct TokenCase {
    std::string text;
    Value value;
    std::string rest;
};

// Value is named by the caller, as the nested braces give nothing to deduce it from; Reader is
// deduced, so functions and lambdas both fit.
template <typename Value, typename Reader>
static void expect_tokens(Reader read, std::initializer_list<TokenCase<Value>> cases)
{
    for (const auto &c : cases) {
        MemoryStream stream(c.text);
        EXPECT_EQ(read(stream), c.value) << c.text;
        EXPECT_EQ(stream.rest(), c.rest) << c.text;
    }
}

TEST(Tokens, Integers)
{
    // Only the first 40 digits count: 38 zeros and 12 give 12, and the remaining 34567 is consumed
    // but ignored. Larger values saturate.
    expect_tokens<int32_t>(zm_tok_int, {
                                           {"  -12x", -12, "x"},
                                           {"\r\n\t+7 8", 7, " 8"},
                                           {"2147483647", INT32_MAX, ""},
                                           {"-2147483648", INT32_MIN, ""},
                                           {std::string(38, '0') + "1234567 x", 12, " x"},
                                           {std::string(45, '9') + "x", INT32_MAX, "x"},
                                           {"-" + std::string(45, '9'), INT32_MIN, ""},
                                           {"x12y", 0, "y"},
                                           {" ", 0, ""},
                                       });
}

TEST(Tokens, FloatingPointNumbers)
{
    // Here the text is cut at 80 characters, and the remainder stays unread: "1." and 78 zeros
    // leave 55.
    expect_tokens<double>(zm_tok_double, {
                                             {" 1.5\n", 1.5, "\n"},
                                             {"-2.5e+2x", -250, "x"},
                                             {"1." + std::string(78, '0') + "55", 1, "55"},
                                             {"", 0, ""},
                                             {"+.5e1 ", 5, " "},
                                             {"1e999", HUGE_VAL, ""},
                                             {"-1E999", -HUGE_VAL, ""},
                                             {"1e-999", 0, ""},
                                         });
}

TEST(Tokens, HexFields)
{
    // A character that is no hex digit counts as 0, and so does a missing one: a lone 7 gives
    // 0x70.
    expect_tokens<uint8_t>(zm_tok_hex_byte, {{"aF0", 0xAF, "0"}, {"g1", 1, ""}, {"7", 0x70, ""}});
    expect_tokens<uint32_t>(zm_tok_hex32, {{" \nFFfe00019", 0xFFFE0001, "9"}});
    expect_tokens<uint32_t>([](zm_stream stream) { return zm_tok_hex(stream, 12); },
                            {{"123456789", 0x12345678, "9"}});
}

TEST(Tokens, Words)
{
    const auto word = [](zm_stream stream) {
        char buffer[5];
        EXPECT_EQ(zm_tok_word(buffer, sizeof buffer, stream), 0);
        return std::string(buffer);
    };
    // Four characters fit beside the terminator. Leading space is not skipped, and byte 0xFF is
    // not taken for the end of the stream.
    expect_tokens<std::string>(word, {{"ab cd", "ab", " cd"},
                                      {"abcdef", "abcd", "ef"},
                                      {" a", "", " a"},
                                      {"a\xFF", "a\xFF", ""}});
}

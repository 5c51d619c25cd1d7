#include "clientrt/client_locale.h"
#include "clientrt/datetime.h"
#include "clientrt/error_codes.h"
#include "clientrt/tests/product_tree.h"
#include "clientrt/value_helpers.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

template <typename T> std::vector<uint8_t> bytes(T value)
{
    std::vector<uint8_t> result(sizeof value);
    std::memcpy(result.data(), &value, sizeof value);
    return result;
}

TEST(ValueSetNull, WritesEachTypesNullFormAndNothingElse)
{
    const std::vector<uint8_t> none, empty = {0}, dec_null = bytes(DEC_NULL_VALUE);
    const struct {
        int type;
        size_t offset;
        std::vector<uint8_t> written;
    } cases[] = {
        {100, 0, empty},
        {108, 0, empty},
        {109, 0, empty},
        {114, 0, empty},
        {116, 0, empty},
        {101, 0, {0x00, 0x80}},
        {102, 0, bytes(INT32_MIN)},
        {103, 0, bytes(INT32_MIN)},
        {110, 0, bytes(INT32_MIN)},
        {104, 0, bytes(UINT32_MAX)},
        {105, 0, bytes(UINT64_MAX)},
        {107, 0, dec_null},
        {111, 0, dec_null},
        {112, 2, dec_null},
        {115, 2, dec_null},
        {113, 20, bytes(int32_t{-1})},
        {106, 0, none},
        {99, 0, none},
        {117, 0, none},
        {-1, 0, none},
        {0, 0, empty},
        {1, 0, {0x00, 0x80}},
        {2, 0, bytes(INT32_MIN)},
        {3, 0, bytes(UINT64_MAX)},
        {4, 0, bytes(UINT32_MAX)},
        {5, 0, dec_null},
        {6, 0, bytes(INT32_MIN)},
        {7, 0, bytes(INT32_MIN)},
        {8, 0, dec_null},
        {9, 0, none},
        {10, 2, dec_null},
        {11, 20, bytes(int32_t{-1})},
        {12, 20, bytes(int32_t{-1})},
        {13, 0, empty},
        {14, 2, dec_null},
        {15, 0, empty},
        {16, 0, empty},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> buffer(48, 0xAA);
        std::vector<uint8_t> expected = buffer;
        std::copy(c.written.begin(), c.written.end(), expected.begin() + 8 + c.offset);
        EXPECT_EQ(value_set_null(c.type, buffer.data() + 8), 0);
        EXPECT_EQ(buffer, expected) << "type " << c.type;
    }
}

TEST(FixedCharacters, TrailingBlanksAndWhiteSpace)
{
    char buffer[8];
    EXPECT_EQ(fixchar_copy_trim("ab  ", 4, buffer), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(fixchar_copy_trim("    ", 4, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(fixchar_length(" a\t b ", 6), 5); // only blanks count, and only at the end
    EXPECT_EQ(fixchar_length("abcd", 3), 3);
    for (const auto &[text, blank] : std::vector<std::pair<const char *, int>>{
             {"", 1}, {nullptr, 1}, {" \t\r\n\v\f", 1}, {"  x ", 0}, {"\xA0", 0}})
        EXPECT_EQ(str_is_blank(text), blank) << (text ? text : "null");
}

} // namespace

namespace
{

// The client locale for the length of a scope.
class ClientLocale
{
public:
    explicit ClientLocale(zm_locale *locale)
    {
        EXPECT_TRUE(set_up_client_locale());
        previous_ = client_locale();
        client_locale() = locale;
    }
    ~ClientLocale() { client_locale() = previous_; }

private:
    zm_locale *previous_;
};

struct ShiftCase {
    std::string text;
    int mode;
    std::string expected;
    int32_t code = 0;
};

void expect_shifts(const std::vector<ShiftCase> &cases)
{
    for (const ShiftCase &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(str_shift_case(c.mode, text.data()), c.code) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(ShiftCase, SingleByteLocaleWithAndWithoutItsByteMaps)
{
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "byte maps" : "case table");
        const test::TestLocale locale(test::latin1_locale(), {.fast_tables = fast});
        const ClientLocale client(locale);
        expect_shifts({
            {"abc Xyz 09 \xE9\xC9\xFF", SHIFT_UPPER, "ABC XYZ 09 \xC9\xC9\xFF"},
            {"ABC xYZ 09 \xE9\xC9", SHIFT_LOWER, "abc xyz 09 \xE9\xE9"},
            {"", SHIFT_UPPER, ""},
            {"abc", 7, "abc"}, // no such mode
        });
        std::string text = "MiXeD";
        str_downshift(text.data());
        EXPECT_EQ(text, "mixed");
    }
}

TEST(ShiftCase, MultibyteLocaleWithAnExpandingPair)
{
    const test::TestLocale locale(test::euc_locale());
    const ClientLocale client(locale);
    // 8E E1 is the lower case of the three bytes 8F A2 E1; A3 E1 of A3 C1.
    expect_shifts({
        {"a\xA3\xE1z\xB0\xA1", SHIFT_UPPER, "A\xA3\xC1Z\xB0\xA1"},
        {"A\xA3\xC1Z", SHIFT_LOWER, "a\xA3\xE1z"},
        {"\x8E\xE1", SHIFT_UPPER, std::string(2, '\0')}, // longer than the text: dropped
        {"\x8E\xE1\x8E\xE2", SHIFT_UPPER, std::string("\x8F\xA2\xE1\0", 4)},
        {"ab\x8E\xE1", SHIFT_UPPER, std::string("AB\0\0", 4)},
        {"\x8F\xA2\xE1X", SHIFT_LOWER, std::string("\x8E\xE1x\0", 4)}, // shorter: zeros after
        {"ab\xFF"
         "cd",
         SHIFT_UPPER,
         "AB\xFF"
         "cd",
         ERR_INVALID_CHARACTER},
        {"ab\xA3", SHIFT_UPPER, "AB\xA3", ERR_INVALID_CHARACTER}, // incomplete at the end
    });
}

TEST(ShiftCase, NothingWithoutAClientLocale)
{
    const ClientLocale none(nullptr);
    std::string text = "abc";
    EXPECT_EQ(str_shift_case(SHIFT_UPPER, text.data()), 0);
    EXPECT_EQ(text, "abc");
    str_downshift(nullptr);
}

} // namespace

// Radix-64: the alphabet's vectors, the lengths of short tails, characters outside the alphabet,
// and encoding and decoding in place.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

using codec_test::hex;

namespace
{

// The text is sized exactly and filled with '?', which is outside the alphabet, so a place the
// encoder skips shows up in the comparison, and its return value has to match the announced size.
std::string encode(const std::vector<uint8_t> &bytes)
{
    std::string text(asf_radix64_encoded_size(bytes.size()), '?');
    EXPECT_EQ(asf_radix64_encode(bytes.data(), text.data(), bytes.size()), text.size());
    return text;
}

std::vector<uint8_t> decode(const std::string &text)
{
    // n characters decode to n * 3 / 4 bytes, so a buffer as long as the text has room; it is then
    // cut to the returned count.
    std::vector<uint8_t> bytes(text.size());
    bytes.resize(asf_radix64_decode(text.data(), bytes.data(), text.size()));
    return bytes;
}

TEST(Radix64, Vectors)
{
    const struct {
        const char *bytes;
        const char *text;
    } cases[] = {
        {"000000000000", "AAAAAAAA"},
        {"ffffff", "____"},
        {"001083", "ABCD"},
        {"fbefbe", "...."},
        {"ff", "_w"},
        {"ffff", "__8"},
        {"", ""},
        {"04", "BA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> bytes = hex(c.bytes);
        EXPECT_EQ(encode(bytes), c.text);
        EXPECT_EQ(decode(c.text), bytes);
    }
    // The whole alphabet in order: 48 bytes 000000 000001 ... 111111.
    std::vector<uint8_t> ramp;
    // Each step packs the four 6-bit values v to v + 3 into three bytes. For v = 0 they are 00 10
    // 83, the "ABCD" vector above.
    for (int v = 0; v < 64; v += 4)
        ramp.insert(ramp.end(), {uint8_t(v << 2 | (v + 1) >> 4), uint8_t((v + 1) << 4 | (v + 2) >> 2),
                                 uint8_t((v + 2) << 6 | (v + 3))});
    EXPECT_EQ(encode(ramp), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._");
}

TEST(Radix64, TailsAndForeignCharacters)
{
    EXPECT_EQ(encode(hex("12")).size(), 2u);
    EXPECT_EQ(encode(hex("1234")).size(), 3u);
    // 5 characters: the fifth is ignored.
    EXPECT_EQ(decode("____A"), hex("ffffff"));
    // One character carries 6 bits, less than a byte: 1 * 3 / 4 is 0.
    EXPECT_EQ(decode("_").size(), 0u);
    // Outside the alphabet counts as 0, whatever the byte.
    EXPECT_EQ(decode("A!A\xff"), hex("000000"));
    // '=' counts as 0 and 'w' as 48, so the byte is 0 << 2 | 48 >> 4 = 3.
    EXPECT_EQ(decode("=w"), hex("03"));
}

TEST(Radix64, RoundTripsInPlaceAndInEveryThread)
{
    std::mt19937 random(29);
    for (size_t n = 0; n < 200; ++n) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t &b : bytes)
            b = uint8_t(random());
        // The extra byte keeps the area non-empty for n = 0.
        std::vector<uint8_t> area(asf_radix64_encoded_size(n) + 1);
        std::copy(bytes.begin(), bytes.end(), area.begin());
        char *text = reinterpret_cast<char *>(area.data());
        // Source and target are the same memory and the text outgrows the bytes, so the encoder
        // must not overwrite bytes it has yet to read.
        const size_t length = asf_radix64_encode(area.data(), text, n);
        ASSERT_EQ(std::string(text, length), encode(bytes));
        ASSERT_EQ(asf_radix64_decode(text, area.data(), length), n);
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), area.begin())) << n;
    }
    // Each thread builds its own reverse table on first use.
    std::thread other([] { EXPECT_EQ(decode("ABCD"), hex("001083")); });
    // A std::thread destroyed while still joinable ends the program.
    other.join();
}

} // namespace

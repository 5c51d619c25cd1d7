// Fuzzes radix-64 decoding: any text decodes to n * 3 / 4 bytes, and those bytes encode to a text
// that decodes to them again; any bytes survive encoding and decoding.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

#include <cstring>

using codec_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    std::vector<uint8_t> bytes(size * 3 / 4 + 1);
    const size_t n = asf_radix64_decode(text, bytes.data(), size);
    check(n == size * 3 / 4);
    std::vector<char> again(asf_radix64_encoded_size(n) + 1);
    const size_t length = asf_radix64_encode(bytes.data(), again.data(), n);
    std::vector<uint8_t> back(n + 1);
    check(asf_radix64_decode(again.data(), back.data(), length) == n && memcmp(back.data(), bytes.data(), n) == 0);

    std::vector<char> encoded(asf_radix64_encoded_size(size) + 1);
    const size_t encoded_length = asf_radix64_encode(data, encoded.data(), size);
    std::vector<uint8_t> decoded(size + 1);
    check(asf_radix64_decode(encoded.data(), decoded.data(), encoded_length) == size);
    check(size == 0 || memcmp(decoded.data(), data, size) == 0);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"AAAAAAAA", "____", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._", "A!A\xff=",
            codec_test::bytes_text(codec_test::golden_packet())};
}

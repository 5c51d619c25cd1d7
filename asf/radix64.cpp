// Radix-64: 3 bytes to 4 characters of a URL- and blank-safe alphabet, without padding or a
// terminator. Encoding runs from the last group to the first, so the text may overwrite the bytes
// it comes from; decoding runs forward, so the bytes may overwrite the text. The reverse table is
// built once per thread in tls_block.
#include "asf/connreq.h"

#include "oslib/tls_block.h"

namespace
{

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
static_assert(sizeof alphabet == 65);

const uint8_t *reverse_table()
{
    if (!tls_block.asf_radix64_ready) {
        for (uint8_t &value : tls_block.asf_radix64_reverse)
            value = 0;
        for (int i = 0; i < 64; ++i)
            tls_block.asf_radix64_reverse[uint8_t(alphabet[i])] = uint8_t(i);
        tls_block.asf_radix64_ready = 1;
    }
    return tls_block.asf_radix64_reverse;
}

} // namespace

size_t asf_radix64_encode(const uint8_t *bytes, char *text, size_t n)
{
    const size_t out = asf_radix64_encoded_size(n);
    size_t group = n / 3;
    const size_t tail = n % 3;
    if (tail) {
        // Read before writing: the text may lie over the bytes.
        const uint8_t b0 = bytes[group * 3];
        const uint8_t b1 = tail == 2 ? bytes[group * 3 + 1] : 0;
        char *t = text + group * 4;
        t[0] = alphabet[b0 >> 2];
        t[1] = alphabet[(b0 & 3) << 4 | b1 >> 4];
        if (tail == 2)
            t[2] = alphabet[(b1 & 15) << 2];
    }
    while (group-- > 0) {
        const uint8_t *b = bytes + group * 3;
        const uint8_t b0 = b[0], b1 = b[1], b2 = b[2];
        char *t = text + group * 4;
        t[0] = alphabet[b0 >> 2];
        t[1] = alphabet[(b0 & 3) << 4 | b1 >> 4];
        t[2] = alphabet[(b1 & 15) << 2 | b2 >> 6];
        t[3] = alphabet[b2 & 63];
    }
    return out;
}

size_t asf_radix64_decode(const char *text, uint8_t *bytes, size_t n)
{
    const uint8_t *table = reverse_table();
    size_t out = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t c0 = table[uint8_t(text[i])], c1 = table[uint8_t(text[i + 1])];
        const uint8_t c2 = table[uint8_t(text[i + 2])], c3 = table[uint8_t(text[i + 3])];
        bytes[out++] = uint8_t(c0 << 2 | c1 >> 4);
        bytes[out++] = uint8_t(c1 << 4 | c2 >> 2);
        bytes[out++] = uint8_t(c2 << 6 | c3);
    }
    const size_t tail = n - i;
    if (tail >= 2) {
        const uint8_t c0 = table[uint8_t(text[i])], c1 = table[uint8_t(text[i + 1])];
        const uint8_t c2 = tail == 3 ? table[uint8_t(text[i + 2])] : 0;
        bytes[out++] = uint8_t(c0 << 2 | c1 >> 4);
        if (tail == 3)
            bytes[out++] = uint8_t(c1 << 4 | c2 >> 2);
    }
    return out;
}

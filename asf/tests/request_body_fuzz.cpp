// Fuzzes the reader of the binary request body: a body that reads is written again, and the
// written body reads back to records that write the same bytes.
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

using codec_fuzz::check;
using codec_fuzz::Records;

namespace
{

// Takes records that a read has filled, so a failing write counts as a broken round trip. The
// codec moves buffer.position past what it wrote, and that distance becomes the length.
std::vector<uint8_t> write(Records &records)
{
    std::vector<uint8_t> area(1 << 20);
    connreq_buffer buffer{area.data(), int32_t(area.size())};
    asf_call_context context{};
    check(connreq_body_codec(&context, CONNREQ_WRITE, &buffer, &records.request_word, &records.service,
                             &records.address, &records.env, &records.identity, nullptr) == 0);
    area.resize(size_t(buffer.position - area.data()));
    return area;
}

bool read(const std::vector<uint8_t> &bytes, Records &records)
{
    // The codec takes a mutable pointer, so it gets a copy of the const input.
    std::vector<uint8_t> copy(bytes);
    connreq_buffer buffer{copy.data(), int32_t(copy.size())};
    asf_call_context context{};
    const int result = connreq_body_codec(&context, CONNREQ_READ, &buffer, &records.request_word, &records.service,
                                          &records.address, &records.env, &records.identity, &records.format);
    // A failed read has to set a negative code and leave the service, address and env pointers
    // null, so that the caller is not handed half-read records.
    check(result == 0 || (context.code < 0 && !records.service && !records.address && !records.env));
    // The remaining length may not drop below zero or grow past the input, whether the read worked
    // or not.
    check(buffer.length >= 0 && buffer.length <= int32_t(copy.size()));
    return result == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    codec_fuzz::check_rewrites(std::vector<uint8_t>(data, data + size), read, write);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace codec_test;
    // The second seed is a fixed part with one item, closed by the end tag 007f.
    return {bytes_text(golden_body()), bytes_text(hex(BODY_FIXED) + hex(ITEM_102) + hex("007f"))};
}

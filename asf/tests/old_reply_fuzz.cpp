// Fuzzes the reader of an old peer's reply. The first byte picks the server kind (6, 7, 11 or
// another); a reply that reads is written again, and what was written reads back to the same
// reply and writes the same bytes.
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

using codec_fuzz::check;
using codec_fuzz::Records;

namespace
{

constexpr int kinds[] = {5, 6, 7, 11};

std::vector<uint8_t> write(int kind, Records &records)
{
    std::vector<uint8_t> area(1 << 20);
    connreq_buffer buffer{area.data(), int32_t(area.size())};
    asf_call_context context{};
    check(connreq_reply_codec(&context, kind, CONNREQ_WRITE, &buffer, nullptr, nullptr, &records.address, nullptr,
                              nullptr, nullptr) == 0);
    area.resize(size_t(buffer.position - area.data()));
    return area;
}

int read(int kind, const std::vector<uint8_t> &bytes, Records &records)
{
    std::vector<uint8_t> copy(bytes);
    connreq_buffer buffer{copy.data(), int32_t(copy.size())};
    asf_call_context context{};
    const int result = connreq_reply_codec(&context, kind, CONNREQ_READ, &buffer, &records.request_word,
                                           &records.service, &records.address, &records.env, &records.identity,
                                           &records.format);
    // An error reply keeps the peer's numbers; any other failure leaves nothing.
    check(result == 0 || records.address || (!records.service && context.code < 0));
    return result == 0 ? 0 : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = kinds[data[0] % 4];
    Records first;
    if (read(kind, std::vector<uint8_t>(data + 1, data + size), first) != 0)
        return 0;
    const std::vector<uint8_t> written = write(kind, first);
    // The old forms have no marker: an empty text list is an empty reply, and one whose first text
    // is 13 bytes long starts like an error reply. Those cannot come back.
    if ((written.empty() && kind != 6 && kind != 11) ||
        (kind == 7 && first.address->client->kind == 1 && written.size() >= 2 && written[1] == 13 && !written[0]))
        return 0;
    Records second;
    check(read(kind, written, second) == 0);
    check(write(kind, second) == written);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace codec_test;
    std::vector<std::string> seeds;
    for (const char kind : {'\0', '\1', '\2', '\3'})
        for (const char *reply : {OLD_SUCCESS, OLD_ERROR_TEXT, OLD_ERROR_ODD, OLD_ERROR_PLAIN, OLD_TEXT_LIST, ""})
            seeds.push_back(std::string(1, kind) + bytes_text(hex(reply)));
    return seeds;
}

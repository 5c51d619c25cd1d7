// Fuzzes the reader of the text request line and its packet. A line that reads is written again
// (when its request type can be written), and that line reads back and writes the same text.
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

#include <cstring>

using codec_fuzz::check;
using codec_fuzz::Records;

namespace
{

int write(Records &records, std::string &line)
{
    std::vector<uint8_t> area(1 << 16);
    connreq_buffer buffer{area.data(), int32_t(area.size())};
    asf_call_context context{};
    const int result = connreq_line_codec(&context, CONNREQ_WRITE, &buffer, &records.request_word, &records.service,
                                          &records.address, &records.env, &records.identity, nullptr);
    if (result == 0)
        line.assign(area.begin(), area.begin() + buffer.length);
    return result;
}

bool read(std::string line, Records &records)
{
    connreq_buffer buffer{reinterpret_cast<uint8_t *>(line.data()), int32_t(line.size())};
    asf_call_context context{};
    const int result = connreq_line_codec(&context, CONNREQ_READ, &buffer, &records.request_word, &records.service,
                                          &records.address, &records.env, &records.identity, &records.format);
    check(result == 0 || (context.code < 0 && !records.service && !records.address && !records.env));
    return result == 0;
}

// A text that travels as one word of its own: the reader would split, shift or take it for
// another word otherwise.
bool word(const char *text)
{
    return text && *text && !strpbrk(text, " \n=") && text[0] != '-' && text[0] != ':';
}

bool optional_word(const char *text)
{
    return !text || !*text || word(text);
}

// Records that a line can carry: the words it is made of stay words.
bool line_safe(const Records &records)
{
    const asf_conninfo &s = *records.service;
    const asf_addr_server_part &part = *records.address->server;
    // Type 10 is written as "-x", which the reader refuses.
    if (!word(s.identity.user) || !word(s.texts[0]) || !word(s.texts[1]) || part.request_type == 10)
        return false;
    for (int32_t i = 0; records.env && i < records.env->count; ++i)
        if (records.env->names[i] && (records.env->names[i][0] == '-' || records.env->names[i][0] == ':'))
            return false;
    for (const char *text : part.texts)
        if (!optional_word(text))
            return false;
    return !connreq_needs_binary(records.service, records.address, records.env);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string line(reinterpret_cast<const char *>(data), size);
    line.push_back(0);
    Records first;
    if (!read(line, first))
        return 0;
    // A line that came without a packet or with a body may not be writable as it was read (an
    // unknown request type, texts that the line cannot carry); what is written must read back.
    std::string written;
    if (!first.address || first.address->type != ASF_ADDR_SERVER || !first.address->server || !line_safe(first) ||
        write(first, written) != 0)
        return 0;
    Records second;
    check(read(written, second));
    std::string again;
    check(write(second, again) == 0 && again == written);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace codec_test;
    std::string packet(asf_radix64_encoded_size(golden_packet().size()), '?');
    asf_radix64_encode(golden_packet().data(), packet.data(), golden_packet().size());
    std::string body(asf_radix64_encoded_size(golden_body().size()), '?');
    asf_radix64_encode(golden_body().data(), body.data(), golden_body().size());
    return {"brontak usr  db x -rsrv -fIEEEI A=1 :" + packet, "brontak usr -ppw db x -ca1 - -ak1 -gr g h -fIEEEI",
            "brontak u t1 t2 -sA - -lkk -fX B=2", "brontak u t1 t2 -p -fIEEEI :" + body,
            "brontak u t1 t2 -nA -l -g grp hst -fIEEEI"};
}

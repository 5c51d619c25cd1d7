// Throughput of the connection-request codecs over a fixed set of records: radix-64 encoding and
// decoding, and writing and reading the binary body and the text line. The baseline of each row is
// a plain copy of the same bytes, so the ratio says how far a codec is from moving memory. Each row
// also gives the codec's rate in MB/s of wire bytes.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace codec_test;

namespace
{

volatile uint8_t sink;

template <typename Work> double nanoseconds_each(size_t rounds, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < rounds; ++i)
        work();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / double(rounds);
}

void row(const char *name, size_t rounds, size_t bytes, auto work)
{
    std::vector<uint8_t> from(bytes, 0x5a), to(bytes);
    const double base = nanoseconds_each(rounds, [&] {
        memcpy(to.data(), from.data(), bytes);
        sink = to[bytes / 2];
    });
    const double ours = nanoseconds_each(rounds, work);
    std::printf("ROW %s ours_ns %.1f base_ns %.1f ratio %.3f mb_s %.1f\n", name, ours, base, base / ours,
                double(bytes) / ours * 1e3);
}


} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const size_t rounds = smoke ? 200 : 200000;

    // The records: a request with 20 environment pairs, a server-form address and the identity.
    std::vector<std::string> names, values;
    for (int i = 0; i < 20; ++i) {
        names.push_back("VARIABLE_" + std::to_string(i));
        values.push_back("value_of_variable_" + std::to_string(i));
    }
    std::vector<char *> name_pointers, value_pointers;
    for (int i = 0; i < 20; ++i) {
        name_pointers.push_back(names[i].data());
        value_pointers.push_back(values[i].data());
    }
    asf_env_list env{20, name_pointers.data(), value_pointers.data()};
    asf_conninfo service_record = service();
    asf_conninfo *service_pointer = &service_record;
    LineAddress line_address;
    asf_conninfo_addr *address = &line_address.address;
    asf_env_list *env_pointer = &env;
    asf_process_identity id = identity();
    uint32_t word = REQUEST_WORD;
    asf_call_context context{};

    std::vector<uint8_t> area(1 << 16);
    connreq_buffer body{area.data(), int32_t(area.size())};
    if (connreq_body_codec(&context, CONNREQ_WRITE, &body, &word, &service_pointer, &address, &env_pointer, &id,
                           nullptr) != 0)
        return 1;
    const std::vector<uint8_t> body_bytes(area.data(), body.position);
    connreq_buffer line{area.data(), int32_t(area.size())};
    if (connreq_line_codec(&context, CONNREQ_WRITE, &line, &word, &service_pointer, &address, &env_pointer, &id,
                           nullptr) != 0)
        return 1;
    const std::string line_text(area.begin(), area.begin() + line.length);

    std::vector<uint8_t> binary(3000);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8_t(i * 131 + 7);
    std::vector<char> text(asf_radix64_encoded_size(binary.size()));
    row("radix64_encode", rounds, binary.size(), [&] {
        asf_radix64_encode(binary.data(), text.data(), binary.size());
        sink = uint8_t(text[7]);
    });
    row("radix64_decode", rounds, text.size(), [&] {
        asf_radix64_decode(text.data(), binary.data(), text.size());
        sink = binary[7];
    });
    row("body_write", rounds, body_bytes.size(), [&] {
        connreq_buffer out{area.data(), int32_t(area.size())};
        connreq_body_codec(&context, CONNREQ_WRITE, &out, &word, &service_pointer, &address, &env_pointer, &id,
                           nullptr);
        sink = area[9];
    });
    std::vector<uint8_t> copy;
    row("body_read", rounds, body_bytes.size(), [&] {
        copy = body_bytes;
        connreq_buffer in{copy.data(), int32_t(copy.size())};
        ReadRecords read;
        connreq_body_codec(&context, CONNREQ_READ, &in, &read.request_word, &read.service, &read.address, &read.env,
                           &read.identity, &read.format);
    });
    row("line_write", rounds, line_text.size(), [&] {
        connreq_buffer out{area.data(), int32_t(area.size())};
        connreq_line_codec(&context, CONNREQ_WRITE, &out, &word, &service_pointer, &address, &env_pointer, &id,
                           nullptr);
        sink = area[9];
    });
    std::string line_copy;
    row("line_read", rounds, line_text.size(), [&] {
        line_copy = line_text;
        connreq_buffer in{reinterpret_cast<uint8_t *>(line_copy.data()), int32_t(line_copy.size())};
        ReadRecords read;
        connreq_line_codec(&context, CONNREQ_READ, &in, &read.request_word, &read.service, &read.address, &read.env,
                           &read.identity, &read.format);
    });
    return 0;
}

// Fuzzes the marshalling readers. The first byte picks the record (the connection information of
// a client, server or listener association, or the process identity) and whether the buffer is
// unaligned; what reads is packed again, and that image reads back and packs to the same bytes.
#include "asf/asf.h"
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

#include <cstring>

using codec_fuzz::check;

namespace
{

// Reads a record from the input, packs it, reads the packed image again and requires the second
// packing to equal the first. Input that does not unpack ends the run early. Image holds bytes
// with a marshal buffer over them, Unpacked owns the records a read fills, and unpack and pack
// join the two, choosing the codec by kind. The seeds go the other way: fixture records are packed
// and get the selecting byte in front.
struct Image {
    std::vector<uint8_t> bytes;
    asf_marshal_buffer *buffer;
    Image(const std::vector<uint8_t> &content, bool unaligned) : bytes(content.size() + 8)
    {
        // The eight spare bytes let the base move up by one with the content still inside, and
        // keep the vector from being empty.
        uint8_t *base = bytes.data() + (unaligned ? 1 : 0);
        // An empty vector may give a null pointer, which memcpy does not allow even for no bytes.
        if (!content.empty())
            memcpy(base, content.data(), content.size());
        buffer = asf_buf_create(unaligned ? 1 : 0, 0, base, int32_t(content.size()));
        check(buffer != nullptr);
    }
    ~Image() { asf_buf_free(buffer); }
    // Copies up to the buffer's position, so pack returns the written part and not its whole
    // megabyte.
    std::vector<uint8_t> used() const { return {buffer->base, buffer->base + buffer->position}; }
};

// Frees both halves whatever the kind; the half not used is still null or zeroed.
struct Unpacked {
    int kind; // 0: the identity
    asf_conninfo_set set{};
    asf_process_identity identity{};
    ~Unpacked()
    {
        asf_free_conninfo_main(0, set.conninfo);
        asf_free_conninfo_addr(0, set.address);
        asf_free_env_list(0, set.env_list);
        asf_free_identity(0, &identity);
    }
};

// The image is gone on return while the records live on, so they must not point into its bytes.
bool unpack(const std::vector<uint8_t> &bytes, bool unaligned, Unpacked &out)
{
    Image image(bytes, unaligned);
    return (out.kind ? asf_unpack_conninfo(image.buffer, out.kind, &out.set)
                     : asf_unpack_identity(image.buffer, &out.identity)) == 0;
}

std::vector<uint8_t> pack(const Unpacked &records, bool unaligned)
{
    Image image(std::vector<uint8_t>(1 << 20), unaligned);
    check((records.kind ? asf_pack_conninfo(image.buffer, records.kind, &records.set)
                        : asf_pack_identity(image.buffer, &records.identity)) == 0);
    return image.used();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The low two bits are the kind and the next one the alignment: 6 is kind 2, unaligned.
    const int kind = data[0] % 4;
    const bool unaligned = data[0] & 4;
    Unpacked first{kind};
    if (!unpack(std::vector<uint8_t>(data + 1, data + size), unaligned, first))
        return 0;
    const std::vector<uint8_t> image = pack(first, unaligned);
    Unpacked second{kind};
    check(unpack(image, unaligned, second));
    check(pack(second, unaligned) == image);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace codec_test;
    std::vector<std::string> seeds;
    for (const bool unaligned : {false, true}) {
        asf_conninfo info = service();
        ServerAddress server;
        TextsAddress texts;
        TriplesAddress triples;
        Environment env;
        const asf_conninfo_set sets[] = {{&info, &texts.address, nullptr}, {&info, &triples.address, nullptr},
                                         {&info, &server.address, &env.list}, {nullptr, nullptr, nullptr}};
        // Runs parallel to sets: two address forms for a client, then a server with its
        // environment, then a listener without records.
        const int kinds[] = {1, 1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            Image image(std::vector<uint8_t>(4096), unaligned);
            check(asf_pack_conninfo(image.buffer, kinds[i], &sets[i]) == 0);
            seeds.push_back(std::string(1, char(kinds[i] | (unaligned ? 4 : 0))) + bytes_text(image.used()));
        }
        Image image(std::vector<uint8_t>(4096), unaligned);
        const asf_process_identity id = identity();
        check(asf_pack_identity(image.buffer, &id) == 0);
        // Kind 0 selects the identity, leaving just the alignment bit.
        seeds.push_back(std::string(1, char(unaligned ? 4 : 0)) + bytes_text(image.used()));
    }
    return seeds;
}

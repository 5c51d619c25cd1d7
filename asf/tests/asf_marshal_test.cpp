// Marshalling of an association's records for a child: the reservation rules, round trips of the
// three association kinds between an aligned and an unaligned buffer, and images that were cut or
// shifted, which fail with nothing left allocated. Also the server entry's copy and free.
#include "asf/asf.h"
#include "asf/asf_records.h"
#include "asf/tests/codec_fixtures.h"
#include "testsupport/asf_memory_count.h"

#include "oslib/tls_block.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace
{

// A null text becomes "(none)", since a std::string cannot be built from a null pointer. Null and
// "" therefore compare as different, which the round trips rely on.
std::string str(const char *t)
{
    return t ? t : "(none)";
}

// Memory for an image: 4-aligned, or 1 byte off when unaligned.
struct Image {
    // The 8 spare bytes leave room for the 1-byte shift: an unaligned image of 4096 bytes ends at
    // offset 4097, still inside the array.
    alignas(8) uint8_t bytes[4096 + 8];
    asf_marshal_buffer *buffer;
    // A size below 4096 gives a buffer that runs out early, with the same memory behind it.
    Image(bool unaligned, int32_t size = 4096)
    {
        buffer = asf_buf_create(unaligned ? 1 : 0, 0, bytes + (unaligned ? 1 : 0), size);
    }
    ~Image() { asf_buf_free(buffer); }
    // Packing leaves the position at the end of what it wrote, and unpacking starts at the
    // position, so an image read in the buffer that wrote it needs this first.
    void rewind() { buffer->position = 0; }
};

TEST(AsfMarshal, Reservations)
{
    test::AsfMemoryCount memory;
    {
        Image aligned(false);
        ASSERT_NE(aligned.buffer, nullptr);
        // 7 is a value the reservation cannot give here, so the 0 below must have been written by
        // the call.
        int32_t offset = 7;
        ASSERT_NE(asf_buf_reserve(aligned.buffer, 5, &offset), nullptr);
        EXPECT_EQ(offset, 0);
        // The 5 reserved bytes are rounded up to the next multiple of 4: the next record starts at
        // 8.
        EXPECT_EQ(aligned.buffer->position, 8);

        // A null string costs 4 bytes, an empty one 5 and its padding; both read back as they were.
        int32_t null_at, empty_at;
        ASSERT_EQ(asf_buf_put_string(aligned.buffer, nullptr, &null_at), 0);
        // 8 + 4 = 12: a null string is its length word alone.
        EXPECT_EQ(aligned.buffer->position, 12);
        ASSERT_EQ(asf_buf_put_string(aligned.buffer, "", &empty_at), 0);
        // 12 + 4 for the length + 1 for the terminator = 17, padded to 20.
        EXPECT_EQ(aligned.buffer->position, 20);
        int32_t length;
        EXPECT_EQ(asf_buf_get_string(aligned.buffer, null_at, &length, 0), nullptr);
        EXPECT_EQ(length, 0);
        char *empty = asf_buf_get_string(aligned.buffer, empty_at, &length, 0);
        ASSERT_NE(empty, nullptr);
        EXPECT_STREQ(empty, "");
        // The string read back is an allocation of its own that belongs to the caller. Without
        // this free the count at the end would not be 0.
        asf_free(0, empty);

        // With the sequential flag at the position, the position moves past the string.
        int32_t at;
        ASSERT_EQ(asf_buf_put_string(aligned.buffer, "abc", &at), 0);
        const int32_t end = aligned.buffer->position;
        // The sequential read takes place at the position, so it is first moved back to where the
        // string begins.
        aligned.buffer->position = at;
        char *copy = asf_buf_get_string(aligned.buffer, at, &length, 1);
        EXPECT_STREQ(copy, "abc");
        // The length counts the terminator: 3 characters and 1 byte. The string takes 20 to 28 in
        // the buffer.
        EXPECT_EQ(length, 4);
        EXPECT_EQ(aligned.buffer->position, end);
        asf_free(0, copy);

        // What does not fit leaves the position and gives -1 with nt_errno 12.
        tls_block.nt_errno = 0;
        // The position is 28 here, so 4096 more bytes cannot fit in a buffer of 4096.
        const int32_t before = aligned.buffer->position;
        EXPECT_EQ(asf_buf_reserve(aligned.buffer, 4096, &offset), nullptr);
        EXPECT_EQ(offset, -1);
        EXPECT_EQ(tls_block.nt_errno, 12);
        EXPECT_EQ(aligned.buffer->position, before);
    }
    {
        Image unaligned(true);
        ASSERT_NE(unaligned.buffer, nullptr);
        int32_t at;
        ASSERT_EQ(asf_buf_put_string(unaligned.buffer, "", &at), 0);
        // 4 + 1 = 5, with no padding: the unaligned form packs strings back to back, where the
        // aligned one used 8 bytes for the same text.
        EXPECT_EQ(unaligned.buffer->position, 5);
    }
    uint8_t area[16];
    EXPECT_EQ(asf_buf_create(0, 0, area + 1, 8), nullptr);
    // Both images are out of scope by now, so their buffer records are freed as well and the count
    // must be 0.
    EXPECT_EQ(memory.outstanding(), 0u);
}

// The records of one association kind, with texts missing, empty and long.
struct Records {
    // The connection info points into this string, and the set points at other members, so a
    // Records object has to stay where it was built. A copy would still refer to the original.
    std::string long_text = std::string(300, 'L');
    asf_conninfo info = service();
    ServerAddress server;
    TextsAddress texts;
    TriplesAddress triples;
    Environment env;
    asf_conninfo_set set{};

    // A client's set has an address of texts or of triples and no environment list. Server and
    // listener share the server address and carry the list, so use_triples has no effect for them.
    explicit Records(int32_t kind, bool use_triples = false)
    {
        // An empty text, a 300-character text and a null password go through the same image, so a
        // codec that confuses null with empty, or miscounts a long text, shows up in expect_same.
        info.texts[1] = text("");
        info.texts[2] = long_text.data();
        info.identity.password = nullptr;
        set.conninfo = &info;
        if (kind == ASF_KIND_CLIENT) {
            set.address = use_triples ? &triples.address : &texts.address;
        } else {
            set.address = &server.address;
            set.env_list = &env.list;
        }
    }
};

// Texts are compared by content through str(), because the unpacked record holds its own copies at
// other addresses. The fixed-size fields are compared as bytes.
void expect_same(const asf_conninfo &a, const asf_conninfo &b)
{
    EXPECT_EQ(memcmp(a.service_name, b.service_name, 12), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(str(a.texts[i]), str(b.texts[i]));
        EXPECT_EQ(a.words[i], b.words[i]);
    }
    EXPECT_EQ(a.identity.type, b.identity.type);
    EXPECT_EQ(str(a.identity.user), str(b.identity.user));
    EXPECT_EQ(str(a.identity.password), str(b.identity.password));
    EXPECT_EQ(memcmp(&a.name, &b.name, sizeof a.name), 0);
}

// Also called after a failed unpack, when the pointers are null. Clearing the set afterwards keeps
// the next call from freeing the same records twice and lets the same variable be read into again.
void free_set(asf_conninfo_set &set)
{
    asf_free_conninfo_main(0, set.conninfo);
    asf_free_conninfo_addr(0, set.address);
    asf_free_env_list(0, set.env_list);
    set = {};
}

TEST(AsfMarshal, RoundTripsOfEveryKindBetweenBuffers)
{
    test::AsfMemoryCount memory;
    const struct {
        int32_t kind;
        bool triples;
    } kinds[] = {{ASF_KIND_CLIENT, false}, {ASF_KIND_CLIENT, true}, {ASF_KIND_SERVER, false},
                 {ASF_KIND_LISTENER, false}};
    // Four record shapes times two alignments make eight passes, each with fresh records and
    // buffers.
    for (const auto &k : kinds) {
        for (const bool unaligned : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.kind << k.triples << unaligned);
            Records records(k.kind, k.triples);
            Image image(unaligned);
            ASSERT_EQ(asf_pack_conninfo(image.buffer, k.kind, &records.set), 0);
            const int32_t size = image.buffer->position;

            // The image moves to another buffer of the same kind and is read there.
            Image other(unaligned);
            // The new buffer's memory has another address, so the read works only if the image
            // refers to its parts by offset. The position of the new buffer is still 0.
            memcpy(other.buffer->base, image.buffer->base, size_t(size));
            // With the size set to the bytes written, a reader that goes past the image fails
            // instead of finding spare room.
            other.buffer->size = size;
            asf_conninfo_set read{};
            ASSERT_EQ(asf_unpack_conninfo(other.buffer, k.kind, &read), 0);
            EXPECT_EQ(other.buffer->position, size);
            ASSERT_NE(read.conninfo, nullptr);
            expect_same(*read.conninfo, records.info);
            ASSERT_NE(read.address, nullptr);
            EXPECT_EQ(read.address->type, records.set.address->type);
            if (k.kind == ASF_KIND_CLIENT && !k.triples) {
                ASSERT_EQ(read.address->client->count, 2);
                // Joining the two texts checks both at once: a null one would add "(none)", so "x"
                // means that one is empty and neither is null.
                EXPECT_EQ(str(read.address->client->texts[0]) + str(read.address->client->texts[1]), "x");
            } else if (k.kind == ASF_KIND_CLIENT) {
                const asf_addr_client_part &part = *read.address->client;
                ASSERT_EQ(part.count, 2);
                EXPECT_EQ(part.value, 7);
                EXPECT_EQ(part.triples[0].length, 2);
                // Compared by the stored length and not as a C string: nothing here promises a
                // terminator after the data.
                EXPECT_EQ(memcmp(part.triples[0].data, "hi", 2), 0);
                EXPECT_EQ(part.triples[1].data, nullptr);
            } else {
                EXPECT_EQ(read.address->server->flags, 0x801u);
                EXPECT_EQ(str(read.address->server->texts[0]), "ab");
                EXPECT_EQ(read.address->server->texts[1], nullptr);
                EXPECT_EQ(str(read.address->server->texts[2]), "");
                ASSERT_NE(read.env_list, nullptr);
                ASSERT_EQ(read.env_list->count, 1);
                EXPECT_EQ(str(read.env_list->names[0]) + str(read.env_list->values[0]), "A1");
            }
            // The loop below reads into the same set, so the first result has to be released
            // before it.
            free_set(read);

            // Each image cut short of its last string fails, and nothing is left allocated.
            for (int32_t cut = 0; cut < size; ++cut) {
                // The bytes stay intact from one cut to the next. Just the size shrinks, and the
                // position goes back to 0 because the previous read may have moved it.
                other.rewind();
                other.buffer->size = cut;
                const int result = asf_unpack_conninfo(other.buffer, k.kind, &read);
                // The last 3 bytes may be padding, whose loss a reader need not notice. With a
                // size of 100, cuts 0 to 96 must fail, while 97 to 99 may go either way.
                if (cut < size - 3) {
                    ASSERT_EQ(result, -1) << cut;
                }
                // A failed unpack hands out no connection info, so a caller has nothing half-built
                // to use.
                if (result != 0) {
                    EXPECT_EQ(read.conninfo, nullptr);
                }
                free_set(read);
            }
            // A buffer too small to write into gives -406.
            for (int32_t room = 0; room < size - 3; room += 3) {
                Image small(unaligned, room);
                ASSERT_EQ(asf_pack_conninfo(small.buffer, k.kind, &records.set), -406) << room;
            }
        }
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AsfMarshal, ShiftedOrWrongImagesFail)
{
    test::AsfMemoryCount memory;
    Records records(ASF_KIND_SERVER);
    Image image(false);
    ASSERT_EQ(asf_pack_conninfo(image.buffer, ASF_KIND_SERVER, &records.set), 0);
    const int32_t size = image.buffer->position;
    asf_conninfo_set read{};
    // The header's offsets shifted by 4: the reader is not where they say.
    for (int field = 0; field < 3; ++field) {
        Image shifted(false);
        memcpy(shifted.buffer->base, image.buffer->base, size_t(size));
        int32_t offset;
        memcpy(&offset, shifted.buffer->base + 4 * field, 4);
        // A shift by 4 keeps the offset aligned, and the buffer keeps its full 4096 bytes, so
        // neither alignment nor a short image explains the failure.
        offset += 4;
        memcpy(shifted.buffer->base + 4 * field, &offset, 4);
        // Taken after the buffer was created, so that its own allocation is in both counts and the
        // difference is what the unpack left.
        const size_t before = memory.outstanding();
        EXPECT_EQ(asf_unpack_conninfo(shifted.buffer, ASF_KIND_SERVER, &read), -1) << field;
        EXPECT_EQ(memory.outstanding(), before) << field;
    }
    // A server image read as a client's, and a server address of the wrong type.
    image.rewind();
    Image wrong(false);
    const size_t before = memory.outstanding();
    EXPECT_EQ(asf_unpack_conninfo(image.buffer, ASF_KIND_CLIENT, &read), -1);
    EXPECT_EQ(memory.outstanding(), before);
    TextsAddress client;
    // The address is well formed but of the client type, which the server kind refuses. Kind 4
    // below is refused with the same code.
    records.set.address = &client.address;
    EXPECT_EQ(asf_pack_conninfo(wrong.buffer, ASF_KIND_SERVER, &records.set), -25563);
    EXPECT_EQ(asf_pack_conninfo(wrong.buffer, 4, &records.set), -25563);
    // The matching address goes back in, so the environment list is the one thing wrong in the
    // cases below.
    records.set.address = &records.server.address;
    // A count below 0, and a count of 2 with no arrays behind it: both must be caught before an
    // entry is read.
    asf_env_list negative{-1, nullptr, nullptr}, missing{2, nullptr, nullptr};
    for (asf_env_list *list : {&negative, &missing}) {
        records.set.env_list = list;
        EXPECT_EQ(asf_pack_conninfo(wrong.buffer, ASF_KIND_LISTENER, &records.set), -25563);
    }
    EXPECT_EQ(memory.outstanding(), before);
}

TEST(AsfMarshal, IdentityRoundTrip)
{
    test::AsfMemoryCount memory;
    asf_process_identity id = identity();
    // These two fields are set here so that the round trip has known values to find at the end of
    // the texts and in the words.
    id.fourth_text = text("four");
    id.words[1] = 9;
    Image image(true);
    ASSERT_EQ(asf_pack_identity(image.buffer, &id), 0);
    const int32_t size = image.buffer->position;
    asf_process_identity read{};
    // The image is read in the buffer that wrote it, so the reader has to start again at 0.
    image.rewind();
    ASSERT_EQ(asf_unpack_identity(image.buffer, &read), 0);
    EXPECT_EQ(str(read.host_name), "h");
    EXPECT_EQ(read.computer_name, nullptr);
    EXPECT_EQ(str(read.current_dir), "");
    EXPECT_EQ(str(read.fourth_text), "four");
    EXPECT_EQ(read.uid, 100);
    EXPECT_EQ(read.words[1], 9);
    // Frees the texts inside the record. The record itself is a local variable.
    asf_free_identity(0, &read);
    // The image's own buffer is in this count, so the failed reads below must bring it back to
    // exactly this value.
    const size_t before = memory.outstanding();
    for (int32_t cut = 0; cut < size - 3; ++cut) {
        image.rewind();
        image.buffer->size = cut;
        ASSERT_EQ(asf_unpack_identity(image.buffer, &read), -1);
    }
    EXPECT_EQ(memory.outstanding(), before);
}

TEST(AsfMarshal, ServerEntryCopyAndFree)
{
    test::AsfMemoryCount memory;
    asf_server_entry entry{};
    // The counts 3 and 7 include the terminators of "mw" and "soctcp".
    memcpy(entry.server_kind, "mw", 3);
    memcpy(entry.protocol, "soctcp", 7);
    entry.server_name = text("srv");
    entry.address = {1, text("host|svc|soctcp")};
    entry.password = text("pw");
    entry.options.csm = text("(mod)");
    entry.options.buffer_size = 140;
    asf_server_entry *copy = asf_dup_server_entry(1, &entry);
    ASSERT_NE(copy, nullptr);
    // A different address shows that the text was duplicated, so the copy can outlive the original
    // entry.
    EXPECT_NE(copy->server_name, entry.server_name);
    EXPECT_EQ(str(copy->address.text), "host|svc|soctcp");
    EXPECT_EQ(copy->database, nullptr);
    EXPECT_EQ(str(copy->options.csm), "(mod)");
    EXPECT_EQ(copy->options.buffer_size, 140);

    auto *list = static_cast<asf_server_list *>(asf_zalloc(1, sizeof(asf_server_list)));
    list->count = 1;
    // The assignment copies the pointers, which passes the texts to the list's entry.
    list->entries[0] = *copy;
    // Releases the block of the copy but not its texts, which the list now owns. Freeing those
    // here too would free them twice, as the list's free goes through its entries.
    asf_free(1, copy);
    asf_free_server_list(1, list);
    EXPECT_EQ(memory.outstanding(), 0u);
}

} // namespace

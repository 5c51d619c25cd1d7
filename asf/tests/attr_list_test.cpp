// The tagged attribute list: each item against its bytes from the wire table, read back field by
// field; the writer's order and limits; and malformed lists, which fail with nothing left behind.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace
{

struct Written {
    int result;
    std::vector<uint8_t> bytes;
    int32_t code;
};

Written write(asf_conninfo_addr *address, asf_env_list *env, const asf_process_identity *identity,
              int32_t limit = 4096)
{
    asf_call_context context{};
    std::vector<uint8_t> area(4096);
    uint8_t *position = area.data();
    int32_t count = 0;
    const int result = connreq_attr_list_codec(&context, CONNREQ_WRITE, &position, &count, limit, &address, &env,
                                               const_cast<asf_process_identity *>(identity));
    EXPECT_EQ(position - area.data(), count);
    area.resize(count);
    return {result, area, context.code};
}

// What a read of the bytes gave; the records are freed with the object.
struct Read {
    asf_call_context context{};
    int result = 0;
    int32_t left = 0;
    ptrdiff_t consumed = 0;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env = nullptr;
    asf_process_identity identity{};

    explicit Read(const std::vector<uint8_t> &bytes)
    {
        std::vector<uint8_t> copy(bytes);
        uint8_t *position = copy.data();
        left = int32_t(copy.size());
        result = connreq_attr_list_codec(&context, CONNREQ_READ, &position, &left, 0, &address, &env, &identity);
        consumed = position - copy.data();
    }
    ~Read()
    {
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env);
        asf_free_identity(ASF_CODEC_POOL, &identity);
    }
};

std::vector<uint8_t> prefix(const std::vector<uint8_t> &bytes, size_t n)
{
    return {bytes.begin(), bytes.begin() + n};
}

std::string str(const char *text)
{
    return text ? text : "(none)";
}

TEST(AttrList, EachItemMatchesItsBytesAndReadsBack)
{
    test::AsfMemoryCount memory;
    ServerAddress server;
    TextsAddress texts;
    TriplesAddress triples;
    OpaqueAddress opaque;
    const std::pair<asf_conninfo_addr *, const char *> items[] = {
        {&server.address, ITEM_104}, {&texts.address, ITEM_103}, {&triples.address, ITEM_102},
        {&opaque.address, ITEM_105}};
    for (const auto &[address, golden] : items) {
        SCOPED_TRACE(golden);
        const Written written = write(address, nullptr, nullptr);
        ASSERT_EQ(written.result, 0);
        EXPECT_EQ(written.bytes, hex(golden));
        Read read(written.bytes + hex("007f"));
        ASSERT_EQ(read.result, 0);
        // Stopped on the end tag, its 2 bytes left.
        EXPECT_EQ(read.left, 2);
        EXPECT_EQ(read.consumed, ptrdiff_t(written.bytes.size()));
        ASSERT_NE(read.address, nullptr);
        EXPECT_EQ(read.address->type, address->type);
        EXPECT_EQ(read.env, nullptr);
    }
    {
        Read read(hex(ITEM_104));
        const asf_addr_server_part &part = *read.address->server;
        EXPECT_EQ(part.request_type, 1);
        EXPECT_EQ(part.flags, 0x801u);
        EXPECT_EQ(str(part.texts[0]), "ab");
        EXPECT_EQ(part.texts[1], nullptr);
        EXPECT_EQ(str(part.texts[2]), "");
        EXPECT_EQ(str(part.texts[3]), "k");
        EXPECT_EQ(part.texts[4], nullptr);
    }
    {
        Read read(hex(ITEM_103));
        const asf_addr_client_part &part = *read.address->client;
        ASSERT_EQ(part.kind, 1);
        ASSERT_EQ(part.count, 2);
        EXPECT_EQ(str(part.texts[0]), "x");
        EXPECT_EQ(str(part.texts[1]), "");
    }
    {
        Read read(hex(ITEM_102));
        const asf_addr_client_part &part = *read.address->client;
        ASSERT_EQ(part.kind, 2);
        EXPECT_EQ(memcmp(part.raw, "\1\2\3\4\5\6", 6), 0);
        EXPECT_EQ(part.value, 7);
        EXPECT_EQ(part.error, 8);
        EXPECT_EQ(part.second_error, 9);
        ASSERT_EQ(part.count, 2);
        EXPECT_EQ(part.triples[0].value, 5);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(part.triples[0].data), part.triples[0].length), "hi");
        EXPECT_EQ(part.triples[1].value, 6);
        EXPECT_EQ(part.triples[1].data, nullptr);
    }
    {
        Read read(hex(ITEM_105));
        EXPECT_EQ(read.address->opaque->length, 3);
        EXPECT_EQ(memcmp(read.address->opaque->data, "\xaa\xbb\xcc", 3), 0);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AttrList, WriterOrderEnvironmentAndIdentity)
{
    test::AsfMemoryCount memory;
    ServerAddress server;
    Environment env;
    const asf_process_identity id = identity();
    const Written written = write(&server.address, &env.list, &id);
    ASSERT_EQ(written.result, 0);
    EXPECT_EQ(written.bytes, hex(ITEM_104) + hex(ITEM_106) + hex(ITEMS_107_116));

    // An empty environment list writes no item; a missing identity none either.
    asf_env_list none{0, nullptr, nullptr};
    EXPECT_EQ(write(nullptr, &none, nullptr).bytes, std::vector<uint8_t>{});

    Read read(written.bytes + hex("007f"));
    ASSERT_EQ(read.result, 0);
    ASSERT_NE(read.env, nullptr);
    ASSERT_EQ(read.env->count, 1);
    EXPECT_EQ(str(read.env->names[0]), "A");
    EXPECT_EQ(str(read.env->values[0]), "1");
    EXPECT_EQ(read.identity.first_word, 1u);
    EXPECT_EQ(read.identity.thread_id, 2u);
    EXPECT_EQ(read.identity.third_word, 3u);
    EXPECT_EQ(str(read.identity.host_name), "h");
    EXPECT_EQ(read.identity.computer_name, nullptr);
    EXPECT_EQ(str(read.identity.current_dir), "");
    EXPECT_EQ(read.identity.uid, 100);
    EXPECT_EQ(read.identity.gid, 200);
}

TEST(AttrList, ReaderDefaultsUnknownTagsAndLongIdItem)
{
    test::AsfMemoryCount memory;
    {
        Read read(hex("007f"));
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(read.left, 2);
        EXPECT_EQ(read.identity.thread_id, 0xffffffffu);
        EXPECT_EQ(read.identity.third_word, 0xffffffffu);
        EXPECT_EQ(read.identity.uid, -1);
        EXPECT_EQ(read.identity.gid, -1);
        EXPECT_EQ(read.identity.first_word, 0u);
    }
    {
        // An unknown tag is skipped by its length; item 116 of length 12 skips 4 bytes after the ids.
        Read read(hex("00c8 0003 aabbcc 0074 000c 00000007 00000008 deadbeef 007f"));
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(read.identity.uid, 7);
        EXPECT_EQ(read.identity.gid, 8);
        EXPECT_EQ(read.left, 2);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AttrList, TextListIsCappedAtOneHundredTwenty)
{
    std::vector<char *> many(130, text("t"));
    asf_addr_client_part part{1, 130, many.data(), nullptr, {}, 0, 0, 0, 0};
    asf_conninfo_addr address{ASF_ADDR_CLIENT, {&part}};
    const Written written = write(&address, nullptr, nullptr);
    ASSERT_EQ(written.result, 0);
    ASSERT_EQ(written.bytes.size(), 4u + 120 * 4);
    EXPECT_EQ(written.bytes[2] << 8 | written.bytes[3], 120);
    Read read(written.bytes);
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.address->client->count, 120);
}

TEST(AttrList, WriterErrors)
{
    ServerAddress server;
    const asf_process_identity id = identity();
    const size_t full = hex(ITEM_104).size() + hex(ITEMS_107_116).size();
    // Every limit short of the whole list fails and reports the count unchanged.
    for (size_t limit = 0; limit < full; ++limit) {
        const Written written = write(&server.address, nullptr, &id, int32_t(limit));
        ASSERT_EQ(written.result, -1) << limit;
        EXPECT_EQ(written.code, -408);
        EXPECT_TRUE(written.bytes.empty());
    }
    EXPECT_EQ(write(&server.address, nullptr, &id, int32_t(full)).result, 0);

    asf_conninfo_addr unknown{5, {nullptr}};
    const Written bad = write(&unknown, nullptr, nullptr);
    EXPECT_EQ(bad.result, -1);
    EXPECT_EQ(bad.code, -25563);
}

TEST(AttrList, MalformedListsFailAndFreeEverything)
{
    test::AsfMemoryCount memory;
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"103 above 120", hex("0067 0079") + std::vector<uint8_t>(121 * 2, 0)},
        {"116 shorter than 8", hex("0074 0006 000000010000")},
        {"116 longer than the data", hex("0074 000c 00000001 00000002")},
        {"text beyond the data", hex("0067 0001 0009 41")},
        {"byte string beyond the data", hex("0069 0004 aabbcc")},
        {"triple count beyond the data", hex("0066 010203040506 0007 0008 0009 0100 0005")},
        {"second address item", hex(ITEM_103) + hex(ITEM_105)},
        {"second environment item", hex(ITEM_106) + hex(ITEM_106)},
        {"cut inside a tag", hex(ITEM_106) + hex("00")},
        {"cut inside an unknown item", hex("00c8 0010 aa")},
        {"cut inside the identity", prefix(hex(ITEMS_107_116), 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.bytes);
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.context.code, -408);
        EXPECT_EQ(read.address, nullptr);
        EXPECT_EQ(read.env, nullptr);
        EXPECT_EQ(read.identity.host_name, nullptr);
        EXPECT_EQ(read.identity.uid, -1);
    }
    EXPECT_EQ(memory.outstanding(), 0u);

    // Reading needs an identity to fill.
    asf_call_context context{};
    std::vector<uint8_t> bytes = hex("007f");
    uint8_t *position = bytes.data();
    int32_t left = 2;
    EXPECT_EQ(connreq_attr_list_codec(&context, CONNREQ_READ, &position, &left, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(context.code, -27003);
}

} // namespace

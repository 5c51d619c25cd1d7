// The binary request body and the old peers' replies, against their bytes from the wire tables.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace
{

// Turns a null text into "(none)", which keeps it apart from an empty one and avoids building a
// std::string from null.
std::string str(const char *text)
{
    return text ? text : "(none)";
}

// A read of a body or an old reply; the records are freed with the object.
struct Decoded : ReadRecords {
    asf_call_context context{};
    int result = 0;
    // After the constructor its length is the number of bytes left unread. It points into copy, so
    // it is valid as long as this object is.
    connreq_buffer rest{};
    std::vector<uint8_t> copy;

    // server_kind 0: a body; otherwise an old reply of that server kind.
    Decoded(const std::vector<uint8_t> &bytes, int server_kind = 0) : copy(bytes)
    {
        rest = {copy.data(), int32_t(copy.size())};
        result = server_kind ? connreq_reply_codec(&context, server_kind, CONNREQ_READ, &rest, &request_word,
                                                   &service, &address, &env, &identity, &format)
                             : connreq_body_codec(&context, CONNREQ_READ, &rest, &request_word, &service,
                                                  &address, &env, &identity, &format);
    }
};

// Returns what was written, even when the codec fails; the outcome goes to *result. The service
// record is taken by value, so a test can pass a temporary. A null address, env or id leaves that
// part out of the body.
std::vector<uint8_t> write_body(asf_conninfo service, asf_conninfo_addr *address, asf_env_list *env,
                                const asf_process_identity *id, int32_t room = 4096, int *result = nullptr)
{
    asf_call_context context{};
    // One byte more than the codec is told about, so the area is not empty when room is 0.
    std::vector<uint8_t> area(size_t(room) + 1);
    connreq_buffer buffer{area.data(), room};
    uint32_t word = REQUEST_WORD;
    asf_conninfo *record = &service;
    const int r = connreq_body_codec(&context, CONNREQ_WRITE, &buffer, &word, &record, &address, &env,
                                     const_cast<asf_process_identity *>(id), nullptr);
    if (result)
        *result = r;
    // Position and length must move together, also after a failure: with room 4096 and 100 bytes
    // written, 3996 remain.
    EXPECT_EQ(buffer.length, room - (buffer.position - area.data()));
    area.resize(size_t(buffer.position - area.data()));
    return area;
}

// The reply writer is given the address record alone; the null arguments are the records that only
// a read fills here. The code in the context is handed out because the context ends with this
// function.
std::vector<uint8_t> write_reply(int server_kind, asf_conninfo_addr *address, int *result = nullptr,
                                 int32_t *code = nullptr)
{
    asf_call_context context{};
    std::vector<uint8_t> area(512);
    connreq_buffer buffer{area.data(), int32_t(area.size())};
    const int r = connreq_reply_codec(&context, server_kind, CONNREQ_WRITE, &buffer, nullptr, nullptr, &address,
                                      nullptr, nullptr, nullptr);
    if (result)
        *result = r;
    if (code)
        *code = context.code;
    area.resize(size_t(buffer.position - area.data()));
    return area;
}

TEST(RequestBody, GoldenBodyWritesAndReadsBack)
{
    // Declared before the records, so it is destroyed after they have been freed.
    test::AsfMemoryCount memory;
    ServerAddress server;
    Environment env;
    const asf_process_identity id = identity();
    const std::vector<uint8_t> written = write_body(service(), &server.address, &env.list, &id);
    // The body writer stops before the end tag 007f, so the test appends it to match the golden
    // bytes.
    EXPECT_EQ(written + hex("007f"), golden_body());

    Decoded read(golden_body());
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.rest.length, 2); // the end tag, for the caller
    EXPECT_EQ(read.request_word, REQUEST_WORD);
    EXPECT_EQ(read.format.code, 0);
    EXPECT_EQ(read.format.sizes[0], 16);
    EXPECT_EQ(read.format.sizes[2], 16);
    ASSERT_NE(read.service, nullptr);
    const asf_conninfo &s = *read.service;
    EXPECT_STREQ(s.service_name, "brontak");
    // Joining the texts checks their values and their order in one comparison.
    EXPECT_EQ(str(s.texts[0]) + str(s.texts[1]) + str(s.texts[2]), "t1t2t3");
    // Each word gets its own decimal digit: 1 + 10 * 2 + 100 * 3 = 321, so two swapped words would
    // change the sum.
    EXPECT_EQ(s.words[0] + 10 * s.words[1] + 100 * s.words[2], 321u);
    EXPECT_EQ(s.identity.type, 1);
    EXPECT_EQ(str(s.identity.user), "u");
    EXPECT_EQ(str(s.identity.password), "p");
    EXPECT_STREQ(s.name.server_kind, "mw");
    EXPECT_EQ(s.name.protocol_level, 61);
    EXPECT_STREQ(s.name.protocol_name, "soctcp");
    EXPECT_EQ(s.name.version, 1);
    ASSERT_NE(read.address, nullptr);
    EXPECT_EQ(read.address->server->flags, 0x801u);
    ASSERT_NE(read.env, nullptr);
    EXPECT_EQ(str(read.env->names[0]), "A");
    EXPECT_EQ(read.identity.uid, 100);
    EXPECT_EQ(str(read.identity.host_name), "h");
}

TEST(RequestBody, FormatNameIdentityTypeZeroAndServiceByteEleven)
{
    test::AsfMemoryCount memory;
    // The type is written as 0, and the record reads back without a user below.
    asf_conninfo s = service();
    s.identity.type = 0;
    // The twelve letters fill the name without a zero byte. The writer puts a zero in place of the
    // 'l', so the expected bytes end in 6b00.
    memcpy(s.service_name, "abcdefghijkl", 12); // byte 11 is written as zero
    const std::vector<uint8_t> written = write_body(s, nullptr, nullptr, nullptr);
    const std::vector<uint8_t> expected = hex("0065 01020304 0006 494545454900 006c 6162636465666768696a6b00"
                                              "0003 743100 0003 743200 0003 743300 00000001 00000002 00000003"
                                              "0000 0000 0000"
                                              "6d77000000000000 0000003d 736f637463700000 00000001");
    EXPECT_EQ(written, expected);

    // Another format name reads as 16, none as 1.
    const std::vector<uint8_t> tail(expected.begin() + 14, expected.end());
    // The tail starts at the tag 006c, after 2 bytes of code, 4 of request word, 2 of name length
    // and 6 of name: 14. Each variant puts its own first part before it.
    Decoded other(hex("0065 01020304 0004 58595a00") + tail);
    EXPECT_EQ(other.result, 0);
    EXPECT_EQ(other.format.code, 16);
    EXPECT_EQ(other.service->identity.user, nullptr);
    // A name length of 0 with no name bytes stands for a missing format name.
    Decoded none(hex("0065 01020304 0000") + tail);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.format.code, 1);
}

TEST(RequestBody, BadBodiesFailWithoutLeaks)
{
    test::AsfMemoryCount memory;
    std::vector<uint8_t> bad_section = golden_body();
    // Offsets 14 and 15 hold the tag 006c, so this turns 108 into 107.
    bad_section[15] = 107; // the fourth element
    std::vector<uint8_t> bad_code = golden_body();
    // The first word changes from 101 to 100.
    bad_code[1] = 100;
    for (const auto &bytes : {bad_section, bad_code}) {
        Decoded read(bytes);
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.context.code, -408);
        EXPECT_EQ(read.service, nullptr);
    }
    // Every cut of the fixed part fails; a cut inside the attribute list either fails or ends on an
    // item's boundary, and nothing is left allocated either way.
    const std::vector<uint8_t> body = golden_body();
    // The fixed part ends here; what follows in the golden body is the attribute list, where a cut
    // may fall between two items.
    const size_t fixed = hex(BODY_FIXED).size();
    for (size_t n = 0; n < body.size(); ++n) {
        Decoded read(std::vector<uint8_t>(body.begin(), body.begin() + n));
        // With a cut in the attribute list both outcomes are accepted, so only the fixed part
        // demands a failure.
        if (n < fixed) {
            ASSERT_EQ(read.result, -1) << n;
        }
        if (read.result != 0) {
            EXPECT_EQ(read.context.code, -408) << n;
        }
    }
    // The Decoded objects of both loops are gone by now, so this counts what failed reads dropped
    // as well as what ReadRecords had to free.
    EXPECT_EQ(memory.outstanding(), 0u);

    // Writing needs room for every element, and a service record.
    ServerAddress server;
    // Measured with ample room first; each smaller room, from 0 to one byte short, must then make
    // the writer fail.
    const size_t full = write_body(service(), &server.address, nullptr, nullptr).size();
    for (size_t room = 0; room < full; ++room) {
        int result = 0;
        write_body(service(), &server.address, nullptr, nullptr, int32_t(room), &result);
        ASSERT_EQ(result, -1) << room;
    }
    asf_call_context context{};
    uint8_t area[8];
    connreq_buffer buffer{area, 8};
    // Null record pointers give -27003, not the -408 of malformed bytes, so a caller's mistake can
    // be told from a bad peer.
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_WRITE, &buffer, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              -1);
    EXPECT_EQ(context.code, -27003);
    uint32_t word;
    asf_conninfo *record;
    // A read needs somewhere to put its records too: the request word and service pointers alone
    // are not enough.
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_READ, &buffer, &word, &record, nullptr, nullptr, nullptr,
                                 nullptr),
              -1);
    EXPECT_EQ(context.code, -27003);
}

TEST(OldReply, WrittenForms)
{
    // The sizes in the triples count the zero byte: 4 for "abc" and 3 for "bc", which gives one
    // even and one odd length.
    uint8_t abc[] = "abc", bc[] = "bc";
    asf_addr_triple with_text{3, 4, abc}, odd_text{3, 3, bc};
    // In a part of kind 2 the error number decides the form: 0 with a value is a success, 401 or
    // 100 an error. Kind 1 is a list of texts.
    asf_addr_client_part success{2, 0, nullptr, nullptr, {}, 0x0102, 0, 0, 0};
    asf_addr_client_part error_text{2, 1, nullptr, &with_text, {}, 0, 401, 5, 0};
    asf_addr_client_part error_odd{2, 1, nullptr, &odd_text, {}, 0, 401, 5, 0};
    asf_addr_client_part error_plain{2, 0, nullptr, nullptr, {}, 0, 100, 0, 0};
    char *texts[] = {text("abc"), text(""), text("de")};
    asf_addr_client_part list{1, 3, texts, nullptr, {}, 0, 0, 0, 0};
    // The same success part is written as bytes for server kind 7 and as nothing for kind 6, which
    // is why the kind is a column of its own.
    const struct {
        int server_kind;
        asf_addr_client_part *part;
        const char *bytes;
    } cases[] = {
        {7, &success, OLD_SUCCESS},       {6, &success, ""},
        {7, &error_text, OLD_ERROR_TEXT}, {7, &error_odd, OLD_ERROR_ODD},
        {6, &error_plain, OLD_ERROR_PLAIN}, {7, &list, OLD_TEXT_LIST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        asf_conninfo_addr address{ASF_ADDR_CLIENT, {c.part}};
        int result = -1;
        EXPECT_EQ(write_reply(c.server_kind, &address, &result), hex(c.bytes));
        EXPECT_EQ(result, 0);
    }
    // A reply is written from a client address. A server address is refused with -25569.
    ServerAddress server;
    int result = 0;
    int32_t code = 0;
    write_reply(7, &server.address, &result, &code);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(code, -25569);
}

TEST(OldReply, ReadSuccessForms)
{
    test::AsfMemoryCount memory;
    // A reply that reads can still leave a code: the closing tag 0038 gives 7, also when it
    // follows the 0037 section. The sizes add up as 2 + 2 + 12 + 2 = 18, and the 0037 section adds
    // 8 bytes and one more tag, 28 in all.
    const struct {
        int server_kind;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint16_t value;
        int32_t consumed;
    } cases[] = {
        {6, {}, 0, 0, 0},
        {11, {}, 0, 0, 0},
        {6, hex(OLD_SUCCESS), 0, 0, 0}, // kind 6 reads nothing
        {5, hex(OLD_SUCCESS), 0, 0x0102, 18},
        {11, hex(OLD_SUCCESS), 0, 0x0102, 18},
        {5, hex("000f 0007 000000000000000000000000 0038"), 7, 7, 18},
        {5, hex("000f 0009 000000000000000000000000 0037 1111111111111111 000c"), 0, 9, 28},
        {5, hex("000f 0009 000000000000000000000000 0037 1111111111111111 0038"), 7, 9, 28},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.server_kind << " " << c.bytes.size());
        Decoded read(c.bytes, c.server_kind);
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(read.context.code, c.code);
        // What was consumed is the input size less what the reader left. Kind 6 must leave its 18
        // bytes untouched.
        EXPECT_EQ(int32_t(c.bytes.size()) - read.rest.length, c.consumed);
        ASSERT_NE(read.address, nullptr);
        EXPECT_EQ(read.address->type, ASF_ADDR_CLIENT);
        EXPECT_EQ(read.address->client->kind, 2);
        EXPECT_EQ(read.address->client->value, c.value);
        EXPECT_EQ(read.address->client->error, 0);
        // An old reply carries none of these values, so the reader fills in defaults: request word
        // 0, format 1, uid -1 and a service record with a fixed name and empty texts. Callers can
        // then use the records as they would after a body.
        EXPECT_EQ(read.request_word, 0u);
        EXPECT_EQ(read.format.code, 1);
        EXPECT_EQ(read.identity.uid, -1);
        EXPECT_STREQ(read.service->service_name, "dezozov");
        EXPECT_EQ(str(read.service->texts[0]), "");
        EXPECT_EQ(read.service->identity.type, 0);
        EXPECT_EQ(read.service->name.version, 1);
        EXPECT_EQ(read.service->name.protocol_level, 0);
        EXPECT_EQ(read.env, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// An error reply makes the read fail with -408, yet the address record stays, because it holds the
// peer's numbers. Code that handles a failed read must therefore still expect an address to free.
TEST(OldReply, ErrorReplyKeepsTheNumbers)
{
    test::AsfMemoryCount memory;
    {
        Decoded read(hex(OLD_ERROR_TEXT), 5);
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.context.code, -408);
        // The context repeats the peer's first error number beside its own code.
        EXPECT_EQ(read.context.second_code, 401);
        ASSERT_NE(read.address, nullptr);
        const asf_addr_client_part &part = *read.address->client;
        EXPECT_EQ(part.error, 401);
        EXPECT_EQ(part.second_error, 5);
        ASSERT_EQ(part.count, 1);
        EXPECT_EQ(part.triples[0].value, 3);
        // The data is raw bytes; reading it as a C string works because the triple's 4 bytes
        // include the zero.
        EXPECT_EQ(str(reinterpret_cast<char *>(part.triples[0].data)), "abc");
    }
    {
        Decoded read(hex(OLD_ERROR_PLAIN), 7);
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.address->client->error, 100);
        EXPECT_EQ(read.address->client->count, 0);
    }
    // The blocks above end the lifetime of their records before this count is taken.
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(OldReply, TextListReadsPastAnEmptyText)
{
    test::AsfMemoryCount memory;
    {
        Decoded read(hex(OLD_TEXT_LIST), 7);
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(read.context.code, 7);
        const asf_addr_client_part &part = *read.address->client;
        ASSERT_EQ(part.kind, 1);
        // The empty text in the middle keeps its place in the count and does not end the list.
        ASSERT_EQ(part.count, 3);
        EXPECT_EQ(str(part.texts[0]) + "|" + str(part.texts[1]) + "|" + str(part.texts[2]), "abc||de");
    }
    {
        // A length beyond the data ends the list; so does a length of 0.
        Decoded cut(hex("0001 7800 0009 41"), 7);
        ASSERT_EQ(cut.result, 0);
        // The second length, 0009, asks for nine bytes where a single one, 41, is left. The list
        // keeps the first text and the read still succeeds.
        EXPECT_EQ(cut.address->client->count, 1);
        Decoded ended(hex("0001 7800 0000 0001 7900"), 7);
        // Reading stops at 0000, so the text 79 behind it is not taken.
        EXPECT_EQ(ended.address->client->count, 1);
    }
    {
        // An error reply with a text record is a text list for server kind 7.
        Decoded listed(hex("000d 0001 0001 0001 0001 00"), 7);
        // OLD_ERROR_PLAIN, which has no text record, fails for the same server kind in the test
        // before; here the read succeeds.
        EXPECT_EQ(listed.result, 0);
        EXPECT_EQ(listed.address->client->kind, 1);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// An empty reply is malformed for kinds 5 and 7, though kinds 6 and 11 take it as a success.
TEST(OldReply, MalformedRepliesFail)
{
    test::AsfMemoryCount memory;
    // The cases are empty replies, a success cut in its 12 zero bytes, a wrong closing tag, a 0037
    // section with 2 of its 8 bytes, a cut error reply, a text length of 9 with 4 bytes left, and
    // an unknown first word.
    const struct {
        int server_kind;
        const char *bytes;
    } cases[] = {
        {5, ""},
        {7, ""},
        {5, "000f 0102 0000"},
        {5, "000f 0102 000000000000000000000000 000d"},
        {5, "000f 0102 000000000000000000000000 0037 1111"},
        {5, "000d 0001"},
        {5, "000d 0001 0002 0003 0009 4142 000c"},
        {5, "0042 0000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        Decoded read(hex(c.bytes), c.server_kind);
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.context.code, -408);
        // The null address is what separates a malformed reply from an error reply, since both
        // fail with -408.
        EXPECT_EQ(read.address, nullptr);
        EXPECT_EQ(read.service, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

} // namespace

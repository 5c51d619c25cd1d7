// The text request line: the golden lines with and without a password, packet 109 and the body in
// its slot, the option token of each request type in both directions, the token limit, and the
// test that sends a request in binary form instead.
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace
{

// A null text becomes "(none)", so a missing text and an empty one compare as different.
std::string str(const char *text)
{
    return text ? text : "(none)";
}

// Gives the text that stands behind the colon in a line, without a zero byte.
std::string radix64(const std::vector<uint8_t> &bytes)
{
    std::string text(asf_radix64_encoded_size(bytes.size()), '?');
    asf_radix64_encode(bytes.data(), text.data(), bytes.size());
    return text;
}

// What a write gave. The line stays empty when the result is not 0, so a test looks at the result
// or the code first.
struct Written {
    int result;
    int32_t code;
    std::string line; // with its zero byte
};

// The service record is a copy, so callers can pass the result of line_service directly. The
// default room of 2048 holds the lines written here; the error tests pass a smaller one.
Written write_line(asf_conninfo service, asf_conninfo_addr *address, asf_env_list *env,
                   const asf_process_identity *id, int32_t room = 2048)
{
    asf_call_context context{};
    // One guard byte of 0xee lies behind the room the codec is told about.
    std::vector<uint8_t> area(size_t(room) + 1, 0xee);
    connreq_buffer buffer{area.data(), room};
    uint32_t word = REQUEST_WORD;
    asf_conninfo *record = &service;
    const int result = connreq_line_codec(&context, CONNREQ_WRITE, &buffer, &word, &record, &address, &env,
                                          const_cast<asf_process_identity *>(id), nullptr);
    EXPECT_EQ(area[size_t(room)], 0xee); // nothing past the room
    // After a successful line write, buffer.length is the length of the line with its zero byte.
    // The body codec differs: there it is the room that remains.
    return {result, context.code, result == 0 ? std::string(area.begin(), area.begin() + buffer.length) : ""};
}

// A read line; the records are freed with the object.
struct Line : ReadRecords {
    asf_call_context context{};
    int result = 0;

    explicit Line(const std::string &text) // with its zero byte
    {
        // The copy ends with the constructor while tests go on using the records, so the reader's
        // texts must not point into the line.
        std::vector<uint8_t> copy(text.begin(), text.end());
        connreq_buffer buffer{copy.data(), int32_t(copy.size())};
        result = connreq_line_codec(&context, CONNREQ_READ, &buffer, &request_word, &service, &address, &env,
                                    &identity, &format);
    }
    // Needs a read that succeeded with a server address; after a refused line the address is null.
    const asf_addr_server_part &part() const { return *address->server; }
};

// Appends a real zero byte. Adding the literal "\0" would append nothing, because it counts as an
// empty C string.
std::string z(const std::string &text)
{
    return text + std::string(1, '\0');
}

// A service whose texts are single words, so a line can carry them. The third text stays "t3" and
// has no place among the words. The password may be null; its pointer is stored as it is and must
// outlive the record.
asf_conninfo line_service(const char *password)
{
    asf_conninfo s = service();
    s.texts[0] = text("db");
    s.texts[1] = text("x");
    s.identity.user = text("usr");
    s.identity.password = const_cast<char *>(password);
    return s;
}

TEST(RequestLine, GoldenLinesWithAndWithoutPassword)
{
    test::AsfMemoryCount memory;
    LineAddress address;
    Environment env;
    const asf_process_identity id = identity();
    const Written plain = write_line(line_service(nullptr), &address.address, &env.list, &id);
    ASSERT_EQ(plain.result, 0);
    // Without a password its slot stays empty, which leaves two blanks between "usr" and "db".
    EXPECT_EQ(plain.line, z("brontak usr  db x -rsrv -fIEEEI A=1 :" + radix64(golden_packet())));

    const Written with_password = write_line(line_service("pw"), &address.address, &env.list, &id);
    ASSERT_EQ(with_password.result, 0);
    EXPECT_EQ(with_password.line, z("brontak usr -ppw db x -rsrv -fIEEEI A=1 :" + radix64(golden_packet())));

    for (const Written *written : {&plain, &with_password}) {
        Line read(written->line);
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(read.request_word, REQUEST_WORD);
        const asf_conninfo &s = *read.service;
        EXPECT_EQ(s.identity.type, 1);
        EXPECT_EQ(str(s.identity.user), "usr");
        EXPECT_EQ(str(s.identity.password), written == &plain ? "(none)" : "pw");
        // "db" and "x" stand in the line as words; "t3" does not, so it can only have come from
        // the packet.
        EXPECT_EQ(str(s.texts[0]) + " " + str(s.texts[1]) + " " + str(s.texts[2]), "db x t3");
        EXPECT_STREQ(s.service_name, "brontak");
        EXPECT_EQ(s.words[2], 3u);
        EXPECT_STREQ(s.name.protocol_name, "soctcp");
        EXPECT_EQ(s.name.protocol_level, 61);
        EXPECT_EQ(read.part().request_type, 5);
        EXPECT_EQ(read.part().flags, 3u);
        // "srv" is in the option token -rsrv, while "svc" appears nowhere among the words and is
        // restored from the packet.
        EXPECT_EQ(str(read.part().texts[ASF_TEXT_S]), "svc");
        EXPECT_EQ(str(read.part().texts[ASF_TEXT_A]), "srv");
        ASSERT_EQ(read.env->count, 1);
        EXPECT_EQ(str(read.env->names[0]) + "=" + str(read.env->values[0]), "A=1");
        EXPECT_EQ(read.identity.uid, 100);
        EXPECT_EQ(str(read.identity.host_name), "h");
        EXPECT_EQ(read.format.code, 0);
        EXPECT_EQ(read.format.text_code, 0);
        // Written again, the same line.
        asf_conninfo again = *read.service;
        // Writing the records that were just read must give the same line, packet included, so a
        // value lost in reading would show up here.
        EXPECT_EQ(write_line(again, read.address, read.env, &read.identity).line, written->line);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(RequestLine, LineWithoutPacket)
{
    test::AsfMemoryCount memory;
    // With no packet behind a colon, the records hold just what the words say, and the rest takes
    // defaults: level 50 where the golden line has 61, version 1, and a thread id of all ones.
    Line read(z("brontak usr  db x -rsrv -fIEEEI A=1 B=2=3"));
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.request_word, 0u);
    EXPECT_STREQ(read.service->service_name, "brontak");
    EXPECT_EQ(read.service->name.protocol_level, 50);
    EXPECT_EQ(read.service->name.version, 1);
    EXPECT_EQ(read.service->texts[2], nullptr);
    EXPECT_EQ(read.identity.thread_id, 0xffffffffu);
    ASSERT_EQ(read.env->count, 2);
    // The word is split at its first '=', so the value keeps the second one.
    EXPECT_EQ(str(read.env->names[1]) + "|" + str(read.env->values[1]), "B|2=3");
    EXPECT_EQ(read.part().request_type, 5);
    EXPECT_EQ(read.part().flags, 3u); // neither 1 nor 2 read: both
    EXPECT_EQ(read.part().texts[ASF_TEXT_S], nullptr);

    // Fewer than 5 tokens: no option, no format.
    Line short_line(z("brontak usr db"));
    // Three words are enough for a line to be read. The env list still exists, with a count of 0.
    ASSERT_EQ(short_line.result, 0);
    EXPECT_EQ(short_line.part().request_type, 0);
    EXPECT_EQ(short_line.format.code, 1);
    EXPECT_EQ(short_line.env->count, 0);
}

TEST(RequestLine, OptionTokensRead)
{
    test::AsfMemoryCount memory;
    // A "-" after -cA gives flag 1 and a path gives 2, and neither is kept as a text; another word
    // becomes text b. A following -a moves 1 to 2 and adds 0x1000000. The bare -l adds 0x80 after
    // "-" but is ignored after a path, where it needs a key.
    const struct {
        const char *options;
        int32_t type;
        uint32_t flags;
        // The expected texts; null means the reader must leave that text unset. Type 1 takes the
        // host after -g or -gr, while type 8 takes it only after -gr.
        const char *a, *b, *k, *g, *h;
    } cases[] = {
        {"-cA -", 1, 1, "A", nullptr, nullptr, nullptr, nullptr},
        {"-cA /path", 1, 2, "A", nullptr, nullptr, nullptr, nullptr},
        {"-cA bee", 1, 1, "A", "bee", nullptr, nullptr, nullptr},
        {"-cA - -akay", 1, 0x1000002, "A", nullptr, "kay", nullptr, nullptr},
        {"-cA - -l", 1, 0x81, "A", nullptr, nullptr, nullptr, nullptr},
        {"-cA /p -l", 1, 2, "A", nullptr, nullptr, nullptr, nullptr},
        {"-cA /p -lkk", 1, 0x82, "A", nullptr, "kk", nullptr, nullptr},
        {"-cA - -bkk", 1, 0x801, "A", nullptr, "kk", nullptr, nullptr},
        {"-sA -", 3, 2, "A", nullptr, nullptr, nullptr, nullptr},
        {"-sA - -lkk", 3, 0x82, "A", nullptr, "kk", nullptr, nullptr},
        {"-dA -e", 2, 7, "A", nullptr, nullptr, nullptr, nullptr},
        {"-nA -l", 4, 0x83, "A", nullptr, nullptr, nullptr, nullptr},
        {"-rA", 5, 3, "A", nullptr, nullptr, nullptr, nullptr},
        {"-p", 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-lBB", 7, 0, nullptr, "BB", nullptr, nullptr, nullptr},
        {"-t", 8, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-V", 9, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-XAA", 11, 0, "AA", nullptr, nullptr, nullptr, nullptr},
        {"plain", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-cA - -g grp hst", 1, 1, "A", nullptr, nullptr, "grp", "hst"},
        {"-cA - -gr grp", 1, 0x11, "A", nullptr, nullptr, "grp", nullptr}, // the format word is no host
        {"-t -g grp hst", 8, 0, nullptr, nullptr, nullptr, "grp", nullptr},
        {"-t -gr grp hst", 8, 0x10, nullptr, nullptr, nullptr, "grp", "hst"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // Four words come before the option and the format word follows it, so there are always at
        // least the 5 tokens an option needs.
        Line read(z(std::string("brontak u t1 t2 ") + c.options + " -fIEEEI"));
        ASSERT_EQ(read.result, 0);
        const asf_addr_server_part &part = read.part();
        EXPECT_EQ(part.request_type, c.type);
        EXPECT_EQ(part.flags, c.flags);
        // Both sides go through str, so an expected null matches a null text and not an empty one.
        EXPECT_EQ(str(part.texts[ASF_TEXT_A]), str(c.a));
        EXPECT_EQ(str(part.texts[ASF_TEXT_B]), str(c.b));
        EXPECT_EQ(str(part.texts[ASF_TEXT_K]), str(c.k));
        EXPECT_EQ(str(part.texts[ASF_TEXT_G]), str(c.g));
        EXPECT_EQ(str(part.texts[ASF_TEXT_H]), str(c.h));
    }
    // Refused are -x, an unknown letter, a -s without the word that has to follow, and a lone
    // dash. The service and address must be null afterwards, as for any refused line here.
    for (const char *refused : {"brontak u t1 t2 -x -fIEEEI", "brontak u t1 t2 -q -fIEEEI", "brontak u t1 t2 -sA",
                                "brontak u t1 t2 - -fIEEEI"}) {
        SCOPED_TRACE(refused);
        Line read(z(refused));
        EXPECT_EQ(read.result, -1);
        EXPECT_EQ(read.context.code, -408);
        EXPECT_EQ(read.service, nullptr);
        EXPECT_EQ(read.address, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(RequestLine, OptionTokensWritten)
{
    // The flags choose the key option: 0x800 gives -b, 0x1000000 gives -a and wins over 0x80,
    // which gives -l. Without such a flag the key is left out, as in "-sa -". An empty g drops the
    // whole group even if h is set; an empty h drops just the host.
    const struct {
        int32_t type;
        // Writing is not the reverse of reading for each type: 11 is written as -d, or as -p when
        // its text is empty, and -d reads back as type 2.
        uint32_t flags;
        const char *a, *b, *k, *g, *h;
        const char *token;
    } cases[] = {
        {1, 0, "a", nullptr, nullptr, nullptr, nullptr, "-ca -"},
        {1, 0x800, "a", "b", "k", nullptr, nullptr, "-ca b -bk"},
        {1, 0x1000080, "a", "", "k", nullptr, nullptr, "-ca - -ak"},
        {1, 0x80, "a", nullptr, "", nullptr, nullptr, "-ca - -l"},
        {2, 4, "a", nullptr, nullptr, nullptr, nullptr, "-da -e"},
        {2, 0, "a", nullptr, nullptr, nullptr, nullptr, "-da"},
        {3, 0x1000000, "a", nullptr, "k", nullptr, nullptr, "-sa - -ak"},
        {3, 0, "a", nullptr, "k", nullptr, nullptr, "-sa -"},
        {4, 0x40, "a", nullptr, nullptr, nullptr, nullptr, "-na -n"},
        {4, 0x80, "a", nullptr, nullptr, nullptr, nullptr, "-na -l"},
        {5, 0, "a", nullptr, nullptr, nullptr, nullptr, "-ra"},
        {6, 0, "a", nullptr, nullptr, nullptr, nullptr, "-p"},
        {7, 0, "a", "b", nullptr, nullptr, nullptr, "-lb"},
        {7, 0, "a", "", nullptr, nullptr, nullptr, "-l"},
        {10, 0, "a", nullptr, nullptr, nullptr, nullptr, "-x"},
        {11, 0, "a", nullptr, nullptr, nullptr, nullptr, "-da"},
        {11, 0, "", nullptr, nullptr, nullptr, nullptr, "-p"},
        {1, 0x10, "a", nullptr, nullptr, "g", "h", "-ca - -gr g h"},
        {5, 0, "a", nullptr, nullptr, "g", "", "-ra -g g"},
        {5, 0, "a", nullptr, nullptr, "", "h", "-ra"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        // The array wants h before g, the other way round from the table.
        asf_addr_server_part part{c.type, c.flags, {nullptr, text(c.a), text(c.b), text(c.k), text(c.h), text(c.g)}};
        char token[CONNREQ_OPTION_SIZE];
        ASSERT_EQ(connreq_option_token(&part, token, sizeof token), 0);
        EXPECT_STREQ(token, c.token);
    }
    // No token can be written for these types, although the reader accepts -t as type 8 and -V as
    // type 9.
    for (const int32_t type : {0, 8, 9, 12}) {
        asf_addr_server_part part{type, 0, {}};
        char token[CONNREQ_OPTION_SIZE];
        EXPECT_EQ(connreq_option_token(&part, token, sizeof token), -25563) << type;
    }
    // 600 characters do not fit the token buffer, which gives -406, the code for a lack of room,
    // and not -25563.
    std::string long_text(600, 'a');
    asf_addr_server_part part{5, 0, {nullptr, long_text.data()}};
    char token[CONNREQ_OPTION_SIZE];
    EXPECT_EQ(connreq_option_token(&part, token, sizeof token), -406);
}

TEST(RequestLine, WriterErrors)
{
    LineAddress address;
    const Written full = write_line(line_service(nullptr), &address.address, nullptr, nullptr);
    ASSERT_EQ(full.result, 0);
    // Tries each room down from one byte short of the full line to a single byte. write_line
    // checks its guard byte every time, so a writer that notices the lack of room too late fails
    // as well.
    for (int32_t room = 1; room < int32_t(full.line.size()); ++room) {
        const Written cut = write_line(line_service(nullptr), &address.address, nullptr, nullptr, room);
        ASSERT_EQ(cut.result, -1) << room;
        EXPECT_EQ(cut.code, -406);
    }
    ServerAddress untyped;
    // The option token's error must come through the line writer unchanged.
    untyped.part.request_type = 8;
    EXPECT_EQ(write_line(line_service(nullptr), &untyped.address, nullptr, nullptr).code, -25563);
    // This address is not a server address. The line writer answers -27003, the code the body
    // codec gives for missing records.
    TextsAddress client;
    EXPECT_EQ(write_line(line_service(nullptr), &client.address, nullptr, nullptr).code, -27003);
}

TEST(RequestLine, TokenLimitAndTermination)
{
    test::AsfMemoryCount memory;
    std::string line = "brontak u t1 t2 -p -fIEEEI";
    // The line starts with 6 tokens. One blank separates each pair, so blanks plus one is the
    // count, and 43 words bring it to 49, the most the reader takes.
    while (std::count(line.begin(), line.end(), ' ') + 1 < 49)
        line += " W=1";
    EXPECT_EQ(Line(z(line)).result, 0);
    // One more word makes 50 tokens.
    Line refused(z(line + " W=2"));
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.context.code, -408);

    // The zero byte must end the line exactly at its length.
    EXPECT_EQ(Line("brontak u t1 t2 -p").result, -1);
    // Here a zero byte comes before the end: the text stops after "u", but the length goes on.
    EXPECT_EQ(Line(z("brontak u") + "x" + z("")).result, -1);
    char *tokens[CONNREQ_MAX_TOKENS + 1];
    std::string text = z("  a\nb  c ");
    connreq_buffer buffer{reinterpret_cast<uint8_t *>(text.data()), int32_t(text.size())};
    // Runs of blanks count as one gap, blanks at either end give no token, and a newline separates
    // like a blank.
    ASSERT_EQ(connreq_split_args(&buffer, tokens), 3);
    EXPECT_EQ(std::string(tokens[0]) + std::string(tokens[1]) + std::string(tokens[2]), "abc");
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(RequestLine, PacketSlot)
{
    test::AsfMemoryCount memory;
    // A first word other than 101 or 109 is refused.
    Line other(z("brontak u t1 t2 -p -fIEEEI :" + radix64(hex("0066 0000 007f"))));
    // The packet's first word is 0066, which is 102.
    EXPECT_EQ(other.result, -1);
    EXPECT_EQ(other.context.code, -408);
    Line empty_packet(z("brontak u t1 t2 -p -fIEEEI :"));
    // A colon promises a packet, so nothing behind it is an error and not a line without a packet.
    EXPECT_EQ(empty_packet.result, -1);
    // Every cut of packet 109 fails cleanly or reads.
    const std::vector<uint8_t> packet = golden_packet();
    // Some cuts may end where a shorter packet is complete, so success is allowed; a failure must
    // carry -408. The loop starts at 1 because the empty packet is covered above.
    for (size_t n = 1; n < packet.size(); ++n) {
        Line cut(z("brontak u t1 t2 -p -fIEEEI :" + radix64({packet.begin(), packet.begin() + n})));
        if (cut.result != 0) {
            EXPECT_EQ(cut.context.code, -408) << n;
        }
    }

    // The body in the slot gives the service record and the attribute items.
    {
        Line body(z("brontak u t1 t2 -p -fIEEEI :" + radix64(golden_body())));
        ASSERT_EQ(body.result, 0);
        EXPECT_EQ(body.request_word, REQUEST_WORD);
        EXPECT_EQ(str(body.service->identity.user), "u");
        // The line has no third text, so "t3" comes from the body.
        EXPECT_EQ(str(body.service->texts[2]), "t3");
        // The word -p alone reads as flags 0, so these flags show that the body's address record
        // counts.
        EXPECT_EQ(body.part().flags, 0x801u);
        EXPECT_EQ(str(body.env->names[0]), "A");
        EXPECT_EQ(body.identity.gid, 200);
    }

    // Written as code 101, the same body in radix-64.
    asf_call_context context{};
    std::vector<uint8_t> area(1024);
    connreq_buffer slot{area.data(), int32_t(area.size())};
    // Passed by pointer; for a write it selects the form of the packet.
    int32_t code = CONNREQ_BODY;
    uint32_t word = REQUEST_WORD;
    asf_conninfo s = service();
    asf_conninfo *record = &s;
    ServerAddress server;
    asf_conninfo_addr *address = &server.address;
    Environment env;
    asf_env_list *list = &env.list;
    asf_process_identity id = identity();
    // The codec writes radix-64 text straight into the slot and moves its position past it. The
    // text covers the end tag too, since it matches the whole golden body.
    ASSERT_EQ(connreq_packet_codec(&context, CONNREQ_WRITE, &slot, &code, nullptr, &word, &record, &address, &list,
                                   &id, nullptr),
              0);
    EXPECT_EQ(std::string(area.begin(), area.begin() + (slot.position - area.data())), radix64(golden_body()));
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(RequestLine, NeedsBinary)
{
    Environment env;
    LineAddress address;
    asf_conninfo plain = line_service("pw");
    // Plain words and a list of one pair go as a line.
    EXPECT_EQ(connreq_needs_binary(&plain, &address.address, &env.list), 0);
    // A blank or a newline in a user, password, name or value would split the word, and a '=' in a
    // name would shift the split. A '=' in a value also asks for binary, although the reader
    // splits at the first one.
    const struct {
        const char *user, *password, *name, *value;
    } cases[] = {
        {"a b", "pw", "A", "1"}, {"usr", "p w", "A", "1"}, {"usr", "p\nw", "A", "1"}, {"u\n", "pw", "A", "1"},
        {"usr", "pw", "A B", "1"}, {"usr", "pw", "A=", "1"}, {"usr", "pw", "A", "1 2"}, {"usr", "pw", "A", "1=2"},
        {"usr", "pw", "A", "1\n2"},
    };
    for (const auto &c : cases) {
        asf_conninfo s = line_service(c.password);
        s.identity.user = text(c.user);
        char *names[] = {text(c.name)}, *values[] = {text(c.value)};
        asf_env_list list{1, names, values};
        EXPECT_EQ(connreq_needs_binary(&s, &address.address, &list), 1) << c.user << c.password << c.name << c.value;
    }
    // A line that would hold more tokens than the reader takes.
    // brontak usr -ppw db x -rsrv -fIEEEI, 41 words and the packet: 49 tokens
    std::vector<char *> names(42, text("W")), values(42, text("1"));
    asf_env_list many{41, names.data(), values.data()};
    EXPECT_EQ(connreq_needs_binary(&plain, &address.address, &many), 0);
    // 7 words, 41 pairs and the packet make 49 tokens, and the reader agrees with the test that
    // this still fits.
    EXPECT_EQ(Line(write_line(plain, &address.address, &many, nullptr).line).result, 0);
    many.count = 42;
    EXPECT_EQ(connreq_needs_binary(&plain, &address.address, &many), 1);
    const Written written = write_line(plain, &address.address, &many, nullptr);
    // The 42nd pair makes 50 tokens. Reading back fails just where the test starts to ask for
    // binary, so the two limits must change together.
    EXPECT_EQ(Line(written.line).result, -1);
}

TEST(RequestLine, FloatFormatCodes)
{
    EXPECT_EQ(connreq_float_code("-fIEEEI"), 0);
    // A word that starts with -f but names another format gives 16, even with no name at all; a
    // word without -f gives 1. The body reader uses the same three codes for its format name.
    EXPECT_EQ(connreq_float_code("-f"), 16);
    EXPECT_EQ(connreq_float_code("-fVAX"), 16);
    EXPECT_EQ(connreq_float_code("-x"), 1);
    test::AsfMemoryCount memory;
    Line other(z("brontak u t1 t2 -p -fVAX"));
    EXPECT_EQ(other.format.code, 16);
    // Without a packet the format word sets both codes, so they agree.
    EXPECT_EQ(other.format.text_code, 16);
    Line none(z("brontak u t1 t2 -p"));
    EXPECT_EQ(none.format.code, 1);
}

} // namespace

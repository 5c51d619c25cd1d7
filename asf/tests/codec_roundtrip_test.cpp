// Round trips of random records through every codec: written, read back and written again, the
// bytes must be the same. Texts are missing, empty or long; counts run from 0 to their limits.
#include "asf/asf.h"
#include "asf/connreq.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace
{

// Random records that own their texts; the generator picks words that a text line carries when
// asked to.
class Generator
{
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    char *text(bool may_be_missing = true, bool word = false)
    {
        const int pick = int(random_() % 6);
        if (may_be_missing && pick == 0)
            return nullptr;
        // Words stay short: the option token has room for a few.
        const size_t length = word ? 1 + random_() % 12 : pick == 1 ? 0 : pick == 2 ? 300 : 1 + random_() % 12;
        std::string value;
        for (size_t i = 0; i < length; ++i)
            value.push_back(word ? "abcdefghijklmnopqrstuvwxyz0123456789._"[random_() % 38]
                                 : char(' ' + random_() % 95));
        texts_.push_back(value);
        return texts_.back().data();
    }
    int32_t number(int32_t limit) { return int32_t(random_() % uint32_t(limit + 1)); }
    uint32_t word() { return uint32_t(random_()); }

    void service(asf_conninfo &s, bool line)
    {
        s = {};
        memcpy(s.service_name, "brontak", 8);
        for (char *&t : s.texts)
            t = line ? text(false, true) : text();
        for (uint32_t &w : s.words)
            w = word();
        s.identity.type = line ? 1 : number(2);
        s.identity.user = line ? text(false, true) : text();
        s.identity.password = line ? (number(1) ? text(false, true) : nullptr) : text();
        memcpy(s.name.server_kind, "mw", 3);
        memcpy(s.name.protocol_name, "soctcp", 7);
        s.name.protocol_level = int32_t(word());
        s.name.version = int32_t(word());
    }
    void identity(asf_process_identity &id)
    {
        id = {};
        id.first_word = word();
        id.thread_id = word();
        id.third_word = word();
        id.host_name = text();
        id.computer_name = text();
        id.current_dir = text();
        id.uid = int32_t(word());
        id.gid = int32_t(word());
    }
    void env(asf_env_list &list, int32_t limit, bool line)
    {
        const int32_t n = number(1) ? limit : number(limit);
        names_.assign(size_t(n), nullptr);
        values_.assign(size_t(n), nullptr);
        for (int32_t i = 0; i < n; ++i) {
            names_[size_t(i)] = line ? text(false, true) : text();
            values_[size_t(i)] = line ? text(false, true) : text();
        }
        list = {n, names_.data(), values_.data()};
    }

    std::mt19937 random_;

private:
    std::deque<std::string> texts_;
    std::vector<char *> names_, values_;
};

std::vector<uint8_t> write_body(asf_conninfo &s, asf_conninfo_addr *address, asf_env_list *env,
                                asf_process_identity *id)
{
    std::vector<uint8_t> area(1 << 18);
    connreq_buffer buffer{area.data(), int32_t(area.size())};
    asf_call_context context{};
    uint32_t word = 7;
    asf_conninfo *record = &s;
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_WRITE, &buffer, &word, &record, &address, &env, id, nullptr), 0);
    area.resize(size_t(buffer.position - area.data()));
    return area;
}

TEST(CodecRoundTrip, BodiesWithEveryAddressForm)
{
    test::AsfMemoryCount memory;
    for (unsigned seed = 0; seed < 200; ++seed) {
        Generator g(seed);
        asf_conninfo s;
        g.service(s, false);
        asf_process_identity id;
        g.identity(id);
        asf_env_list env;
        g.env(env, 40, false);

        asf_addr_server_part server{g.number(11), g.word(), {}};
        for (char *&t : server.texts)
            t = g.text();
        std::vector<char *> texts(size_t(g.number(1) ? 120 : g.number(120)));
        for (char *&t : texts)
            t = g.text();
        asf_addr_client_part listed{1, int32_t(texts.size()), texts.data(), nullptr, {}, 0, 0, 0, 0};
        std::vector<uint8_t> data(300, 0x41);
        std::vector<asf_addr_triple> triples(size_t(g.number(20)));
        for (asf_addr_triple &t : triples) {
            t = {g.number(0xffff), g.number(1) ? g.number(300) : 0, nullptr};
            t.data = t.length ? data.data() : nullptr;
        }
        asf_addr_client_part status{2, int32_t(triples.size()), nullptr, triples.data(), {1, 2, 3, 4, 5, 6},
                                    uint16_t(g.word()), uint16_t(g.word()), uint16_t(g.word()), 0};
        asf_conninfo_addr forms[] = {{ASF_ADDR_SERVER, {&server}}, {ASF_ADDR_CLIENT, {&listed}},
                                     {ASF_ADDR_CLIENT, {&status}}};
        asf_conninfo_addr *address = &forms[seed % 3];

        const std::vector<uint8_t> written = write_body(s, address, &env, &id);
        codec_fuzz::Records read;
        std::vector<uint8_t> copy = written;
        copy.insert(copy.end(), {0, 0x7f});
        connreq_buffer in{copy.data(), int32_t(copy.size())};
        asf_call_context context{};
        ASSERT_EQ(connreq_body_codec(&context, CONNREQ_READ, &in, &read.request_word, &read.service, &read.address,
                                     &read.env, &read.identity, &read.format),
                  0)
            << seed;
        EXPECT_EQ(in.length, 2);
        ASSERT_EQ(write_body(*read.service, read.address, read.env, &read.identity), written) << seed;
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(CodecRoundTrip, LinesOfEveryWritableType)
{
    test::AsfMemoryCount memory;
    // Type 10 is written as "-x", which a reader refuses.
    const int32_t writable[] = {1, 2, 3, 4, 5, 6, 7, 11};
    for (unsigned seed = 0; seed < 300; ++seed) {
        Generator g(seed);
        asf_conninfo s;
        g.service(s, true);
        asf_process_identity id;
        g.identity(id);
        asf_env_list env;
        g.env(env, 41 - (s.identity.password ? 1 : 0), true);
        asf_addr_server_part part{writable[seed % 8], g.word(), {}};
        for (char *&t : part.texts)
            t = g.number(1) ? g.text(false, true) : nullptr;
        asf_conninfo_addr address{ASF_ADDR_SERVER, {&part}};
        if (connreq_needs_binary(&s, &address, &env))
            continue;

        std::vector<uint8_t> area(1 << 16);
        connreq_buffer out{area.data(), int32_t(area.size())};
        asf_call_context context{};
        uint32_t word = g.word();
        asf_conninfo *record = &s;
        asf_conninfo_addr *address_pointer = &address;
        asf_env_list *env_pointer = &env;
        ASSERT_EQ(connreq_line_codec(&context, CONNREQ_WRITE, &out, &word, &record, &address_pointer, &env_pointer,
                                     &id, nullptr),
                  0)
            << seed;
        const std::string line(area.begin(), area.begin() + out.length);

        codec_fuzz::Records read;
        std::string copy = line;
        connreq_buffer in{reinterpret_cast<uint8_t *>(copy.data()), int32_t(copy.size())};
        ASSERT_EQ(connreq_line_codec(&context, CONNREQ_READ, &in, &read.request_word, &read.service, &read.address,
                                     &read.env, &read.identity, &read.format),
                  0)
            << line;
        EXPECT_EQ(read.request_word, word);
        EXPECT_EQ(read.address->server->flags, part.flags);
        EXPECT_EQ(read.env->count, env.count);

        std::vector<uint8_t> again(1 << 16);
        connreq_buffer out2{again.data(), int32_t(again.size())};
        ASSERT_EQ(connreq_line_codec(&context, CONNREQ_WRITE, &out2, &read.request_word, &read.service,
                                     &read.address, &read.env, &read.identity, nullptr),
                  0);
        ASSERT_EQ(std::string(again.begin(), again.begin() + out2.length), line) << seed;
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(CodecRoundTrip, MarshalledRecords)
{
    test::AsfMemoryCount memory;
    for (unsigned seed = 0; seed < 100; ++seed) {
        Generator g(seed);
        asf_conninfo s;
        g.service(s, false);
        asf_env_list env;
        g.env(env, 30, false);
        asf_addr_server_part server{g.number(11), g.word(), {}};
        for (char *&t : server.texts)
            t = g.text();
        asf_conninfo_addr address{ASF_ADDR_SERVER, {&server}};
        const asf_conninfo_set set{&s, &address, &env};
        const bool unaligned = seed % 2;
        std::vector<uint8_t> first(1 << 16), second(1 << 16);
        asf_marshal_buffer *a = asf_buf_create(unaligned, 0, first.data(), int32_t(first.size()));
        ASSERT_EQ(asf_pack_conninfo(a, ASF_KIND_SERVER, &set), 0);
        const int32_t size = a->position;
        a->position = 0;
        asf_conninfo_set read{};
        ASSERT_EQ(asf_unpack_conninfo(a, ASF_KIND_SERVER, &read), 0);
        asf_marshal_buffer *b = asf_buf_create(unaligned, 0, second.data(), int32_t(second.size()));
        ASSERT_EQ(asf_pack_conninfo(b, ASF_KIND_SERVER, &read), 0);
        ASSERT_EQ(b->position, size);
        // Pointer fields hold offsets, which are the same in both images: byte for byte equal.
        EXPECT_EQ(memcmp(first.data(), second.data(), size_t(size)), 0) << seed;
        asf_free_conninfo_main(0, read.conninfo);
        asf_free_conninfo_addr(0, read.address);
        asf_free_env_list(0, read.env_list);
        asf_buf_free(a);
        asf_buf_free(b);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

} // namespace

// Readers that run out of memory: the n-th allocation of a read fails, for every n up to the
// read's last, and each time the read reports it and leaves nothing allocated.
#include "asf/asf.h"
#include "asf/connreq.h"
#include "asf/tests/codec_fixtures.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <functional>

using namespace codec_test;

namespace
{

// Fails the allocation numbered fail_at (from 1) of those made while it lives.
class FailingMemory
{
public:
    explicit FailingMemory(size_t fail_at) : saved_(asf_memory)
    {
        state = {saved_, 0, fail_at};
        asf_memory = {alloc, saved_.free};
    }
    ~FailingMemory() { asf_memory = saved_; }
    static size_t calls() { return state.calls; }

private:
    struct State {
        asf_memory_hooks underlying;
        size_t calls;
        size_t fail_at;
    };
    static inline State state{};
    static void *alloc(int pool, size_t size)
    {
        return ++state.calls == state.fail_at ? nullptr : state.underlying.alloc(pool, size);
    }
    asf_memory_hooks saved_;
};

// Runs the read with each of its allocations failing in turn; expected_code is what it reports.
void fail_each_allocation(const std::function<int(asf_call_context &)> &read, int32_t expected_code)
{
    test::AsfMemoryCount memory;
    size_t total;
    {
        FailingMemory counting(0);
        asf_call_context context{};
        ASSERT_EQ(read(context), 0);
        total = FailingMemory::calls();
    }
    ASSERT_EQ(memory.outstanding(), 0u);
    ASSERT_GT(total, 0u);
    for (size_t n = 1; n <= total; ++n) {
        FailingMemory failing(n);
        asf_call_context context{};
        ASSERT_EQ(read(context), -1) << n;
        if (expected_code) {
            EXPECT_EQ(context.code, expected_code) << n;
        }
        ASSERT_EQ(memory.outstanding(), 0u) << n;
    }
}

TEST(CodecMemory, BodyAndAttributeList)
{
    fail_each_allocation(
        [](asf_call_context &context) {
            ReadRecords records;
            std::vector<uint8_t> bytes = golden_body();
            connreq_buffer buffer{bytes.data(), int32_t(bytes.size())};
            return connreq_body_codec(&context, CONNREQ_READ, &buffer, &records.request_word, &records.service,
                                      &records.address, &records.env, &records.identity, &records.format);
        },
        -406);
    for (const char *item : {ITEM_102, ITEM_103, ITEM_105}) {
        fail_each_allocation(
            [item](asf_call_context &context) {
                ReadRecords records;
                std::vector<uint8_t> bytes = hex(item);
                uint8_t *position = bytes.data();
                int32_t left = int32_t(bytes.size());
                return connreq_attr_list_codec(&context, CONNREQ_READ, &position, &left, 0, &records.address,
                                               &records.env, &records.identity);
            },
            -406);
    }
}

TEST(CodecMemory, OldRepliesAndLines)
{
    for (const char *reply : {OLD_SUCCESS, OLD_TEXT_LIST}) {
        fail_each_allocation(
            [reply](asf_call_context &context) {
                ReadRecords records;
                std::vector<uint8_t> bytes = hex(reply);
                connreq_buffer buffer{bytes.data(), int32_t(bytes.size())};
                return connreq_reply_codec(&context, 7, CONNREQ_READ, &buffer, &records.request_word,
                                           &records.service, &records.address, &records.env, &records.identity,
                                           &records.format);
            },
            -406);
    }
    std::string packet(asf_radix64_encoded_size(golden_packet().size()), '?');
    asf_radix64_encode(golden_packet().data(), packet.data(), golden_packet().size());
    for (const std::string &line : {"brontak usr -ppw db x -ca1 bee -akk -g grp hst -fIEEEI A=1 B=2 :" + packet,
                                    std::string("brontak usr  db x -rsrv -fIEEEI A=1")}) {
        fail_each_allocation(
            [&line](asf_call_context &context) {
                ReadRecords records;
                std::string copy = line;
                copy.push_back(0);
                connreq_buffer buffer{reinterpret_cast<uint8_t *>(copy.data()), int32_t(copy.size())};
                return connreq_line_codec(&context, CONNREQ_READ, &buffer, &records.request_word, &records.service,
                                          &records.address, &records.env, &records.identity, &records.format);
            },
            -406);
    }
}

TEST(CodecMemory, Marshalling)
{
    asf_conninfo info = service();
    ServerAddress server;
    Environment env;
    TriplesAddress triples;
    const struct {
        int32_t kind;
        asf_conninfo_set set;
    } cases[] = {{ASF_KIND_SERVER, {&info, &server.address, &env.list}}, {ASF_KIND_CLIENT, {&info, &triples.address, nullptr}}};
    for (const auto &c : cases) {
        alignas(8) uint8_t image[2048];
        asf_marshal_buffer writer{0, 0, image, sizeof image, 0};
        ASSERT_EQ(asf_pack_conninfo(&writer, c.kind, &c.set), 0);
        fail_each_allocation(
            [&](asf_call_context &) {
                asf_marshal_buffer reader{0, 0, image, writer.position, 0};
                asf_conninfo_set read{};
                const int result = asf_unpack_conninfo(&reader, c.kind, &read);
                asf_free_conninfo_main(0, read.conninfo);
                asf_free_conninfo_addr(0, read.address);
                asf_free_env_list(0, read.env_list);
                return result;
            },
            0);
    }
}

} // namespace

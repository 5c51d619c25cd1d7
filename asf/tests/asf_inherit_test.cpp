// The hand-over records through real pipes and the process environment: what the parent writes,
// the child adopts; a list of two is refused before anything is written; cut, over-long and
// misnamed records are refused and adopt nothing.
#include "asf/tests/inherit_fixture.h"
#include "asf/asf_requests.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using inherit_test::Global;
using inherit_test::make_association;

namespace
{

// The environment texts must outlive putenv.
void unset_all()
{
    static char texts[4][8] = {"ASF_G=", "ASF_C=", "ASF_S=", "ASF_L="};
    for (char *text : texts)
        asf_inherit_os.put_env(text);
}

// A missing variable and one set to nothing both count as unset, so the empty texts that unset_all
// puts are enough to clear a kind, whether or not the platform drops the name.
bool is_set(const char *name)
{
    const char *value = asf_inherit_os.get_env(name);
    return value && *value;
}

// Puts the bytes into a pipe of their own under the kind's variable, as a parent would.
void publish(int32_t kind, const std::vector<uint8_t> &bytes)
{
    // The ASSERT here returns from this helper only, not from the test that called it: after a
    // failed put, the test still runs its read and fails there as well.
    asf_call_context context{};
    ASSERT_EQ(asf_inherit_pipe_put(kind, bytes.data(), int32_t(bytes.size()), asf_inherit_variable(kind), &context), 0);
}

// The hook table and the environment belong to the whole process, so every test starts and ends
// with the four variables cleared and gets a copy of the hooks to put back. A test may therefore
// replace any hook without undoing it for the next one.
class AsfInherit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unset_all();
        // Only the records travel here: no transport is involved.
        saved_ = asf_inherit_os;
        // A null state hook leaves out the multiplexer's share and is no failure: exports and
        // imports still return 0 with it.
        asf_inherit_os.export_state = nullptr;
        asf_inherit_os.import_state = nullptr;
        asf_inherit_os.close_exported = nullptr;
    }
    void TearDown() override
    {
        // The hooks come back first, because unset_all works through put_env: a replacement still
        // in place, such as refusing_put_env, would leave the variables set for the next test.
        asf_inherit_os = saved_;
        unset_all();
    }
    asf_inherit_hooks saved_;
};

// Plays both processes in one: the parent writes its records into pipes named by the variables,
// its global block is freed, and the child side reads the same variables into a new block.
TEST_F(AsfInherit, ServerAssociationAndGlobalsTravelAndAreAdopted)
{
    // Counting starts before the Global exists and is read after the inner block has closed, so
    // anything still held then was lost by the hand-over itself.
    test::AsfMemoryCount memory;
    {
        Global global;
        asf_global->attributes[0] = 7;
        asf_global->attributes[1] = 9;
        asf_global->settings_a[0] = 11;
        asf_global->settings_a[1] = 13;
        uint8_t parent_status = 1;
        make_association(ASF_KIND_SERVER, &parent_status);

        asf_call_context context{};
        ASSERT_EQ(asf_inherit_write_global(&context), 0);
        // All three kinds are written although only a server exists. An empty list returns 0 and
        // publishes no variable, which is why ASF_C and ASF_L stay unset below.
        for (int32_t kind : {ASF_KIND_SERVER, ASF_KIND_CLIENT, ASF_KIND_LISTENER})
            ASSERT_EQ(asf_inherit_write(kind, &context), 0) << kind;
        EXPECT_TRUE(is_set("ASF_G"));
        EXPECT_TRUE(is_set("ASF_S"));
        EXPECT_FALSE(is_set("ASF_C"));
        EXPECT_FALSE(is_set("ASF_L"));
        // Closed locally: the parent's list is empty.
        EXPECT_EQ(asf_global->servers, nullptr);
        EXPECT_EQ(asf_global->server_count, 0);

        // The child's side, in a fresh global block.
        asf_call_context unused{};
        // With the parent's block gone, the 7, 9 and 13 read back below can have come only through
        // the pipe.
        asf_global_free(&unused);
        Global child;
        ASSERT_EQ(asf_inherit_read_global(&context), 0);
        EXPECT_EQ(asf_global->attributes[0], 7);
        EXPECT_EQ(asf_global->attributes[1], 9);
        EXPECT_EQ(asf_global->settings_a[1], 13);

        // Starts at a value the parent never had, so the 1 expected below proves that the read
        // stored the parent's status byte here.
        uint8_t status = 0xee;
        // Slots go by kind: client 0, server 1, listener 2. Each pairs the address of the child's
        // status byte with the association that the read fills in.
        asf_inherit_slot slots[3] = {{nullptr, nullptr}, {&status, nullptr}, {nullptr, nullptr}};
        ASSERT_EQ(asf_inherit_read(ASF_KIND_SERVER, &context, slots), 0);
        asf_association *adopted = slots[1].association;
        ASSERT_NE(adopted, nullptr);
        EXPECT_EQ(asf_global->servers, adopted);
        EXPECT_EQ(asf_global->server_count, 1);
        EXPECT_EQ(status, 1);
        const asf_assoc_control &control = *adopted->control;
        // An address from the parent means nothing in another process, so the adopted control must
        // point at the byte given in the slot.
        EXPECT_EQ(control.caller_status, &status);
        EXPECT_EQ(control.state, ASF_CTL_ACCEPTED);
        ASSERT_NE(control.conninfo, nullptr);
        EXPECT_STREQ(control.conninfo->service_name, "brontak");
        EXPECT_STREQ(control.conninfo->identity.user, "hilda");
        EXPECT_EQ(control.conninfo->words[1], 0x1234u);
        ASSERT_NE(control.peer_address, nullptr);
        EXPECT_STREQ(control.peer_address->server->texts[ASF_TEXT_S], "stores");
        ASSERT_NE(control.env_list, nullptr);
        EXPECT_STREQ(control.env_list->values[0], "Y4MD-");
        EXPECT_STREQ(control.peer_identity.host_name, "kestrel");
        EXPECT_EQ(control.peer_identity.uid, 1007);
        ASSERT_EQ(adopted->state, ASF_STATE_REQUEST);
        // Seen as 32-bit words, the block has the state in word 0, the level in word 1 and its
        // last four bytes, 60 to 63, in word 15; checking both ends shows that the whole block
        // travelled.
        const auto *request = static_cast<const int32_t *>(adopted->request);
        EXPECT_EQ(request[0], 20);
        EXPECT_EQ(request[1], 61);
        EXPECT_EQ(request[15], 0x5a5a);
        EXPECT_STREQ(adopted->protocol_name, "soctcp");
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// The multiplexer's part of an export or import, failing.
int failing_state(asf_call_context *context, asf_marshal_buffer *)
{
    // Differs from the -25557 of a short buffer, so the test can tell which step failed and that
    // the hook's code reaches the caller unchanged.
    context->code = -27003;
    return -1;
}

// The request block's 64 bytes: state, level, address type and the name record on; export leaves
// 60, import takes the stored state and the names, or 100 when the multiplexer's part fails.
TEST_F(AsfInherit, RequestBlockExportAndImport)
{
    test::AsfMemoryCount memory;
    {
        Global global;
        asf_association *parent = make_association(ASF_KIND_SERVER);
        alignas(4) uint8_t image[ASF_INHERIT_REQUEST_SIZE + 4];
        // Each call gets its own context, so the code returned with the result cannot be left over
        // from an earlier export. The buffer works on the image itself, which stays readable after
        // the buffer is freed.
        const auto export_into = [&](int32_t size) {
            asf_call_context context{};
            context.current = parent;
            asf_marshal_buffer *buffer = asf_buf_create(0, 1, image, size);
            const int result = asf_export_route(&context, buffer);
            asf_buf_free(buffer);
            return std::make_pair(result, context.code);
        };
        // One byte too few is refused. Both failing exports run before the good one, because
        // success moves the state from 20 to 60 and the stored state would then no longer be 20.
        EXPECT_EQ(export_into(ASF_INHERIT_REQUEST_SIZE - 1), std::make_pair(-1, -25557));
        asf_inherit_os.export_state = failing_state;
        EXPECT_EQ(export_into(sizeof image), std::make_pair(-1, -27003));
        EXPECT_EQ(asf_request_area_of(parent)->state, 20); // not exported
        asf_inherit_os.export_state = nullptr;
        EXPECT_EQ(export_into(sizeof image), std::make_pair(0, 0));
        EXPECT_EQ(asf_request_area_of(parent)->state, 60);
        int32_t words[16];
        memcpy(words, image, sizeof words);
        EXPECT_EQ(words[0], 20); // as it was before the export
        EXPECT_EQ(words[1], 61);
        EXPECT_EQ(words[2], 1);
        // Three 4-byte words come first, so the name record begins at byte 12 and the protocol
        // name follows at byte 24. The lengths 3 and 7 take in the terminating zero.
        EXPECT_EQ(memcmp(image + 12, "mw", 3), 0);
        EXPECT_EQ(memcmp(image + 24, "soctcp", 7), 0);
        EXPECT_EQ(words[15], 0x5a5a);

        // The same image is imported twice, each time into a new association. A failing
        // multiplexer part still leaves the request area and names filled in; only the result and
        // the state, 100 instead of 20, tell the two apart.
        for (const bool import_fails : {false, true}) {
            SCOPED_TRACE(import_fails);
            asf_inherit_os.import_state = import_fails ? failing_state : nullptr;
            asf_call_context context{};
            asf_association *child = asf_assoc_create(&context, ASF_KIND_SERVER, nullptr);
            context.current = child;
            asf_marshal_buffer *buffer = asf_buf_create(0, 1, image, sizeof image);
            EXPECT_EQ(asf_import_route(&context, buffer), import_fails ? -1 : 0);
            asf_buf_free(buffer);
            const asf_request_area *area = asf_request_area_of(child);
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->state, import_fails ? 100 : 20);
            EXPECT_EQ(area->protocol_level, 61);
            EXPECT_STREQ(child->server_kind, "mw");
            EXPECT_STREQ(child->protocol_name, "soctcp");
            // The first word is left out because the state differs when the import fails; the
            // other 60 bytes must match the image in both rounds.
            EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t *>(area) + 4, image + 4, ASF_INHERIT_REQUEST_SIZE - 4), 0);
            asf_inherit_release(child);
        }
        asf_call_context context{};
        asf_association *child = asf_assoc_create(&context, ASF_KIND_SERVER, nullptr);
        context.current = child;
        // A block one byte short is refused before a request area is attached, so the child has
        // only itself to destroy.
        asf_marshal_buffer *cut = asf_buf_create(0, 1, image, ASF_INHERIT_REQUEST_SIZE - 1);
        EXPECT_EQ(asf_import_route(&context, cut), -1);
        EXPECT_EQ(context.code, -25557);
        EXPECT_EQ(child->request, nullptr);
        asf_buf_free(cut);
        asf_assoc_destroy(child);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// One record carries one association, so a second client makes the write fail with -25548. Neither
// the variable nor the list of two may have changed by then.
TEST_F(AsfInherit, AListOfTwoIsRefusedBeforeAnythingIsWritten)
{
    Global global;
    make_association(ASF_KIND_CLIENT);
    make_association(ASF_KIND_CLIENT);
    asf_call_context context{};
    EXPECT_EQ(asf_inherit_write(ASF_KIND_CLIENT, &context), -1);
    EXPECT_EQ(context.code, -25548);
    EXPECT_FALSE(is_set("ASF_C"));
    EXPECT_EQ(asf_global->client_count, 2);
}

int refusing_put_env(char *)
{
    return -1;
}

// The record is built before the variable is set, so a failure at this last step has to be undone:
// the state goes back to 20 and the server stays in the list.
TEST_F(AsfInherit, AHandOverThatCannotPublishLeavesTheAssociationAsItWas)
{
    test::AsfMemoryCount memory;
    {
        Global global;
        asf_association *server = make_association(ASF_KIND_SERVER);
        asf_inherit_os.put_env = refusing_put_env;
        asf_call_context context{};
        EXPECT_EQ(asf_inherit_write(ASF_KIND_SERVER, &context), -1);
        EXPECT_EQ(context.code, -25597);
        EXPECT_EQ(asf_request_area_of(server)->state, 20); // not left exported
        EXPECT_EQ(asf_global->servers, server);
        EXPECT_EQ(asf_global->server_count, 1);
        // Only this hook is put back; the state hooks stay null, so the second write still needs
        // no transport.
        asf_inherit_os.put_env = saved_.put_env;
        EXPECT_FALSE(is_set("ASF_S"));
        // A later hand-over carries the association's own state.
        ASSERT_EQ(asf_inherit_write(ASF_KIND_SERVER, &context), 0);
        EXPECT_EQ(asf_global->servers, nullptr);
        asf_call_context unused{};
        asf_global_free(&unused);
        Global child;
        uint8_t status = 0;
        asf_inherit_slot slots[3] = {{}, {&status, nullptr}, {}};
        ASSERT_EQ(asf_inherit_read(ASF_KIND_SERVER, &context, slots), 0);
        ASSERT_NE(slots[1].association, nullptr);
        // Had the failed attempt left the state at 60, the second record would have carried 60 to
        // the child.
        EXPECT_EQ(asf_request_area_of(slots[1].association)->state, 20);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// A null status address in the slot means that the child does not expect this kind. The read then
// returns 0 and adopts nothing, even though a well-formed record is waiting.
TEST_F(AsfInherit, AChildWithoutAStatusAreaIgnoresTheVariable)
{
    Global global;
    const std::vector<uint8_t> record = inherit_test::record_of(make_association(ASF_KIND_CLIENT));
    publish(ASF_KIND_CLIENT, record);
    asf_call_context context{};
    asf_inherit_slot slots[3] = {};
    EXPECT_EQ(asf_inherit_read(ASF_KIND_CLIENT, &context, slots), 0);
    EXPECT_EQ(slots[0].association, nullptr);
    EXPECT_EQ(asf_global->client_count, 1); // only the parent's
}

TEST_F(AsfInherit, MalformedRecordsAreRefusedAndAdoptNothing)
{
    test::AsfMemoryCount memory;
    {
        Global global;
        const std::vector<uint8_t> good = inherit_test::record_of(make_association(ASF_KIND_LISTENER));
        // The cuts below rely on this size: from 101 bytes up, half the record is at least 50
        // bytes and so ends well past the 28 of the header.
        ASSERT_GT(good.size(), 100u);
        // Takes the bytes by value and overwrites the length word at their start, so the good
        // record stays intact for the other cases and for the final read.
        auto with_length = [](std::vector<uint8_t> bytes, int32_t word) {
            memcpy(bytes.data(), &word, 4);
            return bytes;
        };
        std::vector<uint8_t> over_long = good;
        over_long.resize(ASF_INHERIT_SIZE + 1);
        const struct {
            const char *name;
            std::vector<uint8_t> bytes;
        } cases[] = {
            {"empty", {}},
            {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
            {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 28)},
            {"cut in the records", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
            {"cut before the request area", std::vector<uint8_t>(good.begin(), good.end() - 8)},
            {"header length 20", with_length(good, 20)},
            {"header length beyond the record", with_length(good, 4000)},
            {"over-long", over_long},
        };
        for (const auto &bad : cases) {
            publish(ASF_KIND_LISTENER, bad.bytes);
            asf_call_context context{};
            uint8_t status = 0x55;
            // The status address is needed for the refusal to show: without one the read would
            // ignore the variable and return 0.
            asf_inherit_slot slots[3] = {{}, {}, {&status, nullptr}};
            EXPECT_EQ(asf_inherit_read(ASF_KIND_LISTENER, &context, slots), -1) << bad.name;
            EXPECT_EQ(context.code, -25597) << bad.name;
            EXPECT_EQ(slots[2].association, nullptr) << bad.name;
            EXPECT_EQ(asf_global->listener_count, 1) << bad.name;
        }
        // The good one still reads, so the cases above failed for what they are.
        publish(ASF_KIND_LISTENER, good);
        asf_call_context context{};
        uint8_t status = 0;
        asf_inherit_slot slots[3] = {{}, {}, {&status, nullptr}};
        EXPECT_EQ(asf_inherit_read(ASF_KIND_LISTENER, &context, slots), 0);
        // The listener that the record was taken from is still in the list, and the adopted one
        // joins it.
        EXPECT_EQ(asf_global->listener_count, 2);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// The record has to be exactly its own size and say so in its first word. One byte less, one byte
// more, another size word or no bytes at all must leave attribute 0 at 5 and not 77.
TEST_F(AsfInherit, MalformedGlobalRecordsLeaveTheBlockUntouched)
{
    Global global;
    asf_global->attributes[0] = 5;
    asf_inherit_global record{ASF_INHERIT_GLOBAL_SIZE, {77, 78}, 1, {3, 4}, 0};
    std::vector<uint8_t> good(reinterpret_cast<uint8_t *>(&record), reinterpret_cast<uint8_t *>(&record + 1));
    std::vector<uint8_t> long_one = good;
    long_one.push_back(0);
    std::vector<uint8_t> wrong_word = good;
    wrong_word[0] = 24;
    for (const auto &bytes : {std::vector<uint8_t>(good.begin(), good.end() - 1), long_one, wrong_word,
                              std::vector<uint8_t>()}) {
        publish(0, bytes);
        asf_call_context context{};
        EXPECT_EQ(asf_inherit_read_global(&context), -1) << bytes.size();
        EXPECT_EQ(context.code, -25597);
        EXPECT_EQ(asf_global->attributes[0], 5);
    }
    // The unaltered record is taken last, which shows that the refusals came from the altered
    // bytes.
    publish(0, good);
    asf_call_context context{};
    EXPECT_EQ(asf_inherit_read_global(&context), 0);
    EXPECT_EQ(asf_global->attributes[0], 77);
}

TEST_F(AsfInherit, VariablesThatAreNoDecimalHandleAreRefused)
{
    Global global;
    // Several of these would pass a plain strtol, which skips the blank, takes the plus sign and
    // stops quietly at the x of 12x. Here the whole text must be digits, above zero and within 32
    // bits.
    static char texts[][24] = {"ASF_S=abc", "ASF_S=12x", "ASF_S=-5",          "ASF_S=0",
                               "ASF_S= 5",  "ASF_S=+5",  "ASF_S=99999999999", "ASF_S=0x10"};
    for (char *text : texts) {
        asf_inherit_os.put_env(text);
        asf_call_context context{};
        uint8_t status = 0;
        asf_inherit_slot slots[3] = {{}, {&status, nullptr}, {}};
        EXPECT_EQ(asf_inherit_read(ASF_KIND_SERVER, &context, slots), -1) << text;
        EXPECT_EQ(context.code, -25597) << text;
    }
    // The largest 32-bit value is still accepted and one more gives -1. A leading zero does not
    // mean octal: 0420 is 420, not 272.
    EXPECT_EQ(asf_inherit_parse_handle("2147483647"), 2147483647);
    EXPECT_EQ(asf_inherit_parse_handle("2147483648"), -1);
    EXPECT_EQ(asf_inherit_parse_handle("0420"), 420);
}

} // namespace

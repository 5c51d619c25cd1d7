// The association glue over the test module csmtest, loaded in-process: two associations joined by
// an in-memory transport that can cut a write short, begin, data both ways, a write that would
// block and its resubmission, close and abort, and the glue's own errors.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_requests.h"
#include "asf/csm/tests/csm_fixture.h"
#include "testsupport/environment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// One end: its association, a receive buffer in the slot and the wires it reads and writes.
struct End {
    asf_call_context context{};
    asf_association *association = nullptr;
    wire *in = nullptr;
    wire *out = nullptr;
    int32_t cut_next = -1; // a send of more bytes writes only this many and would block
    uint8_t storage[4096];
    asf_buffer receive{};

    End(int32_t kind, wire *in_wire, wire *out_wire) : in(in_wire), out(out_wire)
    {
        association = asf_assoc_create(&context, kind, this);
        context.current = association;
        context.mode = 1;
        receive.base = storage;
        receive.size = sizeof storage;
        asf_assoc_put_buffer(association, ASF_SLOT_RECV, &receive);
    }
    ~End()
    {
        asf_csm_abort(&context);
        asf_assoc_destroy(association);
    }
};

End *end_of(asf_call_context *context)
{
    return static_cast<End *>(context->current->user_data);
}

int fake_send(asf_call_context *context, asf_buffer *buffer)
{
    End *end = end_of(context);
    int32_t n = buffer->length;
    const bool cut = end->cut_next >= 0 && end->cut_next < n;
    if (cut)
        n = end->cut_next;
    end->cut_next = -1;
    end->out->put(std::string(reinterpret_cast<char *>(buffer->data), n));
    buffer->data += n;
    buffer->length -= n;
    context->code = cut ? NET_STATUS_WOULD_BLOCK : 0;
    return cut ? -1 : 0;
}

int fake_recv(asf_call_context *context, asf_buffer **buffer)
{
    End *end = end_of(context);
    asf_buffer *into = nullptr;
    std::string chunk;
    if (asf_assoc_take_buffer(context->current, ASF_SLOT_RECV, &into) != 0 || !end->in->take(&chunk) ||
        chunk.size() > size_t(into->size)) {
        if (into)
            asf_assoc_put_buffer(context->current, ASF_SLOT_RECV, into);
        context->code = -25546;
        return -1;
    }
    memcpy(into->base, chunk.data(), chunk.size());
    into->data = into->base;
    into->length = int32_t(chunk.size());
    *buffer = into;
    return 0;
}

std::string config_text(const std::string &behaviours, const std::string &options = "token=abc")
{
    return "csmtest(\"" CSMTEST_MODULE "\", \"" + behaviours + "\", \"" + options + "\")\n";
}

class AsfCsmGlue : public CsmTest
{
protected:
    AsfCsmGlue()
    {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        asf_lock_create(&asf_global->lock, "asf_global");
        saved_ = asf_csm_net;
        asf_csm_net = {fake_send, fake_recv};
    }
    ~AsfCsmGlue() override
    {
        client.reset();
        server.reset();
        asf_call_context context{};
        asf_csm_unload(&context);
        asf_global_free(&context);
        asf_csm_net = saved_;
    }

    // One configuration for both ends; the client's specification may name its own options.
    void connect(const std::string &config, const char *spec = "csmtest")
    {
        asf_global->csm_config = read_config(config);
        ASSERT_NE(asf_global->csm_config, nullptr) << error.text;
        std::thread server_side([&] {
            server_result = asf_csm_accept(&server->context, &server_parts, "csmtest");
        });
        client_result = asf_csm_connect(&client->context, &client_parts, spec, 1);
        server_side.join();
    }

    std::string receive(End &end)
    {
        asf_buffer *buffer = nullptr;
        if (asf_csm_recv(&end.context, &buffer) != 0)
            return "error " + std::to_string(end.context.code);
        return std::string(reinterpret_cast<char *>(buffer->data), buffer->length);
    }

    int send(End &end, asf_buffer &buffer) { return asf_csm_send(&end.context, &buffer); }

    static asf_buffer buffer_of(std::string &text)
    {
        asf_buffer buffer{};
        buffer.base = buffer.data = reinterpret_cast<uint8_t *>(text.data());
        buffer.size = buffer.length = int32_t(text.size());
        return buffer;
    }

    void close_both()
    {
        std::thread server_side([&] { EXPECT_EQ(asf_csm_close(&server->context), 0) << server->context.code; });
        EXPECT_EQ(asf_csm_close(&client->context), 0) << client->context.code;
        server_side.join();
        EXPECT_EQ(client->association->csm, nullptr);
        EXPECT_EQ(server->association->csm, nullptr);
    }

    wire up, down;
    std::unique_ptr<End> client = std::make_unique<End>(ASF_KIND_CLIENT, &down, &up);
    std::unique_ptr<End> server = std::make_unique<End>(ASF_KIND_SERVER, &up, &down);
    asf_lookup_identity user{1, const_cast<char *>("fred"), nullptr, {0, 0}};
    asf_csm_parts client_parts{&user, nullptr, nullptr, nullptr, nullptr};
    asf_csm_parts server_parts{nullptr, nullptr, "info", nullptr, nullptr};
    int client_result = 99, server_result = 99;

private:
    asf_csm_transport saved_;
};

TEST_F(AsfCsmGlue, BeginsAndCarriesDataScrambledBothWays)
{
    connect(config_text("split"));
    ASSERT_EQ(client_result, 0) << client->context.text;
    ASSERT_EQ(server_result, 0) << server->context.text;
    EXPECT_TRUE(asf_csm_flag_bit0(client->association));
    EXPECT_TRUE(asf_csm_flag_bit1(client->association));
    EXPECT_EQ(server->association->csm->user.checked, 1);
    EXPECT_STREQ(server->association->csm->user.name, "fred");
    // The login's mark: only for the name the module checked.
    for (const char *claimed : {"bob", "fredx", "FRED", "fred"}) {
        asf_lookup_identity record{1, const_cast<char *>(claimed), nullptr, {1, 0}};
        const bool same = std::string(claimed) == "fred" || std::string(claimed) == "FRED";
        EXPECT_EQ(asf_csm_mark_checked(server->association, &record), same) << claimed;
        EXPECT_EQ(record.words[0], same ? 1 : 0) << claimed;
    }

    // The client's frames leave in two pieces; the server's decode wants the second one.
    for (const char *text : {"first message", "second, longer message"}) {
        std::string bytes = text;
        asf_buffer buffer = buffer_of(bytes);
        ASSERT_EQ(send(*client, buffer), 0) << client->context.code;
        EXPECT_EQ(receive(*server), text);
    }
    std::string reply = "a reply";
    asf_buffer buffer = buffer_of(reply);
    ASSERT_EQ(send(*server, buffer), 0);
    EXPECT_EQ(receive(*client), "a reply");
    EXPECT_EQ(up.bytes.find("message"), std::string::npos);
    EXPECT_EQ(down.bytes.find("reply"), std::string::npos);
    close_both();
}

// The refusal is the login's: the glue reports what the module found.
TEST_F(AsfCsmGlue, AWrongTokenLeavesTheUserUnchecked)
{
    connect(config_text(""), "csmtest, \"token=wrong\"");
    ASSERT_EQ(client_result, 0);
    ASSERT_EQ(server_result, 0);
    EXPECT_EQ(server->association->csm->user.checked, 0);
    asf_lookup_identity record{1, const_cast<char *>("fred"), nullptr, {1, 0}};
    EXPECT_FALSE(asf_csm_mark_checked(server->association, &record));
    EXPECT_EQ(record.words[0], 0);
    close_both();
}

TEST_F(AsfCsmGlue, AWriteCutShortWaitsForTheSameBufferAndAnotherBreaksTheLink)
{
    connect(config_text(""));
    ASSERT_EQ(client_result, 0);
    ASSERT_EQ(server_result, 0);

    std::string bytes = "cut in the middle";
    asf_buffer buffer = buffer_of(bytes);
    client->cut_next = 5;
    EXPECT_EQ(send(*client, buffer), -1);
    EXPECT_EQ(client->context.code, NET_STATUS_WOULD_BLOCK);
    EXPECT_EQ(client->association->csm->state, ASF_CSM_AGAIN_WRITE);
    // The same buffer again: the rest goes out and the peer has it whole.
    EXPECT_EQ(send(*client, buffer), 0);
    std::string joined, piece;
    ASSERT_TRUE(up.take(&joined) && up.take(&piece));
    up.put(joined + piece);
    EXPECT_EQ(receive(*server), "cut in the middle");

    client->cut_next = 3;
    EXPECT_EQ(send(*client, buffer), -1);
    std::string other_bytes = "another";
    asf_buffer other = buffer_of(other_bytes);
    EXPECT_EQ(send(*client, other), -1);
    EXPECT_EQ(client->context.code, -28084);
    EXPECT_EQ(client->association->csm->state, ASF_CSM_BROKEN);
    EXPECT_EQ(asf_csm_close(&client->context), -1);
    EXPECT_EQ(client->context.code, -28087);
    EXPECT_EQ(asf_csm_abort(&client->context), 0);
    EXPECT_EQ(client->association->csm, nullptr);
}

// An association on its transport without the multiplexer: the send and receive requests pass
// through the module, the send buffer is whole again afterwards, and a close ends the module.
TEST_F(AsfCsmGlue, TheRoutesOfADirectAssociationGoThroughTheModule)
{
    connect(config_text(""));
    ASSERT_EQ(client_result, 0);
    ASSERT_EQ(server_result, 0);
    for (End *end : {client.get(), server.get()}) {
        ASSERT_EQ(asf_assoc_attach_request(&end->context, 0, "raw", "soctcp"), 0);
        asf_request_area *area = asf_request_area_of(end->association);
        area->state = ASF_RQ_ESTABLISHED;
        area->protocol_level = -1;
        asf_assoc_put_buffer(end->association, ASF_SLOT_RECV, &end->receive); // attach empties the slots
    }
    uint8_t storage[64];
    asf_buffer slot{};
    slot.base = storage;
    slot.size = sizeof storage;
    slot.offset = 4;
    ASSERT_EQ(asf_assoc_put_buffer(client->association, ASF_SLOT_SEND, &slot), 0);
    memcpy(slot.data, "routed text", 11);
    slot.length = 11;
    asf_data_request send{0, -1, &slot};
    ASSERT_EQ(asf_send_route(&client->context, &send), 0) << client->context.code;
    EXPECT_EQ(client->association->slots[0], &slot);
    EXPECT_EQ(slot.data, storage + 4);
    EXPECT_EQ(slot.length, int32_t(sizeof storage) - 4);
    EXPECT_EQ(up.bytes.find("routed"), std::string::npos);

    asf_data_request receive{};
    ASSERT_EQ(asf_recv_route(&server->context, &receive), 0) << server->context.code;
    ASSERT_NE(receive.buffer, nullptr);
    EXPECT_EQ(receive.buffer_given, -1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(receive.buffer->data), receive.buffer->length),
              "routed text");

    const asf_close_request hard{ASF_CLOSE_HARD, 0, nullptr};
    EXPECT_EQ(asf_close_route(&client->context, ASF_REQ_ABORT, &hard), 0);
    EXPECT_EQ(client->association->csm, nullptr);
    EXPECT_EQ(asf_close_route(&server->context, ASF_REQ_CLOSE, nullptr), 0);
    EXPECT_EQ(server->association->csm, nullptr);
    asf_assoc_take_buffer(client->association, ASF_SLOT_SEND, &send.buffer);
}

// The multiplexer's reads: a decoded message longer than the buffer comes in pieces, and the
// next message is received only when the last piece is out.
TEST_F(AsfCsmGlue, DecodedDataLongerThanTheBufferComesInPieces)
{
    connect(config_text(""));
    ASSERT_EQ(client_result, 0);
    ASSERT_EQ(server_result, 0);
    for (const char *text : {"ten bytes!", "and more"}) {
        std::string bytes = text;
        asf_buffer buffer = buffer_of(bytes);
        ASSERT_EQ(send(*client, buffer), 0);
    }
    uint8_t small[4];
    asf_buffer into{};
    into.base = small;
    into.size = sizeof small;
    std::string got;
    std::vector<int32_t> pieces;
    while (got.size() < 18) {
        ASSERT_EQ(asf_csm_recv_into(&server->context, &into), 0) << server->context.code;
        ASSERT_EQ(into.data, small);
        got.append(reinterpret_cast<char *>(into.data), size_t(into.length));
        pieces.push_back(into.length);
    }
    EXPECT_EQ(got, "ten bytes!and more");
    EXPECT_EQ(pieces, (std::vector<int32_t>{4, 4, 2, 4, 4}));
    close_both();
}

TEST_F(AsfCsmGlue, TheGlueRefusesWhatItCannotDo)
{
    std::string bytes = "x";
    asf_buffer buffer = buffer_of(bytes);
    EXPECT_EQ(send(*client, buffer), -1);
    EXPECT_EQ(client->context.code, -28083);
    asf_buffer *received;
    EXPECT_EQ(asf_csm_recv(&client->context, &received), -1);
    EXPECT_EQ(client->context.code, -28083);
    EXPECT_EQ(asf_csm_close(&client->context), 0);

    asf_global->csm_config = read_config(config_text(""));
    const struct {
        const asf_csm_parts *parts;
        const char *spec;
        int32_t code;
    } cases[] = {
        {&client_parts, nullptr, -28081},
        {&client_parts, "", -28081},
        {&server_parts, "csmtest", -25563}, // no user
        {&client_parts, "nosuch", -14502},
    };
    for (const auto &bad : cases) {
        EXPECT_EQ(asf_csm_connect(&client->context, bad.parts, bad.spec, 1), -1) << bad.code;
        EXPECT_EQ(client->context.code, bad.code);
        EXPECT_EQ(client->association->csm, nullptr);
    }
    EXPECT_EQ(asf_csm_accept(&server->context, &client_parts, "csmtest"), -1); // no connection text
    EXPECT_EQ(server->context.code, -25563);

    client->association->csm = static_cast<asf_csm_link *>(asf_zalloc(1, sizeof(asf_csm_link)));
    EXPECT_EQ(asf_csm_connect(&client->context, &client_parts, "csmtest", 1), -1);
    EXPECT_EQ(client->context.code, -28082);
}

TEST_F(AsfCsmGlue, ModulesThatDoNotLoadReachTheCallerAndTheProcessGoesOn)
{
    const struct {
        std::string config;
        int32_t code;
    } cases[] = {
        {"csmtest(\"" + path("nowhere.dll") + "\")\n", -14503},
        {config_text("version2"), -14504},
    };
    for (const auto &bad : cases) {
        asf_call_context context{};
        asf_csm_unload(&context);
        asf_global->csm_config = read_config(bad.config);
        ASSERT_NE(asf_global->csm_config, nullptr);
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(asf_csm_connect(&client->context, &client_parts, "csmtest", 1), -1);
            // The entry that failed to load is refused from then on.
            if (attempt == 0)
                EXPECT_EQ(client->context.code, bad.code) << bad.config;
            else
                EXPECT_LT(client->context.code, 0) << bad.config;
            EXPECT_EQ(client->association->csm, nullptr);
        }
    }
}

TEST_F(AsfCsmGlue, TheConfigurationComesFromTheNamedFileOnce)
{
    const std::string file = path("named.cfg");
    test::write_file(file, config_text(""));
    {
        test::ScopedEnv named("DELVANTACONCSMCFG", file.c_str());
        asf_call_context context{};
        EXPECT_FALSE(asf_csm_configured());
        ASSERT_EQ(asf_csm_load_once(&context), 0);
        EXPECT_TRUE(asf_csm_configured());
        void *first = asf_global->csm_config;
        EXPECT_EQ(asf_csm_load_once(&context), 0);
        EXPECT_EQ(asf_global->csm_config, first);
        EXPECT_EQ(asf_csm_unload(&context), 0);
        EXPECT_FALSE(asf_csm_configured());
    }
    {
        test::ScopedEnv named("DELVANTACONCSMCFG", path("missing.cfg").c_str());
        asf_call_context context{};
        EXPECT_EQ(asf_csm_load_once(&context), -1);
        EXPECT_EQ(context.code, -14574);
        EXPECT_NE(std::string(context.text).find("missing.cfg"), std::string::npos);
        EXPECT_FALSE(asf_csm_configured());
    }
}

TEST(AsfCsmCopyError, AModuleTextWithoutTerminatorIsCutTo255)
{
    csm_error error{};
    error.code = -5000;
    error.second = -123;
    memset(error.text, 'q', sizeof error.text);
    asf_call_context context{};
    memset(context.text, 'z', sizeof context.text);
    EXPECT_EQ(asf_csm_copy_error(&context, &error), -1);
    EXPECT_EQ(context.code, -5000);
    EXPECT_EQ(context.second_code, -123);
    EXPECT_EQ(strlen(context.text), 255u);
}

} // namespace

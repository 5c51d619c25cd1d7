// The client's final reply after a module handshake, over the multiplexer's scripted transport:
// accepted, refused with the server's code, malformed, and asked for in the wrong state; and the
// connection's receive buffer handed to a module stack as it begins.
#include "asf/asf_requests.h"
#include "asf/connreq.h"
#include "asf/tests/connect_reply_fixture.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

namespace
{

using mux_test::Association;
using mux_test::connect_client;
using mux_test::final_reply;
using mux_test::header;
using mux_test::Library;

struct ReplyCase {
    const char *name;
    std::string message;
    int result;
    int32_t code;
    int32_t second;
    int32_t state;
};

TEST(ConnectReply, AcceptedRefusedAndMalformed)
{
    const ReplyCase cases[] = {
        {"accepted", final_reply(0, 0), 0, 0, 0, ASF_RQ_ESTABLISHED},
        {"refused", final_reply(1, 25590), -1, ASF_CLASS_REFUSED, -25590, ASF_RQ_FAILED},
        {"a plain reply", std::string("\0\x64", 2) + final_reply(0, 0).substr(4), -1,
         ASF_E_CODEC, 0, ASF_RQ_FAILED},
        {"cut short", std::string("\0\x6f\0", 3), -1, ASF_E_CODEC, 0, ASF_RQ_FAILED},
        {"a damaged body", std::string("\0\x6f\0\0\x01\x02\x03", 7), -1, ASF_E_CODEC, 0,
         ASF_RQ_FAILED},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        {
            Library library;
            Association client(ASF_KIND_CLIENT);
            ASSERT_EQ(connect_client(library, client), 0);
            asf_request_area *area = asf_request_area_of(client.association);
            area->state = ASF_RQ_REPLY_AWAITED;
            area->protocol_level = 60;
            library.wire_.chunks = {header(int(c.message.size()) + 6, 6, 0) + c.message};

            asf_conninfo_addr *address = nullptr;
            asf_env_list *env = nullptr;
            asf_process_identity identity{};
            EXPECT_EQ(asf_connect_reply(&client.context, &address, &env, &identity), c.result);
            EXPECT_EQ(client.context.code, c.code);
            EXPECT_EQ(client.context.second_code, c.second);
            EXPECT_EQ(area->state, c.state);
            // Only state 11 waits for a final reply.
            EXPECT_EQ(asf_connect_reply(&client.context, &address, &env, &identity), -1);
            EXPECT_EQ(client.context.code, ASF_E_ASSOCIATION);

            asf_free_conninfo_addr(ASF_CODEC_POOL, address);
            asf_free_env_list(ASF_CODEC_POOL, env);
            asf_free_identity(ASF_CODEC_POOL, &identity);
            sl_mux_close(&client.context, 10, nullptr);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

TEST(ModuleAttach, TheRawBufferGoesToTheSlotAndNothingUnreadIsLost)
{
    test::AsfMemoryCount memory;
    {
        Library library;
        Association client(ASF_KIND_CLIENT);
        ASSERT_EQ(connect_client(library, client), 0);
        sl_mux_control *control = client.session()->control;
        asf_buffer *raw = control->recv.current;
        ASSERT_EQ(sl_mux_csm_attach(&client.context), 0);
        EXPECT_EQ(client.association->slots[1], raw);
        EXPECT_EQ(control->recv.current, control->decoded);
        EXPECT_EQ(control->decoded->size, raw->size);
        EXPECT_EQ(sl_mux_csm_attach(&client.context), 0); // once is enough
        EXPECT_EQ(client.association->slots[1], raw);
        sl_mux_close(&client.context, 10, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
    {
        Library library;
        Association client(ASF_KIND_CLIENT);
        ASSERT_EQ(connect_client(library, client, "early"), 0);
        EXPECT_EQ(sl_mux_csm_attach(&client.context), -1);
        EXPECT_EQ(client.context.code, ASF_E_CODEC);
        sl_mux_control *control = client.session()->control;
        EXPECT_EQ(control->decoded, nullptr);
        control->recv.current->length = 0;
        ++control->session_count; // another session on the connection
        EXPECT_EQ(sl_mux_csm_attach(&client.context), -1);
        EXPECT_EQ(client.context.code, ASF_E_ASSOCIATION);
        --control->session_count;
        sl_mux_close(&client.context, 10, nullptr);
    }
}

} // namespace

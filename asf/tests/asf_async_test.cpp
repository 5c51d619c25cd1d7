// The asynchronous connect through the dispatcher, on the multiplexer's stand-in transport: a
// transient failure is retried after the half-open association is aborted, the completion
// handler links the association before the caller's callback runs, the callback comes once, and
// a connect that fails at once calls no callback.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_requests.h"
#include "asf/connreq.h"
#include "asf/tests/mux_fixture.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using mux_test::header;

// The server's accepting reply: a type-2 message holding 00 64, the body and 00 7F. The header's
// session byte is the server's level, with 0x80 when the connection may carry more sessions.
std::string accepting_reply(int session_byte = 61)
{
    asf_conninfo record{};
    std::strcpy(record.service_name, "brontak");
    record.name = {"mw", 61, "soctcp", 1, 0};
    asf_addr_client_part status{2, 0, nullptr, nullptr, {}, 0, 0, 0, 0};
    asf_conninfo_addr address{ASF_ADDR_CLIENT, {&status}};
    asf_conninfo *record_pointer = &record;
    asf_conninfo_addr *address_pointer = &address;
    asf_env_list *env = nullptr;
    asf_process_identity identity{};
    connreq_identity_defaults(&identity);
    asf_call_context context{};
    uint32_t word = 0;
    uint8_t area[2056];
    connreq_buffer body{area, int32_t(sizeof area)};
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_WRITE, &body, &word, &record_pointer,
                                 &address_pointer, &env, &identity, nullptr),
              0);
    const std::string framed = std::string("\0\x64", 2) +
                               std::string(reinterpret_cast<char *>(area),
                                           size_t(body.position - area)) +
                               std::string("\0\x7f", 2);
    return header(int(framed.size()) + 6, 2, session_byte) + framed;
}

int transport_failures; // connects that fail before one succeeds
int32_t failure_code;
int connects;

int flaky_connect(asf_call_context *context, const asf_transport_request *request)
{
    ++connects;
    if (transport_failures > 0) {
        --transport_failures;
        net_set_error(context, failure_code, 0);
        return -1;
    }
    return mux_test::fake_connect(context, request);
}

struct Seen {
    int calls = 0;
    asf_call_context context{};
    asf_request *request = nullptr;
    bool linked = false;
    int32_t control_state = 0;
};
Seen seen;

void completed(asf_call_context *context, asf_request *request)
{
    ++seen.calls;
    seen.context = *context;
    seen.request = request;
    seen.linked = asf_global->clients == context->current;
    seen.control_state = context->current->control->state;
}

void abort_and_destroy(asf_association *association)
{
    asf_call_context abort{};
    abort.mode = 1;
    abort.timeout_ms = -1;
    asf_request r{};
    asf_request_block_init(ASF_REQ_ABORT, &r);
    r.close.flags = ASF_CLOSE_HARD;
    EXPECT_EQ(asf_request_dispatch(&abort, association, &r), 0) << abort.code;
    asf_assoc_destroy(association);
}

struct AsyncConnect : testing::Test {
    AsyncConnect()
    {
        seen = {};
        connects = 0;
        transport_failures = 0;
        failure_code = -27001; // the server may answer a little later
        sl_mux_drv.connect = flaky_connect;
        std::strcpy(service.service_name, "brontak");
        service.identity = {ASF_ID_USER, user, secret, {0, 0}};
        service.name.protocol_level = -1;
        service.name.version = -1;
        client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        context.mode = 2;
        context.timeout_ms = 1000;
        context.completion = completed;
        asf_request_block_init(ASF_REQ_CONNECT, &request);
        request.connect.address = {ASF_NAME_LITERAL, "h|s|soctcp"};
        request.connect.attempts = 2;
        request.connect.service = &service;
        request.connect.peer_address = &peer_address;
    }
    ~AsyncConnect() override
    {
        abort_and_destroy(client);
        EXPECT_EQ(memory.outstanding(), 0u);
    }

    mux_test::Library library;
    test::AsfMemoryCount memory; // from here on: the connect's blocks only
    char user[4] = "ann", secret[3] = "pw", server_text[8] = "asfpeer", db_text[7] = "peerdb";
    asf_conninfo service{};
    asf_addr_server_part part{1, 0, {server_text, db_text, nullptr, nullptr, nullptr, nullptr}};
    asf_conninfo_addr peer_address{ASF_ADDR_SERVER, {&part}};
    asf_call_context context{};
    asf_association *client = nullptr;
    asf_request request{};
};

TEST_F(AsyncConnect, TransientFailureIsRetriedAndTheCallbackSeesTheLinkedAssociation)
{
    transport_failures = 1;
    library.wire_.chunks.push_back(accepting_reply());
    ASSERT_EQ(asf_request_dispatch(&context, client, &request), 0) << context.code;
    EXPECT_EQ(connects, 2);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context.code, 0);
    EXPECT_EQ(seen.request, &request);
    EXPECT_TRUE(seen.linked);
    EXPECT_EQ(seen.control_state, ASF_CTL_ESTABLISHED);
    EXPECT_EQ(request.connect.association, client);
    EXPECT_EQ(context.completion, completed); // the caller's callback is back
    EXPECT_EQ(client->control->server_list, nullptr);
    EXPECT_NE(client->control->server_entry, nullptr);
    EXPECT_EQ(asf_request_area_of(client)->state, ASF_RQ_ESTABLISHED);
}

// The asynchronous loop looks for a connection to share too, but never one whose session runs a
// module stack: that stack could not decode another session's messages.
TEST_F(AsyncConnect, AConnectionWhoseSessionRunsAModuleIsNotShared)
{
    request.connect.address = {ASF_NAME_LITERAL, "h|s|soctcp|m=1"};
    library.wire_.chunks.push_back(accepting_reply(0x80 | 61));
    ASSERT_EQ(asf_request_dispatch(&context, client, &request), 0) << context.code;
    ASSERT_EQ(seen.context.code, 0);
    client->csm = static_cast<asf_csm_link *>(asf_zalloc(1, sizeof(asf_csm_link)));

    asf_call_context other_context{};
    other_context.mode = 2;
    other_context.timeout_ms = 1000;
    other_context.completion = completed;
    asf_association *other = asf_assoc_create(&other_context, ASF_KIND_CLIENT, nullptr);
    asf_request other_request = request;
    library.wire_.chunks.push_back(accepting_reply(0x80 | 61));
    ASSERT_EQ(asf_request_dispatch(&other_context, other, &other_request), 0) << other_context.code;
    EXPECT_EQ(seen.context.code, 0);
    EXPECT_EQ(connects, 2);
    EXPECT_NE(other->driver_state, client->driver_state);
    abort_and_destroy(other);
}

TEST_F(AsyncConnect, FailureAfterTheLastAttemptAbortsAndLinksNothing)
{
    transport_failures = 100;
    ASSERT_EQ(asf_request_dispatch(&context, client, &request), 0);
    EXPECT_GE(connects, 2);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_NE(seen.context.code, 0);
    EXPECT_FALSE(seen.linked);
    EXPECT_EQ(seen.control_state, ASF_CTL_FAILED);
    EXPECT_EQ(asf_global->client_count, 0);
    EXPECT_EQ(client->request, nullptr); // no request block, no transport left
    EXPECT_EQ(client->driver_state, nullptr);
}

TEST_F(AsyncConnect, NoServerLeftNamesTheOneThatFailed)
{
    transport_failures = 1;
    failure_code = -25588; // try the next server: there is none
    ASSERT_EQ(asf_request_dispatch(&context, client, &request), 0);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context.code, -25588);
    EXPECT_STREQ(seen.context.text, "h");
    EXPECT_EQ(connects, 1);
}

TEST_F(AsyncConnect, FailureAtOnceCallsNoCallback)
{
    peer_address.type = 5; // neither the server form nor opaque bytes
    EXPECT_EQ(asf_request_dispatch(&context, client, &request), -1);
    EXPECT_EQ(context.code, ASF_E_PARAMETER);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(context.completion, completed);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(client->request, nullptr);
    EXPECT_EQ(client->control->server_list, nullptr);
}

} // namespace

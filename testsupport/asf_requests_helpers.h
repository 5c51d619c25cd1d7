// The communication library driven through its service requests as the peer program, the tests
// and the benchmarks do it: the library's start and end, and a connect request with the records
// it points to. Header only, so that programs which do not link the test support can use it.
#pragma once

#include "asf/asf_requests.h"

#include <cstring>
#include <string>
#include <utility>

namespace test
{

inline asf_call_context asf_sync_context()
{
    asf_call_context context{};
    context.mode = 1;
    context.timeout_ms = -1;
    return context;
}

// The init request with every protocol; its context, code 0 when it worked.
inline asf_call_context asf_start_library()
{
    static const asf_protocol_entry all{};
    asf_request request{};
    asf_request_block_init(ASF_REQ_INIT, &request);
    request.init.params.flags = ASF_INIT_GLOBAL;
    request.init.params.protocol_count = 1;
    request.init.params.protocols = &all;
    asf_call_context context = asf_sync_context();
    asf_request_dispatch(&context, nullptr, &request);
    return context;
}

// The terminate request without hand-over: its context.
inline asf_call_context asf_end_library()
{
    asf_request request{};
    asf_request_block_init(ASF_REQ_TERMINATE, &request);
    asf_call_context context = asf_sync_context();
    asf_request_dispatch(&context, nullptr, &request);
    return context;
}

// A connect request of the "brontak" service for the user (with the password, or none) to the
// address, asking for the database "peerdb" on the server "asfpeer". Not copied: the request
// points into it.
struct AsfConnect {
    AsfConnect(int32_t address_type, std::string address_text, std::string user_name,
               const char *password_text)
        : address(std::move(address_text)), user(std::move(user_name)),
          password(password_text ? password_text : "")
    {
        std::strcpy(service.service_name, "brontak");
        service.identity = {ASF_ID_USER, user.data(), password_text ? password.data() : nullptr,
                            {0, 0}};
        service.name.protocol_level = -1;
        service.name.version = -1;
        for (int i = 0; i < 3; ++i)
            service.texts[i] = texts[i];
        asf_request_block_init(ASF_REQ_CONNECT, &request);
        request.connect.address = {address_type, address.c_str()};
        request.connect.attempts = 1;
        request.connect.service = &service;
        request.connect.peer_address = &peer_address;
    }
    AsfConnect(const AsfConnect &) = delete;
    AsfConnect &operator=(const AsfConnect &) = delete;

    // Dispatches the request on the association: 0, or -1 with the code in the context.
    int run(asf_call_context *context, asf_association *association)
    {
        return asf_request_dispatch(context, association, &request);
    }

    std::string address, user, password;
    char texts[3][8] = {"peerdb", "peerx", "peery"};
    char server[8] = "asfpeer";
    asf_conninfo service{};
    asf_addr_server_part part{1, 0, {server, texts[0], nullptr, nullptr, nullptr, nullptr}};
    asf_conninfo_addr peer_address{ASF_ADDR_SERVER, {&part}};
    asf_request request{};
};

} // namespace test

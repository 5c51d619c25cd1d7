// What the final-reply tests and fuzz target share: a client connected over the multiplexer's
// scripted transport, and a final reply as a server writes it after the module handshake.
#pragma once

#include "asf/connreq.h"
#include "asf/tests/mux_fixture.h"


#include <cstring>
#include <string>

namespace mux_test
{

// 00 6F, the two refusal bytes and a body whose address record carries `code`.
inline std::string final_reply(uint8_t refused, uint16_t code)
{
    asf_conninfo reply{};
    std::strcpy(reply.service_name, "brontak");
    asf_addr_client_part part{2, 0, nullptr, nullptr, {}, 0, code, 0, 0};
    asf_conninfo_addr address{ASF_ADDR_CLIENT, {&part}};
    asf_process_identity identity{};
    connreq_identity_defaults(&identity);
    uint8_t bytes[SL_MUX_MAX_MESSAGE] = {0, 0x6f, 0, refused};
    connreq_buffer body{bytes + 4, int32_t(sizeof bytes) - 6};
    asf_call_context context{};
    uint32_t word = 0;
    asf_conninfo *record = &reply;
    asf_conninfo_addr *given = &address;
    asf_env_list *env = nullptr;
    if (connreq_body_codec(&context, CONNREQ_WRITE, &body, &word, &record, &given, &env, &identity,
                           nullptr) != 0)
        return {};
    body.position[0] = 0;
    body.position[1] = 0x7f;
    return std::string(reinterpret_cast<char *>(bytes), size_t(body.position + 2 - bytes));
}

// Connects a client whose reply is followed by `after` in the same receive.
inline int connect_client(Library &library, Association &client, const std::string &after = "")
{
    library.wire_.chunks = {header(8, 2, 0x80 | 60, 4096) + "ok" + after};
    const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
    uint8_t text[] = "request";
    asf_buffer body{text, 7, 0, 0, 0, 0, text, 7, 0};
    asf_buffer *reply = nullptr;
    const int result = sl_mux_connect(&client.context, 0, &request, 60, &body, &reply, nullptr);
    sl_mux_buffer_free(reply);
    return result;
}

} // namespace mux_test

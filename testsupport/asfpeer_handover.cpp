// The peer program's hand-over roles: a server that passes its one association to a child process
// and exits, and that child, which adopts it and answers on it.
//
//     asfpeer serve ADDRESS --handover
//         "port N" for a TCP port 0 and "ready"; accepts and responds to one association without
//         reading its data, closes its listener, terminates with the hand-over bit, starts
//         "asfpeer child" with the handles inherited, says "handover PID" and exits
//     asfpeer child
//         "child PID saw ASF_G=1 ASF_S=1 ASF_C=0 ASF_L=0" (which variables it found set), then
//         "child PID adopted state S session T" (the request area's and the multiplexer session's
//         states), and answers each message with "child PID " and the message until a receive
//         fails, "child PID ended CODE SECOND" (the peer closed: -25580); "child PID error CODE
//         SECOND" when something else fails
//
// The child gives its init a status area for a server association only, as a server would.
#include "asf/asf_inherit.h"
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "oslib/nt_host.h"

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string own_tag;

void say(const std::string &line)
{
    std::printf("%s%s\n", own_tag.c_str(), line.c_str());
    std::fflush(stdout);
}

int report(const char *word, const asf_call_context &context)
{
    say(std::string(word) + " " + std::to_string(context.code) + " " +
        std::to_string(context.second_code));
    return 1;
}

asf_call_context synchronous(int32_t timeout_ms = -1)
{
    asf_call_context context{};
    context.mode = 1;
    context.timeout_ms = timeout_ms;
    return context;
}

int run(asf_call_context &context, asf_association *association, int32_t type,
        void (*fill)(asf_request &) = nullptr, asf_request *out = nullptr)
{
    asf_request r{};
    asf_request_block_init(type, &r);
    if (fill)
        fill(r);
    const int result = asf_request_dispatch(&context, association, &r);
    if (out)
        *out = r;
    return result;
}

uint8_t adopted_status = 0;

void init_params(asf_request &r, uint32_t flags)
{
    static const asf_protocol_entry all{};
    r.init.params.flags = flags;
    r.init.params.protocol_count = 1;
    r.init.params.protocols = &all;
}

int serve_handover(const char *address_text)
{
    asf_call_context context = synchronous();
    if (run(context, nullptr, ASF_REQ_INIT, [](asf_request &r) { init_params(r, ASF_INIT_GLOBAL); }) != 0)
        return report("error", context);

    static std::string address;
    address = address_text;
    asf_association *listener = asf_assoc_create(&context, ASF_KIND_LISTENER, nullptr);
    static uint8_t listen_status = 0;
    if (run(context, listener, ASF_REQ_LISTEN, [](asf_request &r) {
            r.listen.status = &listen_status;
            r.listen.address = {ASF_NAME_LITERAL, address.data()};
            r.listen.name.protocol_level = -1;
            r.listen.name.version = -1;
        }) != 0)
        return report("error", context);
    if (address.find("|soctcp") != std::string::npos)
        say("port " + std::to_string(ntohs(listener->connection->address.tcp.port)));
    say("ready");

    static uint8_t accept_status = 0;
    asf_request accepted{};
    context = synchronous();
    if (run(context, listener, ASF_REQ_ACCEPT, [](asf_request &r) { r.accept.status = &accept_status; },
            &accepted) != 0)
        return report("error", context);
    asf_association *server = accepted.accept.association;
    context = synchronous();
    if (run(context, server, ASF_REQ_RESPOND, [](asf_request &r) {
            static asf_addr_client_part status_part{2, 0, nullptr, nullptr, {}, 0, 0, 0, 0};
            static asf_conninfo_addr reply_address{ASF_ADDR_CLIENT, {&status_part}};
            static asf_conninfo reply{};
            std::strcpy(reply.service_name, "brontak");
            r.respond.protocol_level = -1;
            r.respond.exchanged = -1;
            r.respond.reply = &reply;
            r.respond.peer_address = &reply_address;
        }) != 0)
        return report("error", context);

    // Only the server association goes to the child.
    context = synchronous();
    if (run(context, listener, ASF_REQ_ABORT, [](asf_request &r) { r.close.flags = ASF_CLOSE_HARD; }) != 0)
        return report("error", context);
    asf_assoc_destroy(listener);
    context = synchronous();
    if (run(context, nullptr, ASF_REQ_TERMINATE, [](asf_request &r) { r.terminate.flags = 1; }) != 0)
        return report("error", context);

    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    void *child = nt_spawn_cmd(program, "child", -1);
    if (!child) {
        say("error spawn " + std::to_string(GetLastError()));
        return 1;
    }
    CloseHandle(child);
    say("handover " + std::to_string(GetCurrentProcessId()));
    return 0;
}

int child()
{
    own_tag = "child " + std::to_string(GetCurrentProcessId()) + " ";
    std::string seen = "saw";
    for (const char *name : {"ASF_G", "ASF_S", "ASF_C", "ASF_L"}) {
        const char *value = std::getenv(name);
        seen += std::string(" ") + name + "=" + (value && *value ? "1" : "0");
    }
    say(seen);

    asf_call_context context = synchronous();
    asf_request init{};
    if (run(context, nullptr, ASF_REQ_INIT, [](asf_request &r) {
            init_params(r, ASF_INIT_GLOBAL | ASF_INIT_ADOPT);
            r.init.adopted[1].status = &adopted_status; // listener, server, client
        }, &init) != 0)
        return report("error", context);
    asf_association *server = init.init.adopted[1].association;
    if (!server)
        return say("error nothing adopted"), 1;
    const sl_mux_session *session = sl_mux_session_of(server);
    say("adopted state " + std::to_string(asf_request_area_of(server)->state) + " session " +
        std::to_string(session ? session->state : -1));

    // A message a minute at the least: a child whose peer has gone quietly still ends.
    asf_call_context ended{};
    for (;;) {
        context = synchronous(60000);
        asf_request received{};
        if (run(context, server, ASF_REQ_RECEIVE, nullptr, &received) != 0) {
            ended = context;
            break;
        }
        const std::string answer =
            own_tag + std::string(reinterpret_cast<char *>(received.data.buffer->data),
                                  size_t(received.data.buffer->length));
        asf_request buffer{};
        if (run(context, server, ASF_REQ_GET_SEND_BUFFER, nullptr, &buffer) != 0)
            return report("error", context);
        asf_buffer *out = buffer.send_buffer.buffer;
        const size_t n = std::min(answer.size(), size_t(out->length));
        std::memcpy(out->data, answer.data(), n);
        out->length = int32_t(n);
        asf_request send{};
        asf_request_block_init(ASF_REQ_SEND, &send);
        send.data = {0, -1, out};
        if (asf_request_dispatch(&context, server, &send) != 0)
            return report("error", context);
    }
    context = synchronous();
    if (run(context, server, ASF_REQ_ABORT, [](asf_request &r) { r.close.flags = ASF_CLOSE_HARD; }) == 0)
        asf_assoc_destroy(server);
    context = synchronous();
    run(context, nullptr, ASF_REQ_TERMINATE);
    report("ended", ended);
    return 0;
}

} // namespace

// -1 when the mode is not one of these.
int asfpeer_handover_main(int argc, char **argv)
{
    const std::string mode = argv[1];
    if (mode == "child")
        return child();
    if (mode == "serve" && argc == 4 && std::strcmp(argv[3], "--handover") == 0)
        return serve_handover(argv[2]);
    return -1;
}

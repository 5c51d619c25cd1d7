// The peer program's multiplexer modes: a server that accepts every connection and every new
// session on it and echoes each data message, and a client that runs several sessions over one
// connection, each on its own thread.
//
//     asfpeer mux-serve ADDRESS [--no-ridira]   ("port N" for a TCP port 0, then "ready")
//     asfpeer mux-connect ADDRESS N COUNT SIZE  ("sessions N connections C ok" or "error CODE SECOND")
#include "asf/mux.h"
#include "asf/transports.h"

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

void say_line(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

struct Session {
    explicit Session(int32_t kind)
    {
        association = asf_assoc_create(&context, kind, nullptr);
        context.current = association;
        context.mode = 1;
        context.timeout_ms = -1;
        asf_assoc_attach_request(&context, 0, "mw", "soctcp");
    }
    asf_call_context context{};
    asf_association *association = nullptr;
};

void start_library()
{
    soc_init(nullptr, nullptr, NET_PROTO_SOCTCP, "soctcp");
    asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
    asf_lock_create(&asf_global->lock, "asf_global");
}

void free_peer(asf_peer_info *peer)
{
    if (!peer)
        return;
    if (peer->host) {
        asf_free(1, peer->host->text);
        asf_free(1, peer->host);
    }
    asf_free(1, peer);
}

// Sends data as one message of the session.
int send_message(Session &session, const uint8_t *data, int32_t size)
{
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(session.association, ASF_SLOT_SEND, &buffer) != 0)
        return -1;
    if (size > buffer->length)
        size = buffer->length;
    memcpy(buffer->data, data, size_t(size));
    buffer->length = size;
    return sl_mux_send(&session.context, buffer);
}

void echo(Session *session)
{
    for (;;) {
        asf_buffer *data = nullptr;
        if (sl_mux_recv_data(&session->context, &data) != 0 ||
            send_message(*session, data->data, data->length) != 0)
            break;
    }
    sl_mux_close(&session->context, 10, nullptr);
}

// Answers the request and echoes the session on a thread of its own.
void serve(std::unique_ptr<Session> session, asf_buffer *request)
{
    const std::string answer = "ok " + std::to_string(request->length);
    sl_mux_buffer_free(request);
    asf_buffer response{};
    response.data = response.base =
        reinterpret_cast<uint8_t *>(const_cast<char *>(answer.data()));
    response.length = response.size = int32_t(answer.size());
    if (sl_mux_send_request(&session->context, 1, 0, &response) != 0) {
        sl_mux_close(&session->context, 10, nullptr);
        return;
    }
    std::thread(echo, session.release()).detach();
}

void accept_loop(Session *listener, bool plain)
{
    for (;;) {
        auto session = std::make_unique<Session>(ASF_KIND_SERVER);
        asf_buffer *request = nullptr;
        asf_peer_info *peer = nullptr;
        const int accepted = sl_mux_accept(&listener->context, session->association, &request,
                                           plain ? &peer : nullptr);
        free_peer(peer);
        if (accepted != 0) {
            sl_mux_close(&session->context, 10, nullptr);
            if (!plain)
                return;
            continue;
        }
        serve(std::move(session), request);
    }
}

int listen_on(Session &session, const std::string &address)
{
    const asf_transport_request request{{ASF_ADDRESS_TEXT, address.c_str()}, 0, 0};
    const sl_mux_listen_params params{0x10, SL_MUX_LEVEL};
    return sl_mux_listen(&session.context, &request, &params);
}

int mux_serve(const std::string &address, bool ridira)
{
    start_library();
    Session listener(ASF_KIND_LISTENER), shared(ASF_KIND_LISTENER);
    if (listen_on(listener, address) != 0) {
        say_line("error " + std::to_string(listener.context.code) + " " +
                 std::to_string(listener.context.second_code));
        return 1;
    }
    if (address.find("|soctcp") != std::string::npos)
        say_line("port " + std::to_string(ntohs(listener.association->connection->address.tcp.port)));
    if (ridira && listen_on(shared, "local|mux|ridira") != 0)
        return 1;
    say_line("ready");
    if (ridira)
        std::thread(accept_loop, &shared, false).detach();
    accept_loop(&listener, true);
    return 0;
}

uint8_t pattern_byte(int session, int message, int i)
{
    return uint8_t((i * 7 + session * 13 + message) % 251);
}

int mux_connect(const std::string &address, int n, int count, int size)
{
    start_library();
    std::vector<std::unique_ptr<Session>> sessions;
    const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, address.c_str()}, 0, 0}, 1};
    uint8_t text[] = "mux-connect";
    const asf_buffer body{text, int32_t(sizeof text - 1), 0, 0, 0, 0, text, int32_t(sizeof text), 0};
    for (int i = 0; i < n; ++i) {
        sessions.push_back(std::make_unique<Session>(ASF_KIND_CLIENT));
        Session &session = *sessions.back();
        asf_buffer *reply = nullptr;
        if (sl_mux_connect(&session.context, 0, &request, SL_MUX_LEVEL, &body, &reply,
                           i ? sessions[0]->association : nullptr) != 0) {
            say_line("error " + std::to_string(session.context.code) + " " +
                     std::to_string(session.context.second_code));
            return 1;
        }
        const std::string answer(reinterpret_cast<char *>(reply->base), size_t(reply->length));
        sl_mux_buffer_free(reply);
        if (answer != "ok " + std::to_string(body.length)) {
            say_line("error reply " + answer);
            return 1;
        }
    }
    std::set<sl_mux_control *> connections;
    for (auto &session : sessions)
        connections.insert(sl_mux_session_of(session->association)->control);

    std::vector<std::string> errors(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            Session &session = *sessions[size_t(i)];
            std::vector<uint8_t> message(static_cast<size_t>(size));
            for (int m = 0; m < count && errors[size_t(i)].empty(); ++m) {
                for (int b = 0; b < size; ++b)
                    message[size_t(b)] = pattern_byte(i, m, b);
                if (send_message(session, message.data(), size) != 0) {
                    errors[size_t(i)] = std::to_string(session.context.code) + " " +
                                        std::to_string(session.context.second_code);
                    break;
                }
                for (int got = 0; got < size;) {
                    asf_buffer *data = nullptr;
                    if (sl_mux_recv_data(&session.context, &data) != 0) {
                        errors[size_t(i)] = std::to_string(session.context.code) + " " +
                                            std::to_string(session.context.second_code);
                        break;
                    }
                    if (got + data->length > size ||
                        memcmp(data->data, message.data() + got, size_t(data->length))) {
                        errors[size_t(i)] = "mismatch 0";
                        break;
                    }
                    got += data->length;
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &error : errors)
        if (!error.empty()) {
            say_line("error " + error);
            return 1;
        }
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        sl_mux_close(&(*it)->context, 0, nullptr);
    say_line("sessions " + std::to_string(n) + " connections " +
             std::to_string(connections.size()) + " ok");
    return 0;
}

} // namespace

// -1 when the mode is not one of these.
int asfpeer_mux_main(int argc, char **argv)
{
    const std::string mode = argv[1];
    if (mode == "mux-serve" && argc > 2)
        return mux_serve(argv[2], !(argc > 3 && !strcmp(argv[3], "--no-ridira")));
    if (mode == "mux-connect" && argc > 5)
        return mux_connect(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    return -1;
}

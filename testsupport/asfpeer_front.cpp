// The peer program's modes over the library's service requests: a server that accepts, checks
// and answers each connection and echoes its data messages, and a client that connects, sends
// "hello" and prints the answer. Passwords come from a file or the environment and are never
// printed.
//
//     asfpeer serve ADDRESS [--auth MODE] [--accounts FILE] [--skip-login] [--refuse CODE]
//                   [--ridira]
//         "port N" for a TCP port 0, "ready", then per connection "accepted USER@HOST level L"
//         or "refused CODE SECOND"; with --ridira also sessions on shared connections, all
//         served side by side, each accept preceded by "session N"
//     asfpeer connect ADDRESS USER [--binary] [--sessions N]   (the password in ASFPEER_PASSWORD)
//         "connected level L" and the answer, or "refused CODE SECOND" or "error CODE SECOND";
//         N clients print "connections C", say hello, then all but the first say "again" and
//         terminate closes them ("terminated")
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "oslib/nt_security_state.h"
#include "testsupport/asf_requests_helpers.h"

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string code_line(const char *word, const asf_call_context &context)
{
    return std::string(word) + " " + std::to_string(context.code) + " " +
           std::to_string(context.second_code);
}

asf_call_context sync_context()
{
    return test::asf_sync_context();
}

int request(asf_call_context &context, asf_association *association, asf_request &r)
{
    return asf_request_dispatch(&context, association, &r);
}

int start_library()
{
    const asf_call_context context = test::asf_start_library();
    if (context.code != 0) {
        say(code_line("error", context));
        return -1;
    }
    return 0;
}

// The accounts of --accounts: "user:password" lines. Wine accepts any password at logon.
std::set<std::string> accounts;

BOOL WINAPI logon_from_file(LPCSTR user, LPCSTR, LPCSTR password, DWORD, DWORD, PHANDLE token)
{
    if (!user || !password || !accounts.count(std::string(user) + ":" + password)) {
        SetLastError(ERROR_LOGON_FAILURE);
        return FALSE;
    }
    return OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token);
}

int send_text(asf_call_context &context, asf_association *association, const std::string &text)
{
    asf_request r{};
    asf_request_block_init(ASF_REQ_GET_SEND_BUFFER, &r);
    if (request(context, association, r) != 0)
        return -1;
    asf_buffer *buffer = r.send_buffer.buffer;
    const size_t n = std::min(text.size(), size_t(buffer->length));
    std::memcpy(buffer->data, text.data(), n);
    buffer->length = int32_t(n);
    asf_request_block_init(ASF_REQ_SEND, &r);
    r.data = {0, -1, buffer};
    return request(context, association, r);
}

int receive_text(asf_call_context &context, asf_association *association, std::string &text)
{
    asf_request r{};
    asf_request_block_init(ASF_REQ_RECEIVE, &r);
    if (request(context, association, r) != 0)
        return -1;
    text.assign(reinterpret_cast<char *>(r.data.buffer->data), size_t(r.data.buffer->length));
    return 0;
}

void close_association(asf_association *association, int32_t type)
{
    asf_call_context context = sync_context();
    asf_request r{};
    asf_request_block_init(type, &r);
    if (type == ASF_REQ_ABORT)
        r.close.flags = ASF_CLOSE_HARD;
    if (request(context, association, r) == 0)
        asf_assoc_destroy(association);
}

// --refuse CODE: every request is refused with CODE as the second code.
int32_t refuse_second = 0;
// --ridira: sessions on shared connections are accepted too, every association is served on a
// thread of its own, and each accept names its session.
bool show_session = false;

// Accepts, checks and answers one connection: the established association, or null.
asf_association *accept_one(asf_association *listener, uint32_t mode, bool skip_login)
{
    asf_call_context context = sync_context();
    asf_request r{};
    asf_request_block_init(ASF_REQ_ACCEPT, &r);
    uint8_t status = 0;
    r.accept.status = &status;
    int32_t code = 0;
    if (request(context, listener, r) != 0) {
        if (!r.accept.association) {
            say(code_line("refused", context));
            return nullptr;
        }
        code = 7; // the user check failed: refuse
    }
    asf_association *accepted = r.accept.association;
    asf_request_area *area = asf_request_area_of(accepted);
    if (show_session)
        say("session " + std::to_string(sl_mux_session_of(accepted)->number));
    if (code == 0)
        context = sync_context();
    if (code == 0 && refuse_second != 0) {
        code = 7;
        context.code = 7;
        context.second_code = refuse_second;
    }
    if (code == 0 && mode == ASF_AUTH_AT_LOGIN && !skip_login && area->state == ASF_RQ_LOGIN_EXPECTED) {
        asf_request login{};
        asf_request_block_init(ASF_REQ_LOGIN, &login);
        login.login.protocol_level = -1;
        login.login.exchanged = -1;
        if (request(context, accepted, login) != 0)
            code = 7;
    }
    asf_call_context checked = context;
    asf_addr_client_part status_part{2, 0, nullptr, nullptr, {}, 0,
                                     uint16_t(code ? -context.second_code : 0), 0, 0};
    asf_conninfo_addr reply_address{ASF_ADDR_CLIENT, {&status_part}};
    asf_conninfo reply{};
    std::strcpy(reply.service_name, "brontak");
    asf_request respond{};
    asf_request_block_init(ASF_REQ_RESPOND, &respond);
    respond.respond.code = code;
    respond.respond.protocol_level = -1;
    respond.respond.exchanged = -1;
    respond.respond.reply = &reply;
    respond.respond.peer_address = &reply_address;
    context = sync_context();
    const int responded = request(context, accepted, respond);
    if (code != 0 || responded != 0) {
        say(code_line("refused", code != 0 ? checked : context));
        close_association(accepted, ASF_REQ_ABORT);
        return nullptr;
    }
    const asf_assoc_control *control = accepted->control;
    const char *user = control->peer_identity.fourth_text ? control->peer_identity.fourth_text
                       : control->conninfo && control->conninfo->identity.user
                           ? control->conninfo->identity.user
                           : "";
    say(std::string("accepted ") + user + "@" +
        (control->peer_identity.host_name ? control->peer_identity.host_name : "") + " level " +
        std::to_string(area->protocol_level));
    return accepted;
}

void echo_until_closed(asf_association *accepted)
{
    for (std::string text;;) {
        asf_call_context context = sync_context();
        if (receive_text(context, accepted, text) != 0 ||
            send_text(context, accepted, "echo " + text) != 0)
            break;
    }
    close_association(accepted, ASF_REQ_ABORT);
}

void serve_one(asf_association *listener, uint32_t mode, bool skip_login)
{
    if (asf_association *accepted = accept_one(listener, mode, skip_login))
        echo_until_closed(accepted);
}

// Accepts for ever, echoing each association on a thread of its own, so that the sessions of
// one connection run side by side.
void serve_side_by_side(asf_association *listener, uint32_t mode, bool skip_login)
{
    for (;;)
        if (asf_association *accepted = accept_one(listener, mode, skip_login))
            std::thread(echo_until_closed, accepted).detach();
}

// A listener for the sessions that clients open on connections they already have, served on a
// thread of its own.
int listen_shared(uint32_t mode, bool skip_login)
{
    asf_call_context context = sync_context();
    asf_association *listener = asf_assoc_create(&context, ASF_KIND_LISTENER, nullptr);
    asf_request r{};
    asf_request_block_init(ASF_REQ_LISTEN, &r);
    static uint8_t status = 0;
    static char address[] = "local|mux|ridira";
    r.listen.status = &status;
    r.listen.auth_mode = mode;
    r.listen.address = {ASF_NAME_LITERAL, address};
    r.listen.name.protocol_level = -1;
    r.listen.name.version = -1;
    if (request(context, listener, r) != 0) {
        say(code_line("error", context));
        return -1;
    }
    std::thread(serve_side_by_side, listener, mode, skip_login).detach();
    return 0;
}

int serve(int argc, char **argv)
{
    std::string address = argv[2];
    uint32_t mode = 0;
    bool skip_login = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--auth" && i + 1 < argc) {
            mode = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (option == "--accounts" && i + 1 < argc) {
            std::ifstream file(argv[++i]);
            for (std::string line; std::getline(file, line);)
                accounts.insert(line.substr(0, line.find_last_not_of("\r") + 1));
            nt_accounts.logon_user = logon_from_file;
        } else if (option == "--skip-login") {
            skip_login = true;
        } else if (option == "--refuse" && i + 1 < argc) {
            refuse_second = int32_t(std::strtol(argv[++i], nullptr, 0));
        } else if (option == "--ridira") {
            show_session = true;
        }
    }
    if (start_library() != 0)
        return 1;
    asf_call_context context = sync_context();
    asf_association *listener = asf_assoc_create(&context, ASF_KIND_LISTENER, nullptr);
    asf_request r{};
    asf_request_block_init(ASF_REQ_LISTEN, &r);
    uint8_t status = 0;
    r.listen.status = &status;
    r.listen.auth_mode = mode;
    r.listen.address = {ASF_NAME_LITERAL, address.data()};
    r.listen.name.protocol_level = -1;
    r.listen.name.version = -1;
    if (request(context, listener, r) != 0) {
        say(code_line("error", context));
        return 1;
    }
    if (address.find("|soctcp") != std::string::npos)
        say("port " + std::to_string(ntohs(listener->connection->address.tcp.port)));
    if (show_session) {
        if (listen_shared(mode, skip_login) != 0)
            return 1;
        say("ready");
        serve_side_by_side(listener, mode, skip_login);
    }
    say("ready");
    for (;;)
        serve_one(listener, mode, skip_login);
}

// A connect request for the user (the password from ASFPEER_PASSWORD) on a new association: it,
// or null after printing the refusal or error.
asf_association *open_client(const std::string &address, const std::string &user, bool binary)
{
    test::AsfConnect connect(ASF_NAME_LITERAL, address, user, std::getenv("ASFPEER_PASSWORD"));
    // A value with a blank cannot travel on a text line.
    char name[] = "ASFPEER_FORM", value[] = "binary body";
    char *names[] = {name}, *values[] = {value};
    asf_env_list env{1, names, values};
    connect.request.connect.env_list = binary ? &env : nullptr;
    asf_call_context context = sync_context();
    asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    if (connect.run(&context, client) != 0) {
        say(code_line(context.code == ASF_CLASS_REFUSED ? "refused" : "error", context));
        return nullptr;
    }
    say("connected level " + std::to_string(asf_request_area_of(client)->protocol_level));
    return client;
}

// Sends the text and prints the answer; false after printing the error.
bool exchange(asf_association *client, const std::string &text)
{
    asf_call_context context = sync_context();
    std::string answer;
    if (send_text(context, client, text) != 0 || receive_text(context, client, answer) != 0) {
        say(code_line("error", context));
        return false;
    }
    say(answer);
    return true;
}

// N clients of one address: "connections C" counts the transport connections under them; each
// says hello, then the first closes, the others say "again" and are left to terminate.
int connect_sessions(const std::string &address, const std::string &user, bool binary, int n)
{
    std::vector<asf_association *> clients;
    std::set<const void *> connections;
    for (int i = 0; i < n; ++i) {
        asf_association *client = open_client(address, user, binary);
        if (!client)
            return 1;
        clients.push_back(client);
        connections.insert(client->driver_state);
    }
    say("connections " + std::to_string(connections.size()));
    for (asf_association *client : clients)
        if (!exchange(client, "hello"))
            return 1;
    close_association(clients[0], ASF_REQ_CLOSE);
    for (size_t i = 1; i < clients.size(); ++i)
        if (!exchange(clients[i], "again"))
            return 1;
    // Terminate closes the others, the last session on the connection closing it.
    const asf_call_context ended = test::asf_end_library();
    if (ended.code != 0) {
        say(code_line("error", ended));
        return 1;
    }
    say("terminated");
    return 0;
}

int connect(int argc, char **argv)
{
    const std::string address = argv[2];
    const std::string user = argv[3];
    bool binary = false;
    int sessions = 0;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--binary") == 0)
            binary = true;
        else if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc)
            sessions = std::atoi(argv[++i]);
    }
    if (start_library() != 0)
        return 1;
    if (sessions > 0)
        return connect_sessions(address, user, binary, sessions);
    asf_association *client = open_client(address, user, binary);
    if (!client || !exchange(client, "hello"))
        return 1;
    close_association(client, ASF_REQ_CLOSE);
    test::asf_end_library();
    return 0;
}

} // namespace

// -1 when the mode is not one of these.
int asfpeer_front_main(int argc, char **argv)
{
    const std::string mode = argv[1];
    if (mode == "serve" && argc > 2)
        return serve(argc, argv);
    if (mode == "connect" && argc > 3)
        return connect(argc, argv);
    return -1;
}

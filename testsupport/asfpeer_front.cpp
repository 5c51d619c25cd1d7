// The peer program's modes over the library's service requests: a server that accepts, checks
// and answers each connection and echoes its data messages, and a client that connects, sends
// "hello" and prints the answer. Passwords come from a file or the environment and are never
// printed.
//
//     asfpeer serve ADDRESS [--auth MODE] [--accounts FILE] [--skip-login] [--windows-dir DIR]
//                   [--async] [--connections N [--hold]] [--count-memory] [--refuse CODE]
//                   [--ridira]
//         "port N" for a TCP port 0, "ready", then per connection "accepted USER@HOST level L"
//         or "refused CODE SECOND" and "state S" (the association's request state)
//     asfpeer connect ADDRESS USER [--binary] [--service NAME] [--level L] [--twice] [--more]
//                     [--async] [--sessions N] [--timeout MS] [--wait-end] [--group NAME]
//                     [--count-memory] [--together N]
//         (the password in ASFPEER_PASSWORD)
//         "connected level L" and the answer, or "refused CODE SECOND" or "error CODE SECOND";
//         --twice connects once more in the same process and reports that with the prefix
//         "again "; with --more then one message and answer for each line of standard input
//
// --auth 16 listens for the login and lets it run the module handshake of an address whose
// options name a support module.
//
// A refusal or error line is followed by "text TEXT" when the call context holds a text. With
// DELVANTASERVER set, serve runs the security start-up first, as a server does: a logon registers
// its user in that server's UID map. --windows-dir names the directory whose
// system32\drivers\etc\hosts.equiv the remote-user check reads.
//
// --async runs connect, accept and respond in the asynchronous mode: their outcome arrives
// through the completion callback. --connections ends the server after N connections with the
// terminate request ("terminated" once the library is gone); --hold keeps each association open
// after its first answer, so that terminate has them to close. --sessions connects N times, one
// after another; an ADDRESS without a bar is a database name to look up ("db@group"). --wait-end
// receives once more after the answer and reports "ended CODE SECOND" when the connection ends.
// --group NAME makes the server lookup know NAME as a group, whose members are in SQLHOSTS.
// --count-memory counts the library's blocks and prints "outstanding N" after terminate.
//
// --refuse CODE refuses every request with CODE as the second code. --ridira also accepts the
// sessions that clients open on connections they have, serves every association on a thread of
// its own and prints "session N" before each "accepted". --together N opens N clients that stay
// open side by side and prints "connections C" (the transport connections under them); each says
// hello, then the first closes, the others say "again" and terminate closes them.
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "clientrt/rhost_check_seam.h"
#include "oslib/nt_security.h"
#include "oslib/nt_security_state.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/asf_requests_helpers.h"

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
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
    std::string line = std::string(word) + " " + std::to_string(context.code) + " " +
                       std::to_string(context.second_code);
    if (context.text[0])
        line += std::string("\ntext ") + context.text;
    return line;
}

asf_call_context sync_context()
{
    asf_call_context context{};
    context.mode = 1;
    context.timeout_ms = -1;
    return context;
}

int request(asf_call_context &context, asf_association *association, asf_request &r)
{
    return asf_request_dispatch(&context, association, &r);
}

// The outcome of the last asynchronous request, as its completion callback saw it.
struct Outcome {
    bool called;
    asf_call_context context;
};
Outcome outcome;

void note_outcome(asf_call_context *context, asf_request *)
{
    outcome = {true, *context};
}

// Runs a request synchronously, or asynchronously with its outcome through note_outcome (or the
// given callback); either way the context holds the outcome afterwards.
int request_in_mode(bool async, asf_call_context &context, asf_association *association,
                    asf_request &r, asf_completion_callback callback = note_outcome)
{
    if (!async)
        return request(context, association, r);
    context.mode = 2;
    context.completion = callback;
    outcome = {};
    if (request(context, association, r) != 0)
        return -1; // failed at once: no callback
    if (!outcome.called) {
        context.code = ASF_E_PARAMETER; // an operation that never ended
        return -1;
    }
    context = outcome.context;
    return context.code == 0 ? 0 : -1;
}

// Prints the outstanding count of the library's blocks after terminate.
std::unique_ptr<test::AsfMemoryCount> memory;

int terminate_library()
{
    asf_request r{};
    asf_request_block_init(ASF_REQ_TERMINATE, &r);
    asf_call_context context = sync_context();
    const int result = request(context, nullptr, r);
    if (result == 0 && !asf_global)
        say("terminated");
    else
        say(code_line("error", context));
    if (memory)
        say("outstanding " + std::to_string(memory->outstanding()));
    return result;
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

std::string windows_dir;

unsigned windows_dir_of_option(char *buffer, unsigned size)
{
    if (windows_dir.size() >= size)
        return unsigned(windows_dir.size() + 1);
    std::strcpy(buffer, windows_dir.c_str());
    return unsigned(windows_dir.size());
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

struct ServeOptions {
    uint32_t mode = 0;
    bool skip_login = false;
    bool async = false;
    bool hold = false;
    int32_t refuse = 0; // the second code of every refusal; 0: none
    bool ridira = false;
};

// Accepts, checks and answers one connection: the established association, or null.
asf_association *accept_one(asf_association *listener, const ServeOptions &options)
{
    const uint32_t mode = options.mode;
    const bool skip_login = options.skip_login;
    asf_call_context context = sync_context();
    asf_request r{};
    asf_request_block_init(ASF_REQ_ACCEPT, &r);
    static uint8_t status = 0; // the association's user data outlives this call when held
    r.accept.status = &status;
    int32_t code = 0;
    if (request_in_mode(options.async, context, listener, r) != 0) {
        if (!r.accept.association) {
            say(code_line("refused", context));
            return nullptr;
        }
        code = 7; // the user check failed: refuse
    }
    asf_association *accepted = r.accept.association;
    asf_request_area *area = asf_request_area_of(accepted);
    if (options.ridira)
        say("session " + std::to_string(sl_mux_session_of(accepted)->number));
    if (code == 0)
        context = sync_context();
    if (code == 0 && options.refuse != 0) {
        code = 7;
        context.code = 7;
        context.second_code = options.refuse;
    }
    if (code == 0 && mode == ASF_AUTH_AT_LOGIN && !skip_login && area->state == ASF_RQ_LOGIN_EXPECTED) {
        asf_request login{};
        asf_request_block_init(ASF_REQ_LOGIN, &login);
        login.login.protocol_level = -1;
        login.login.exchanged = -1;
        // The server names itself to the module (the process user's name is not to be had
        // under Wine).
        char server_user[] = "asfpeer";
        asf_conninfo service{};
        std::strcpy(service.service_name, "brontak");
        service.identity = {ASF_ID_USER, server_user, nullptr, {0, 0}};
        login.login.service = &service;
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
    const int responded = request_in_mode(options.async, context, accepted, respond);
    if (code != 0 || responded != 0) {
        say(code_line("refused", code != 0 ? checked : context));
        say("state " + std::to_string(area->state));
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

void echo_until_closed(asf_association *accepted, bool hold)
{
    for (std::string text;;) {
        asf_call_context context = sync_context();
        if (receive_text(context, accepted, text) != 0 ||
            send_text(context, accepted, "echo " + text) != 0)
            break;
        if (hold)
            return; // terminate closes it
    }
    close_association(accepted, ASF_REQ_ABORT);
}

void serve_one(asf_association *listener, const ServeOptions &options)
{
    if (asf_association *accepted = accept_one(listener, options))
        echo_until_closed(accepted, options.hold);
}

// Accepts for ever, echoing each association on a thread of its own, so that the sessions of
// one connection run side by side.
void serve_side_by_side(asf_association *listener, ServeOptions options)
{
    for (;;)
        if (asf_association *accepted = accept_one(listener, options))
            std::thread(echo_until_closed, accepted, options.hold).detach();
}

// A listener for the sessions that clients open on connections they already have, served on a
// thread of its own.
int listen_shared(const ServeOptions &options)
{
    asf_call_context context = sync_context();
    asf_association *listener = asf_assoc_create(&context, ASF_KIND_LISTENER, nullptr);
    asf_request r{};
    asf_request_block_init(ASF_REQ_LISTEN, &r);
    static uint8_t status = 0;
    static char address[] = "local|mux|ridira";
    r.listen.status = &status;
    r.listen.auth_mode = options.mode;
    r.listen.address = {ASF_NAME_LITERAL, address};
    r.listen.name.protocol_level = -1;
    r.listen.name.version = -1;
    if (request(context, listener, r) != 0) {
        say(code_line("error", context));
        return -1;
    }
    std::thread(serve_side_by_side, listener, options).detach();
    return 0;
}

int serve(int argc, char **argv)
{
    std::string address = argv[2];
    ServeOptions serving;
    uint32_t &mode = serving.mode;
    long connections = -1;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--auth" && i + 1 < argc) {
            mode = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (option == "--connections" && i + 1 < argc) {
            connections = std::strtol(argv[++i], nullptr, 10);
        } else if (option == "--async") {
            serving.async = true;
        } else if (option == "--hold") {
            serving.hold = true;
        } else if (option == "--count-memory") {
            memory = std::make_unique<test::AsfMemoryCount>();
        } else if (option == "--accounts" && i + 1 < argc) {
            std::ifstream file(argv[++i]);
            for (std::string line; std::getline(file, line);)
                accounts.insert(line.substr(0, line.find_last_not_of("\r") + 1));
            nt_accounts.logon_user = logon_from_file;
        } else if (option == "--skip-login") {
            serving.skip_login = true;
        } else if (option == "--windows-dir" && i + 1 < argc) {
            windows_dir = argv[++i];
            rhost.windows_dir = windows_dir_of_option;
        } else if (option == "--refuse" && i + 1 < argc) {
            serving.refuse = int32_t(std::strtol(argv[++i], nullptr, 0));
        } else if (option == "--ridira") {
            serving.ridira = true;
        }
    }
    if (std::getenv("DELVANTASERVER")) {
        if (const int error = nt_security_init(0)) {
            say("error security " + std::to_string(error));
            return 1;
        }
    }
    // A module entry's login chooses the module mode itself.
    if (mode == ASF_AUTH_MODULE)
        mode = ASF_AUTH_AT_LOGIN;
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
    if (serving.ridira) {
        if (listen_shared(serving) != 0)
            return 1;
        say("ready");
        serve_side_by_side(listener, serving);
    }
    say("ready");
    for (long served = 0; connections < 0 || served < connections; ++served)
        serve_one(listener, serving);
    return terminate_library() == 0 ? 0 : 1;
}

struct ConnectOptions {
    bool binary = false;
    bool async = false;
    bool wait_end = false;
    bool more = false;
    bool twice = false;
    long sessions = 1;
    int32_t timeout_ms = -1;
};

// Put before every line of a connect ("again " for the second of --twice).
std::string prefix;

// The line of a connect's outcome; the asynchronous connect prints it from its callback.
void report_connect(const asf_call_context &context)
{
    if (context.code == 0)
        say(prefix + "connected level " +
            std::to_string(asf_request_area_of(context.current)->protocol_level));
    else
        say(prefix + code_line(context.code == ASF_CLASS_REFUSED ? "refused" : "error", context));
}

void connected(asf_call_context *context, asf_request *r)
{
    report_connect(*context);
    note_outcome(context, r);
}

// One session: connect, "hello" and its answer, close. 0 when all of it worked.
int connect_once(const std::string &address, asf_conninfo &service,
                 asf_conninfo_addr &peer_address, asf_env_list *env,
                 const ConnectOptions &options)
{
    asf_call_context context = sync_context();
    context.timeout_ms = options.timeout_ms;
    asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    if (!client) {
        say(prefix + code_line("error", context));
        return -1;
    }
    asf_request r{};
    asf_request_block_init(ASF_REQ_CONNECT, &r);
    const bool literal = address.find('|') != std::string::npos;
    r.connect.address = {literal ? ASF_NAME_LITERAL : ASF_NAME_DATABASE, address.c_str()};
    r.connect.attempts = 1;
    r.connect.service = &service;
    r.connect.peer_address = &peer_address;
    r.connect.env_list = env;
    if (request_in_mode(options.async, context, client, r, connected) != 0) {
        if (!options.async || !outcome.called)
            report_connect(context); // the synchronous outcome, or a failure at once
        close_association(client, ASF_REQ_ABORT);
        return -1;
    }
    if (!options.async)
        report_connect(context);
    std::string answer;
    context = sync_context();
    if (send_text(context, client, "hello") != 0 || receive_text(context, client, answer) != 0) {
        say(prefix + code_line("error", context));
        close_association(client, ASF_REQ_ABORT);
        return -1;
    }
    say(prefix + answer);
    // --more: each line of standard input is one more message, its answer printed as the first.
    for (std::string line; options.more && std::getline(std::cin, line);) {
        context = sync_context();
        if (send_text(context, client, line) != 0 || receive_text(context, client, answer) != 0) {
            say(prefix + code_line("error", context));
            close_association(client, ASF_REQ_ABORT);
            return -1;
        }
        say(prefix + answer);
    }
    if (options.wait_end) {
        context = sync_context();
        if (receive_text(context, client, answer) != 0)
            say(prefix + code_line("ended", context));
        else
            say(prefix + answer);
        close_association(client, ASF_REQ_ABORT);
        return 0;
    }
    close_association(client, ASF_REQ_CLOSE);
    return 0;
}

// A client connected by a connect request for the user (the password from ASFPEER_PASSWORD): it,
// or null after printing the refusal or error.
asf_association *open_client(const std::string &address, const std::string &user,
                             const std::string &service, bool async)
{
    test::AsfConnect connect(ASF_NAME_LITERAL, address, user, std::getenv("ASFPEER_PASSWORD"));
    std::snprintf(connect.service.service_name, sizeof connect.service.service_name, "%s",
                  service.c_str());
    asf_call_context context = sync_context();
    asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    if (request_in_mode(async, context, client, connect.request, connected) != 0) {
        if (!async || !outcome.called)
            report_connect(context);
        return nullptr;
    }
    if (!async)
        report_connect(context);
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

// --together N [--async].
int connect_together(const std::string &address, const std::string &user,
                     const std::string &service, long n, bool async)
{
    std::vector<asf_association *> clients;
    std::set<const void *> connections;
    for (long i = 0; i < n; ++i) {
        asf_association *client = open_client(address, user, service, async);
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
    return terminate_library() == 0 ? 0 : 1;
}

int connect(int argc, char **argv)
{
    std::string address = argv[2];
    std::string user = argv[3];
    ConnectOptions options;
    std::string service_name = "brontak";
    int32_t level = -1;
    std::unique_ptr<test::HostTable> group; // the program's lookup knows no server
    long together = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--binary")
            options.binary = true;
        else if (option == "--async")
            options.async = true;
        else if (option == "--wait-end")
            options.wait_end = true;
        else if (option == "--more")
            options.more = true;
        else if (option == "--twice")
            options.twice = true;
        else if (option == "--sessions" && i + 1 < argc)
            options.sessions = std::strtol(argv[++i], nullptr, 10);
        else if (option == "--timeout" && i + 1 < argc)
            options.timeout_ms = int32_t(std::strtol(argv[++i], nullptr, 10));
        else if (option == "--service" && i + 1 < argc)
            service_name = argv[++i];
        else if (option == "--level" && i + 1 < argc)
            level = int32_t(std::strtol(argv[++i], nullptr, 10));
        else if (option == "--count-memory")
            memory = std::make_unique<test::AsfMemoryCount>();
        else if (option == "--group" && i + 1 < argc)
            group = std::make_unique<test::HostTable>(
                std::vector<asf_host_node>{test::group_node(argv[++i])});
        else if (option == "--together" && i + 1 < argc)
            together = std::strtol(argv[++i], nullptr, 10);
    }
    const char *password = std::getenv("ASFPEER_PASSWORD");
    std::string secret = password ? password : "";
    if (start_library() != 0)
        return 1;
    if (together > 0)
        return connect_together(address, user, service_name, together, options.async);

    asf_conninfo service{};
    std::snprintf(service.service_name, sizeof service.service_name, "%s", service_name.c_str());
    service.identity = {ASF_ID_USER, user.data(), password ? secret.data() : nullptr, {0, 0}};
    service.name.protocol_level = level;
    service.name.version = -1;
    char texts[3][8] = {"peerdb", "peerx", "peery"};
    for (int i = 0; i < 3; ++i)
        service.texts[i] = texts[i];
    char server_text[] = "asfpeer", database_text[] = "peerdb";
    asf_addr_server_part part{1, 0, {server_text, database_text, nullptr, nullptr, nullptr, nullptr}};
    asf_conninfo_addr peer_address{ASF_ADDR_SERVER, {&part}};
    // A value with a blank cannot travel on a text line.
    char name[] = "ASFPEER_FORM", value[] = "binary body";
    char *names[] = {name}, *values[] = {value};
    asf_env_list env{1, names, values};
    asf_env_list *sent_env = options.binary ? &env : nullptr;

    int failed = 0;
    for (long i = 0; i < options.sessions; ++i)
        if (connect_once(address, service, peer_address, sent_env, options) != 0)
            ++failed;
    if (options.twice) {
        prefix = "again ";
        failed = connect_once(address, service, peer_address, sent_env, options) != 0;
        prefix.clear();
    }
    terminate_library();
    return failed ? 1 : 0;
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

// The asynchronous connect, accept and respond end to end: asfpeer serve and asfpeer connect
// with --async give what the synchronous mode gives, over loopback TCP and a named pipe; a group
// whose first member does not listen moves on in both modes; terminate closes every association
// the server holds; and the library's memory count is back to zero after a run of accepted and
// refused associations and terminate, in both modes.
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_host.h"
#include "testsupport/environment.h"
#include "testsupport/sqlhosts_seed.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

namespace
{

using asf_test::Peer;

const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

constexpr char password[] = "Pw-a32x";

std::vector<std::string> with(std::vector<std::string> args, bool async,
                              std::vector<std::string> more = {})
{
    if (async)
        args.push_back("--async");
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string tcp_address(Peer &server)
{
    return "127.0.0.1|" + server.line("port ") + "|soctcp";
}

// What one connect shows on both sides: the client's whole output and the server's line.
struct Seen {
    std::string client;
    std::string server;
    int status;
};

Seen connect_once(const std::vector<std::string> &serve_args, bool pipe, bool async,
                  std::vector<std::string> client_options, const char *server_prefix)
{
    std::string address = serve_args[1];
    Peer server(with(serve_args, async));
    if (!pipe)
        address = tcp_address(server);
    server.line("ready");
    Peer client(with({"connect", address, "ann"}, async, client_options));
    const int status = client.finish().status;
    Seen seen{client.out(), server.line(server_prefix), status};
    EXPECT_EQ(seen.client.find(password), std::string::npos) << seen.client;
    EXPECT_EQ(server.out().find(password), std::string::npos) << server.out();
    return seen;
}

struct Form {
    const char *name;
    bool pipe;
    std::vector<std::string> serve_options;
    std::vector<std::string> client_options;
    const char *server_prefix; // "accepted " or "refused "
};

TEST(AsyncPeers, AsynchronousModeGivesTheSynchronousResults)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    const std::string pipe = std::string(nt_computer_name()) + "|" +
                             asf_test::unique_name("async") + "|ipcnmp";
    const Form forms[] = {
        {"tcp line", false, {}, {}, "accepted "},
        {"tcp binary", false, {}, {"--binary"}, "accepted "},
        {"pipe line", true, {}, {}, "accepted "},
        {"pipe binary", true, {}, {"--binary"}, "accepted "},
        {"refused at the check", false, {"--auth", "1"}, {}, "refused "},
        {"refused at respond", false, {"--auth", "0x1000000", "--skip-login"}, {}, "refused "},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        std::vector<std::string> serve_args = {"serve", form.pipe ? pipe : "127.0.0.1|0|soctcp"};
        serve_args.insert(serve_args.end(), form.serve_options.begin(), form.serve_options.end());
        const Seen sync = connect_once(serve_args, form.pipe, false, form.client_options,
                                       form.server_prefix);
        const Seen async = connect_once(serve_args, form.pipe, true, form.client_options,
                                        form.server_prefix);
        EXPECT_EQ(async.client, sync.client);
        EXPECT_EQ(async.server, sync.server);
        EXPECT_EQ(async.status, sync.status);
        const bool accepted = std::string(form.server_prefix) == "accepted ";
        EXPECT_EQ(sync.client.find("connected level 61\necho hello\n") != std::string::npos,
                  accepted)
            << sync.client;
        EXPECT_EQ(sync.status, accepted ? 0 : 1);
    }
}

// A loopback port on which nothing listens.
std::string dead_port()
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), length), 0);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&address), &length), 0);
    closesocket(s);
    return std::to_string(ntohs(address.sin_port));
}

TEST(AsyncPeers, GroupMovesOnFromAMemberThatDoesNotListen)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        Peer server(with({"serve", "127.0.0.1|0|soctcp"}, async));
        const std::string port = server.line("port ");
        server.line("ready");
        test::SqlHostsSeed seed;
        seed.entry("a32dead", "127.0.0.1", dead_port(), "mwsoctcp");
        seed.entry("a32live", "127.0.0.1", port, "mwsoctcp");
        seed.group("a32grp", {"a32dead", "a32live"});
        seed.group("a32none", {"a32dead"});
        const auto client_args = [&](const char *group) {
            return with({"connect", std::string("peerdb@") + group, "ann"}, async,
                        {"--timeout", "2000", "--group", group, "--count-memory"});
        };
        // Alone, the first member fails; the failed attempts leave nothing behind.
        Peer alone(client_args("a32none"));
        EXPECT_EQ(alone.line("error "), "-908 61"); // refused, and the socket error says so
        EXPECT_EQ(alone.line("outstanding "), "0");
        EXPECT_EQ(alone.finish().status, 1);

        Peer client(client_args("a32grp"));
        EXPECT_EQ(client.line("connected level "), "61");
        EXPECT_EQ(client.line("echo "), "hello");
        EXPECT_EQ(client.line("outstanding "), "0");
        EXPECT_EQ(client.finish().status, 0) << client.out();
        EXPECT_EQ(server.line("accepted ").rfind("ann@", 0), 0u);
    }
}

TEST(AsyncPeers, TerminateClosesEveryAssociationAndFreesTheLibrary)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        Peer server(with({"serve", "127.0.0.1|0|soctcp", "--connections", "2", "--hold",
                          "--count-memory"},
                         async));
        const std::string address = tcp_address(server);
        server.line("ready");
        Peer first({"connect", address, "ann", "--wait-end"});
        EXPECT_EQ(first.line("echo "), "hello");
        Peer second({"connect", address, "bob", "--wait-end"});
        EXPECT_EQ(second.line("echo "), "hello");
        // Both are still open until the server's terminate ends them.
        for (Peer *client : {&first, &second}) {
            EXPECT_NE(client->line("ended "), "");
            EXPECT_EQ(client->finish().status, 0) << client->out();
        }
        server.line("terminated");
        EXPECT_EQ(server.line("outstanding "), "0");
        EXPECT_EQ(server.finish().status, 0) << server.out();
    }
}

// A first message that is no connection request: the accept fails and aborts the association.
void send_garbage(const std::string &port)
{
    Peer raw({"connect-tcp", port, "send:00ff00ff6e6f742061207265717565737421", "sink"});
    raw.line("sank ");
    raw.finish();
}

TEST(AsyncPeers, NoLeakAcrossAcceptedAndRefusedAssociations)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        // 14 accepted and 6 that the accept refuses.
        {
            Peer server(with({"serve", "127.0.0.1|0|soctcp", "--connections", "20",
                              "--count-memory"},
                             async));
            const std::string port = server.line("port ");
            server.line("ready");
            Peer clients(with({"connect", "127.0.0.1|" + port + "|soctcp", "ann"}, async,
                              {"--sessions", "14", "--count-memory"}));
            EXPECT_EQ(clients.finish().status, 0) << clients.out();
            EXPECT_EQ(clients.line("outstanding "), "0");
            for (int i = 0; i < 6; ++i)
                send_garbage(port);
            server.line("terminated");
            EXPECT_EQ(server.line("outstanding "), "0") << server.out();
            EXPECT_EQ(server.finish().status, 0);
            const std::string out = server.out();
            size_t accepted = 0, refused = 0;
            for (size_t at = 0; (at = out.find("accepted ann@", at)) != out.npos; ++at)
                ++accepted;
            for (size_t at = 0; (at = out.find("refused ", at)) != out.npos; ++at)
                ++refused;
            EXPECT_EQ(accepted, 14u) << out;
            EXPECT_EQ(refused, 6u) << out;
        }
        // Refused at respond: the server answers 7 and aborts the association.
        {
            Peer server(with({"serve", "127.0.0.1|0|soctcp", "--auth", "0x1000000",
                              "--skip-login", "--connections", "4", "--count-memory"},
                             async));
            const std::string address = tcp_address(server);
            server.line("ready");
            Peer clients(with({"connect", address, "ann"}, async,
                              {"--sessions", "4", "--count-memory"}));
            EXPECT_EQ(clients.finish().status, 1) << clients.out();
            EXPECT_EQ(clients.line("outstanding "), "0");
            server.line("terminated");
            EXPECT_EQ(server.line("outstanding "), "0") << server.out();
        }
    }
}

} // namespace

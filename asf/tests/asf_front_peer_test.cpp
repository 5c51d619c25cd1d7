// The service requests end to end: asfpeer serve and asfpeer connect over loopback TCP and a
// named pipe, the text line and the binary body, and the refusals of the user check. No password
// may reach either program's output.
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_host.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{

using asf_test::Peer;

const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

constexpr char password[] = "Pw-7f3q";

std::string listen_address(bool pipe)
{
    return pipe ? std::string(nt_computer_name()) + "|" + asf_test::unique_name("front") + "|ipcnmp"
                : "127.0.0.1|0|soctcp";
}

std::string connect_address(bool pipe, const std::string &listening, Peer &server)
{
    return pipe ? listening : "127.0.0.1|" + server.line("port ") + "|soctcp";
}

void expect_no_password(Peer &peer)
{
    EXPECT_EQ(peer.out().find(password), std::string::npos) << peer.out();
}

struct FrontRun {
    const char *name;
    bool pipe;
    bool binary;
};

TEST(FrontPeers, ConnectAcceptAndEchoOverEveryForm)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    const FrontRun runs[] = {
        {"tcp line", false, false},
        {"tcp binary", false, true},
        {"pipe line", true, false},
        {"pipe binary", true, true},
    };
    for (const FrontRun &run : runs) {
        SCOPED_TRACE(run.name);
        const std::string listening = listen_address(run.pipe);
        Peer server({"serve", listening});
        const std::string address = connect_address(run.pipe, listening, server);
        server.line("ready");
        std::vector<std::string> args = {"connect", address, "ann"};
        if (run.binary)
            args.push_back("--binary");
        Peer client(args);
        EXPECT_EQ(client.line("connected level "), "61");
        EXPECT_EQ(client.line("echo "), "hello");
        EXPECT_EQ(client.finish().status, 0) << client.out();
        const std::string accepted = server.line("accepted ");
        // The host is the one the transport saw.
        EXPECT_EQ(accepted.rfind("ann@", 0), 0u) << accepted;
        EXPECT_EQ(accepted.find("ann@ "), std::string::npos) << accepted;
        // A pipe reports no host of the peer: the peer's own claim is not taken instead.
        EXPECT_EQ(accepted.find("<UNKNOWN-HOST>") != std::string::npos, run.pipe) << accepted;
        EXPECT_NE(accepted.find(" level 61"), std::string::npos) << accepted;
        expect_no_password(server);
        expect_no_password(client);
    }
}

// The rest of every line of the output that starts with the prefix.
std::vector<std::string> lines_after(const std::string &out, const std::string &prefix)
{
    std::vector<std::string> found;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == out.npos)
            end = out.size();
        if (out.compare(at, prefix.size(), prefix) == 0)
            found.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
        at = end + 1;
    }
    return found;
}

struct ShareRun {
    const char *name;
    bool pipe;
    const char *options; // of the client's address
    const char *connections;
    std::vector<std::string> sessions; // as the server numbers them
};

// Clients of one server entry with the multiplex option share one transport connection; closing
// the one that opened it leaves the others working, and terminate closes the rest. Every client
// sends twice on its association.
TEST(FrontPeers, ClientsOfOneEntrySharePerTheMultiplexOption)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    const ShareRun runs[] = {
        {"tcp, multiplexed", false, "|m=1", "1", {"0", "1", "2"}},
        {"pipe, multiplexed", true, "|m=1", "1", {"0", "1", "2"}},
        {"tcp, no option", false, "", "3", {"0", "0", "0"}},
    };
    for (const ShareRun &run : runs) {
        SCOPED_TRACE(run.name);
        const std::string listening = listen_address(run.pipe);
        Peer server({"serve", listening, "--ridira"});
        const std::string address = connect_address(run.pipe, listening, server) + run.options;
        server.line("ready");
        Peer client({"connect", address, "ann", "--sessions", "3"});
        EXPECT_EQ(client.line("connections "), run.connections);
        client.line("terminated");
        EXPECT_EQ(client.finish().status, 0) << client.out();
        const std::string out = client.out();
        EXPECT_EQ(lines_after(out, "connected level "), std::vector<std::string>(3, "61"));
        EXPECT_EQ(lines_after(out, "echo "),
                  (std::vector<std::string>{"hello", "hello", "hello", "again", "again"}))
            << out;
        EXPECT_EQ(lines_after(server.out(), "session "), run.sessions) << server.out();
        EXPECT_EQ(lines_after(server.out(), "accepted ").size(), 3u) << server.out();
        expect_no_password(server);
        expect_no_password(client);
    }
}

struct LoginRun {
    const char *name;
    std::vector<std::string> serve_options;
    const char *client_password; // null: none
    const char *server_line;     // after "refused "
    const char *client_line;     // after "refused " or "error "
};

TEST(FrontPeers, RefusedLogins)
{
    test::TempDir directory;
    const std::string accounts = directory / "accounts.txt";
    test::write_file(accounts, std::string("ann:") + password + "\n");
    const LoginRun runs[] = {
        {"wrong password", {"--auth", "1", "--accounts", accounts}, "wrong", "8 -951", "7 -951"},
        {"no password from an untrusted host", {"--auth", "1"}, nullptr, nullptr, "-952 0"},
        {"server skips the login", {"--auth", "0x1000000", "--skip-login"}, password,
         "8 -25564", "7 0"}, // the server's own reply record names no code
    };
    for (const LoginRun &run : runs) {
        SCOPED_TRACE(run.name);
        test::ScopedEnv env("ASFPEER_PASSWORD", run.client_password);
        std::vector<std::string> serve_args = {"serve", listen_address(false)};
        serve_args.insert(serve_args.end(), run.serve_options.begin(), run.serve_options.end());
        Peer server(serve_args);
        const std::string address = connect_address(false, "", server);
        server.line("ready");
        Peer client({"connect", address, "ann"});
        const std::string prefix = run.server_line ? "refused " : "error ";
        EXPECT_EQ(client.line(prefix), run.client_line);
        EXPECT_EQ(client.finish().status, 1);
        if (run.server_line) {
            EXPECT_EQ(server.line("refused "), run.server_line);
        }
        expect_no_password(server);
        expect_no_password(client);
    }
}

} // namespace

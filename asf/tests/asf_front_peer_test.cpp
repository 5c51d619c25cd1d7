// The service requests end to end: asfpeer serve and asfpeer connect over loopback TCP and a
// named pipe, the text line and the binary body, and the refusals of the user check. No password
// may reach either program's output.
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_host.h"
#include "oslib/nt_security.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/server_registry.h"

#include <windows.h>

#include <optional>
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
    const char *service;
    const char *options; // of the client's address
    const char *connections;
    std::vector<std::string> sessions; // as the server numbers them
    bool async = false; // the clients connect through the asynchronous loop
};

// Clients of one server entry with the multiplex option share one transport connection; closing
// the one that opened it leaves the others working, and terminate closes the rest. Every client
// sends twice on its association.
TEST(FrontPeers, ClientsOfOneEntrySharePerTheMultiplexOption)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", password);
    const ShareRun runs[] = {
        {"tcp, multiplexed", false, "brontak", "|m=1", "1", {"0", "1", "2"}},
        {"pipe, multiplexed", true, "brontak", "|m=1", "1", {"0", "1", "2"}},
        {"tcp, no option", false, "brontak", "", "3", {"0", "0", "0"}},
        {"tcp, another service", false, "dezozov", "|m=1", "3", {"0", "0", "0"}},
        {"tcp, multiplexed, async", false, "brontak", "|m=1", "1", {"0", "1", "2"}, true},
    };
    for (const ShareRun &run : runs) {
        SCOPED_TRACE(run.name);
        const std::string listening = listen_address(run.pipe);
        Peer server({"serve", listening, "--ridira"});
        const std::string address = connect_address(run.pipe, listening, server) + run.options;
        server.line("ready");
        std::vector<std::string> arguments{"connect", address, "ann", "--service", run.service,
                                           "--together", "3"};
        if (run.async)
            arguments.push_back("--async");
        Peer client(arguments);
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

// What the server and the client print for one login case: the rest of the line after the
// word, and the text line that follows the server's refusal (null: not checked).
struct LoginRun {
    const char *name;
    std::vector<std::string> serve_options;
    std::string user;
    std::vector<std::string> connect_options;
    const char *client_password; // null: none
    std::string server_word;     // "accepted " or "refused "
    std::string server_rest;
    const char *server_text;
    std::string client_word; // "connected ", "refused " or "error "
    std::string client_rest;
};

// Every case runs against a server of its own with the security start-up of a seeded server, so
// a logon registers its user as on a real server.
TEST(FrontPeers, Logins)
{
    test::ServerRegistry registry("asf_front_login");
    const std::string system_user = nt_system_account_name();
    ASSERT_FALSE(system_user.empty());
    constexpr char wrong[] = "Wr0ng-9kd";
    constexpr char system_password[] = "Sys-4vb1";
    std::string long_user(300, 'u');
    long_user.replace(10, 4, "%s%n");

    test::TempDir directory;
    const std::string accounts = directory / "accounts.txt";
    test::write_file(accounts,
                     std::string("ann:") + password + "\ndelvanta:" + system_password + "\n");
    // The transport names a loopback peer "localhost", which only hosts.equiv can trust.
    const std::string windows = directory / "windows";
    test::write_file(directory / "windows/system32/drivers/etc/hosts.equiv",
                     "# trusted\nlocalhost ann\n-localhost\n");
    const std::vector<std::string> mode1 = {"--auth", "1", "--accounts", accounts,
                                            "--windows-dir", windows};
    const std::vector<std::string> at_login = {"--auth", "0x1000000", "--accounts", accounts,
                                               "--windows-dir", windows};
    const std::vector<std::string> no_password = {"--service", "dezozov"};
    const LoginRun runs[] = {
        {"mode 0", {"--auth", "0"}, "ann", {}, wrong, "accepted ", "ann@localhost level 61",
         nullptr, "connected ", "level 61"},
        {"right password", mode1, "ann", {}, password, "accepted ", "ann@localhost level 61",
         nullptr, "connected ", "level 61"},
        {"right password, binary body", mode1, "ann", {"--binary"}, password, "accepted ",
         "ann@localhost level 61", nullptr, "connected ", "level 61"},
        {"wrong password", mode1, "ann", {}, wrong, "refused ", "8 -951", "ann", "refused ",
         "7 -951"},
        {"no password from a trusted host", mode1, "ann", no_password, nullptr, "accepted ",
         "ann@localhost level 61", nullptr, "connected ", "level 61"},
        {"no password from an untrusted host", mode1, "bob", no_password, nullptr, "refused ",
         "8 -956", "(bob@localhost)", "refused ", "7 -956"},
        {"no password for brontak", mode1, "ann", {}, nullptr, "", "", nullptr, "error ",
         "-952 0"},
        {"system account", mode1, system_user, {}, system_password, "accepted ",
         "delvanta@localhost level 61", nullptr, "connected ", "level 61"},
        {"at login, right password", at_login, "ann", {}, password, "accepted ",
         "ann@localhost level 61", nullptr, "connected ", "level 61"},
        {"at login, wrong password", at_login, "ann", {}, wrong, "refused ", "8 -951", "ann",
         "refused ", "7 -951"},
        {"at login, a level-60 peer", at_login, "ann", {"--level", "60"}, password, "refused ",
         "8 -25564", nullptr, "refused ", "7 0"},
        {"server skips the login", {"--auth", "0x1000000", "--skip-login"}, "ann", {}, password,
         "refused ", "8 -25564", nullptr, "refused ", "7 0"}, // the reply record names no code
        // A name is an argument of the texts, never their format, and is cut to their size.
        {"long user, wrong password", mode1, long_user, {}, wrong, "refused ", "8 -951",
         nullptr, "refused ", "7 -951"},
        {"long user, untrusted", mode1, long_user, no_password, nullptr, "refused ", "8 -956",
         nullptr, "refused ", "7 -956"},
    };
    for (const LoginRun &run : runs) {
        SCOPED_TRACE(run.name);
        test::ScopedEnv env("ASFPEER_PASSWORD", run.client_password);
        const std::string server_dump = directory / "server.dump";
        const std::string client_dump = directory / "client.dump";
        std::vector<std::string> serve_args = {"serve", listen_address(false)};
        serve_args.insert(serve_args.end(), run.serve_options.begin(), run.serve_options.end());
        std::optional<test::ScopedEnv> dump;
        dump.emplace("REZEVIRUVIRAZI", "A:" + server_dump);
        Peer server(serve_args);
        const std::string address = connect_address(false, "", server);
        server.line("ready");
        std::vector<std::string> connect_args = {"connect", address, run.user};
        connect_args.insert(connect_args.end(), run.connect_options.begin(),
                            run.connect_options.end());
        dump.emplace("REZEVIRUVIRAZI", "A:" + client_dump);
        Peer client(connect_args);
        dump.reset();
        EXPECT_EQ(client.line(run.client_word), run.client_rest);
        const bool connected = run.client_word == "connected ";
        if (connected) {
            EXPECT_EQ(client.line("echo "), "hello");
        }
        const test::RunResult ended = client.finish();
        EXPECT_EQ(ended.status, connected ? 0 : 1);
        if (!run.server_word.empty()) {
            EXPECT_EQ(server.line(run.server_word), run.server_rest);
        }
        if (run.server_text || run.user == long_user) {
            const std::string text = server.line("text ");
            if (run.server_text) {
                EXPECT_EQ(text, run.server_text);
            }
            if (run.user == long_user) {
                const size_t size = sizeof(asf_call_context{}.text) - 1;
                EXPECT_EQ(text, (run.server_rest == "8 -951" ? long_user : "(" + long_user)
                                    .substr(0, size));
            }
        }
        const std::string dumps[] = {test::read_file(server_dump), test::read_file(client_dump)};
        for (const std::string &written : dumps)
            EXPECT_NE(written.find("ASF Debug Dump"), std::string::npos);
        for (const std::string &output :
             {server.out(), server.err(), ended.out, ended.err, dumps[0], dumps[1]}) {
            for (const char *secret : {password, wrong, system_password}) {
                EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in:\n"
                                                                  << output;
            }
        }
    }
}

} // namespace

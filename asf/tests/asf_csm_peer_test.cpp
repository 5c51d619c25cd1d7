// Support modules end to end: asfpeer serve with the module login and asfpeer connect, both with
// a concsm.cfg of the test's own that defines csmtest, over loopback TCP through a relay that
// keeps every byte it passes. The data must arrive intact and never cross the wire in clear; a
// wrong token, an old peer and modules that cannot be loaded are refused with clear errors.
#include "asf/tests/asf_fixture.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <winsock2.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using asf_test::Peer;

const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

constexpr char password[] = "Pw-9c2k";

// One connection passed through to the server's port; what went each way is kept.
class Relay
{
public:
    explicit Relay(int server_port) : server_port_(server_port)
    {
        listening_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (bind(listening_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listening_, 1) != 0 ||
            getsockname(listening_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ADD_FAILURE() << "relay: " << WSAGetLastError();
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Relay()
    {
        closesocket(listening_); // ends a wait for a client that never came
        if (thread_.joinable())
            thread_.join();
    }

    int port() const { return port_; }
    std::string up() const
    {
        std::lock_guard guard(lock_);
        return up_;
    }
    std::string down() const
    {
        std::lock_guard guard(lock_);
        return down_;
    }

private:
    void run()
    {
        SOCKET client = accept(listening_, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return;
        SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(u_short(server_port_));
        if (connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            for (bool open = true; open;) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(client, &readable);
                FD_SET(server, &readable);
                timeval wait{30, 0};
                if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                    break;
                open = (!FD_ISSET(client, &readable) || pass(client, server, up_)) &&
                       (!FD_ISSET(server, &readable) || pass(server, client, down_));
            }
        }
        closesocket(server);
        closesocket(client);
    }
    bool pass(SOCKET from, SOCKET to, std::string &kept)
    {
        char bytes[4096];
        const int n = recv(from, bytes, sizeof bytes, 0);
        if (n <= 0)
            return false;
        {
            std::lock_guard guard(lock_);
            kept.append(bytes, size_t(n));
        }
        for (int sent = 0; sent < n;) {
            const int part = send(to, bytes + sent, n - sent, 0);
            if (part <= 0)
                return false;
            sent += part;
        }
        return true;
    }

    int server_port_;
    SOCKET listening_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::string up_, down_;
};

// Forward slashes: a backslash in a concsm.cfg string escapes the next character.
std::string module_path(const char *name)
{
    std::string path = test::built_file(name);
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

class CsmPeers : public testing::Test
{
protected:
    CsmPeers()
        : config_(directory_ / "concsm.cfg"),
          written_(write_config(config_)),
          config_env_("DELVANTACONCSMCFG", config_),
          password_env_("ASFPEER_PASSWORD", password)
    {
    }

    bool write_config(const std::string &path)
    {
        // No logon without a password: the user check then rests on hosts.equiv, which trusts
        // ann from the loopback peer that the transport names "localhost".
        test::write_file(accounts_, std::string("ann:") + password + "\n");
        test::write_file(directory_ / "windows/system32/drivers/etc/hosts.equiv", "localhost ann\n");
        test::write_file(path, "# the test's modules\n"
                               "csmtest(\"" + module_path("csmtest.dll") + "\", \"\", \"token=abc\")\n"
                               "badpath(\"/nonexistent/none.dll\")\n"
                               "noinit(\"" + module_path("csmnoinit.dll") + "\")\n"
                               "v2(\"" + module_path("csmtest.dll") + "\", \"version2\")\n");
        return true;
    }

    // A server that logs users in through csmtest and trusts "ann" once the module has checked her.
    std::unique_ptr<Peer> serve()
    {
        auto server = std::make_unique<Peer>(std::vector<std::string>{
            "serve", "127.0.0.1|0|soctcp|csm=(csmtest)", "--auth", "16", "--accounts", accounts_,
            "--windows-dir", directory_ / "windows"});
        port_ = std::stoi(server->line("port "));
        server->line("ready");
        return server;
    }
    std::string address(int port, const std::string &module) const
    {
        return "127.0.0.1|" + std::to_string(port) + "|soctcp|csm=(" + module + ")";
    }

    test::TempDir directory_;
    std::string accounts_ = directory_ / "accounts.txt";
    std::string config_;
    bool written_;
    test::ScopedEnv config_env_;
    test::ScopedEnv password_env_;
    int port_ = 0;
};

// asfpeer connect as ann, through the asynchronous loop when asked.
std::vector<std::string> connect_as_ann(const std::string &address, bool async,
                                        std::vector<std::string> more = {})
{
    std::vector<std::string> arguments{"connect", address, "ann"};
    if (async)
        arguments.push_back("--async");
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

void expect_nothing_in_clear(const std::string &bytes, const char *what)
{
    EXPECT_FALSE(bytes.empty()) << what;
    for (const char *text : {"hello", "HELLO", "WELCOME", password, "token"})
        EXPECT_EQ(bytes.find(text), std::string::npos) << what << " holds " << text;
}

// The synchronous connect loop and the asynchronous one through its completion callback.
TEST_F(CsmPeers, TheModuleLoginPassesTheDataScrambledAndIntact)
{
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        auto server = serve();
        Relay relay(port_);
        Peer client(connect_as_ann(address(relay.port(), "csmtest"), async));
        EXPECT_EQ(client.line("connected level "), "61");
        EXPECT_EQ(client.line("echo "), "hello");
        EXPECT_EQ(client.finish().status, 0) << client.out();
        EXPECT_EQ(server->line("accepted ").rfind("ann@", 0), 0u) << server->out();
        // The request goes before the module is up: it names the user but carries no password.
        EXPECT_NE(relay.up().find("ann"), std::string::npos);
        expect_nothing_in_clear(relay.up(), "client to server");
        expect_nothing_in_clear(relay.down(), "server to client");
    }
}

TEST_F(CsmPeers, AWrongTokenAndAnOldPeerAreRefused)
{
    auto server = serve();
    // The module leaves the user unchecked; the refusal travels through it after the login.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        Peer wrong(connect_as_ann(address(port_, "csmtest,\"token=wrong\""), async));
        EXPECT_EQ(wrong.line("refused "), "7 -25590");
        EXPECT_EQ(wrong.finish().status, 1);
        EXPECT_EQ(server->line("refused "), "8 -25590");
        EXPECT_EQ(server->line("state "), "100");
    }

    auto old_server = serve();
    Peer old({"connect", address(port_, "csmtest"), "ann", "--level", "60"});
    EXPECT_EQ(old.finish().status, 1) << old.out();
    EXPECT_EQ(old_server->line("refused "), "8 -25564");
    EXPECT_EQ(old_server->line("state "), "100");
}

// A server that does not ask for the module handshake answers at once, with its address record:
// the client fails the connect before its module would wait for a greeting that never comes.
TEST_F(CsmPeers, AServerWithoutTheModuleHandshakeFailsTheConnectAtOnce)
{
    Peer server({"serve", "127.0.0.1|0|soctcp"});
    const std::string port = server.line("port ");
    server.line("ready");
    Peer client({"connect", address(std::stoi(port), "csmtest"), "ann"});
    EXPECT_EQ(client.line("error "), "-25590 0");
    EXPECT_EQ(client.finish().status, 1);
}

struct BadModule {
    const char *module;
    const char *first;  // the connect's error
    const char *second; // the same process connecting again
    bool async = false;
};

TEST_F(CsmPeers, ModulesThatCannotBeLoadedFailTheConnectAndEverythingGoesOn)
{
    auto server = serve();
    const BadModule runs[] = {
        {"badpath", "8 -14503", "8 -14503"},
        {"noinit", "8 -14511", "8 -14503"},
        {"v2", "8 -14504", "8 -14503"}, // load state 2: not tried again
        {"noinit", "8 -14511", "8 -14503", true},
    };
    for (const BadModule &run : runs) {
        SCOPED_TRACE(std::string(run.module) + (run.async ? " async" : ""));
        Peer client(connect_as_ann(address(port_, run.module), run.async, {"--twice"}));
        EXPECT_EQ(client.line("error "), run.first);
        EXPECT_EQ(client.line("again error "), run.second);
        EXPECT_EQ(client.finish().status, 1);
    }
    // The server has refused each of them and still logs the next client in.
    Peer good({"connect", address(port_, "csmtest"), "ann"});
    EXPECT_EQ(good.line("echo "), "hello");
    EXPECT_EQ(good.finish().status, 0) << good.out();
}

} // namespace

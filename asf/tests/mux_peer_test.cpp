// The multiplexer end to end: two peer programs over loopback TCP and a named pipe, sessions on
// threads sharing one connection; and this process against an old peer that writes and reads the
// unframed forms on a real socket.
#include "asf/mux.h"
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_host.h"

#include <winsock2.h>

namespace
{

using asf_test::Peer;

// Runs the multiplexer over real transports against peer programs, which are steered by their
// arguments and answer in lines of output. The first test starts a serving and a connecting peer
// and compares the count of sessions and connections the latter prints. In the second, this
// process is first the client and then the listener, facing a peer that exchanges raw bytes given
// in hex. Registering the socket environment in a namespace-scope initialiser gets it set up
// before the first test runs.
const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

struct MuxRun {
    const char *name;
    bool pipe;
    bool ridira;
    const char *sessions;
    const char *expected;
};

TEST(MuxPeers, SessionsShareOneConnectionOrFallBackToTheirOwn)
{
    // With a listener for shared sessions, eight sessions are expected on one connection; without
    // it, four sessions need four.
    const MuxRun runs[] = {
        {"tcp", false, true, "8", "8 connections 1 ok"},
        {"pipe", true, true, "8", "8 connections 1 ok"},
        {"no shared-session listener", false, false, "4", "4 connections 4 ok"},
    };
    for (const MuxRun &run : runs) {
        SCOPED_TRACE(run.name);
        // A pipe's name is chosen here and given to both peers, while TCP listens on port 0 and
        // the client gets the port the server prints.
        const std::string pipe_address =
            std::string(nt_computer_name()) + "|" + asf_test::unique_name("mux") + "|ipcnmp";
        std::vector<std::string> serve_args = {"mux-serve",
                                               run.pipe ? pipe_address : "127.0.0.1|0|soctcp"};
        if (!run.ridira)
            serve_args.push_back("--no-ridira");
        Peer server(serve_args);
        const std::string address =
            run.pipe ? pipe_address : "127.0.0.1|" + server.line("port ") + "|soctcp";
        // The client starts after this line, when the server can already take connections.
        server.line("ready");
        Peer client({"mux-connect", address, run.sessions, "20", "3000"});
        EXPECT_EQ(client.line("sessions ", 60000), run.expected) << client.out();
        EXPECT_EQ(client.finish().status, 0) << client.out();
    }
}

// The library's global block for this process, as the library's start makes it.
struct Global {
    Global()
    {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        asf_lock_create(&asf_global->lock, "asf_global");
    }
    // The lock goes first, since its handle is kept in the block freed next.
    ~Global()
    {
        asf_lock_destroy(asf_global->lock);
        asf_free(0, asf_global);
        asf_global = nullptr;
    }
};

TEST(MuxPeers, AnOldPeerGetsAndGivesTheOldPrefixes)
{
    // Declared outside both blocks, so the associations inside them are destroyed while the global
    // block still exists.
    Global global;
    {
        // Connecting to a peer below level 60: no header out, a four-byte prefix back.
        Peer server({"listen-tcp", "recv:7", "send:000f000f6f6b", "sink"});
        const std::string address = "127.0.0.1|" + server.line("port ") + "|soctcp";
        asf_test::Association client;
        const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, address.c_str()}, 0, 0}, 0};
        uint8_t text[] = "request";
        const asf_buffer body{text, 7, 0, 0, 0, 0, text, 7, 0};
        asf_buffer *reply = nullptr;
        ASSERT_EQ(sl_mux_connect(&client.context, 1, &request, 50, &body, &reply, nullptr), 0)
            << client.context.code;
        EXPECT_EQ(server.line("received "), asf_test::hex("request"));
        // The peer sent 00 0f 00 0f and then 6f 6b; the four prefix bytes are gone and "ok" is
        // left.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(reply->base), reply->length), "ok");
        sl_mux_buffer_free(reply);
        EXPECT_EQ(sl_mux_close(&client.context, 0, nullptr), 0);
        EXPECT_EQ(client.association->driver_state, nullptr);
    }
    {
        // Accepting an old client (level 50 in its request): the response carries the prefix.
        asf_test::Association listener(ASF_KIND_LISTENER);
        const asf_transport_request request{{ASF_ADDRESS_TEXT, "127.0.0.1|0|soctcp"}, 0, 0};
        const sl_mux_listen_params params{0x10, 60};
        ASSERT_EQ(sl_mux_listen(&listener.context, &request, &params), 0);
        // Port 0 let the system choose; the port it chose is stored in network byte order.
        const std::string port = std::to_string(ntohs(listener.connection()->address.tcp.port));
        // The bytes sent are length 9, type 1, level 0x32 (50), two zero bytes and "abc". The six
        // to receive are the four-byte prefix and "ok".
        Peer client({"connect-tcp", port, "send:000901320000616263", "recv:6", "sink"});
        asf_test::Association accepted(ASF_KIND_SERVER);
        asf_buffer *got = nullptr;
        asf_peer_info *peer = nullptr;
        ASSERT_EQ(sl_mux_accept(&listener.context, accepted.association, &got, &peer), 0)
            << listener.context.code;
        // The peer record belongs to the caller after the accept, and is freed from the inside
        // out: text, host, record.
        if (peer) {
            if (peer->host) {
                asf_free(1, peer->host->text);
                asf_free(1, peer->host);
            }
            asf_free(1, peer);
        }
        EXPECT_EQ(std::string(reinterpret_cast<char *>(got->base), got->length), "abc");
        sl_mux_buffer_free(got);
        uint8_t text[] = "ok";
        const asf_buffer response{text, 2, 0, 0, 0, 0, text, 2, 0};
        ASSERT_EQ(sl_mux_send_request(&accepted.context, 1, 0, &response), 0);
        EXPECT_EQ(client.line("received "), "000f000f6f6b");
        EXPECT_EQ(sl_mux_close(&accepted.context, 0, nullptr), 0);
        EXPECT_EQ(sl_mux_close(&listener.context, 10, nullptr), 0);
    }
}

} // namespace

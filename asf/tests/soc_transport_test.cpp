// The TCP transport end to end over loopback, with the peer program as the other end.
#include "asf/sock.h"
#include "asf/tests/asf_fixture.h"
#include "testsupport/asf_memory_count.h"

#include <winsock2.h>

#include <chrono>

namespace
{

using asf_test::Association;
using asf_test::Peer;

const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

unsigned elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - since)
                        .count());
}

net_socket socket_of(const Association &association)
{
    return static_cast<soc_private *>(association.connection()->priv)->socket;
}

unsigned port_of(const Association &listener)
{
    return ntohs(listener.connection()->address.tcp.port);
}

// A port that nothing listens on: bound once, then released.
unsigned free_port()
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

TEST(SocketTransport, ConnectsAndExchangesByteExact)
{
    const std::string large = asf_test::pattern(10000); // more than a buffer holds
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        test::AsfMemoryCount memory;
        Peer peer({"listen-tcp", "echo:1", "echo:4096", "echo:10000", "sendn:3000", "sink"});
        const std::string port = peer.line("port ");
        {
            Association client;
            ASSERT_EQ(client.connect(std::string(host) + "|" + port + "|soctcp"), 0)
                << client.context.code << " " << client.context.second_code;
            EXPECT_EQ(client.state()->state, ASF_DS_CONNECTED);
            EXPECT_EQ(client.state()->flags, ASF_DRV_CONNECTING);
            EXPECT_EQ(client.connection()->flags & NET_CONNECTING, NET_CONNECTING);
            EXPECT_EQ(client.connection()->buffer_size, 4096);
            EXPECT_EQ(ntohl(client.connection()->other_address.tcp.address), INADDR_ANY);
            EXPECT_NE(client.connection()->other_address.tcp.port, 0);

            std::string got;
            for (const std::string &message : {std::string("x"), asf_test::pattern(4096), large}) {
                ASSERT_EQ(client.send(message), 0);
                ASSERT_EQ(client.receive(message.size(), &got), 0) << client.context.code;
                EXPECT_EQ(got, message);
            }
            ASSERT_EQ(client.receive(3000, &got), 0);
            EXPECT_EQ(got, asf_test::pattern(3000));
            client.send("tail");
        }
        EXPECT_EQ(peer.line("sank "), "4");
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

TEST(SocketTransport, ListenerAcceptsAndDescribesThePeer)
{
    test::AsfMemoryCount memory;
    {
        Association listener(ASF_KIND_LISTENER);
        ASSERT_EQ(listener.listen("*|0|soctcp"), 0) << listener.context.code;
        EXPECT_EQ(listener.state()->state, ASF_DS_LISTENING);
        EXPECT_EQ(listener.state()->flags, ASF_DRV_LISTENING);
        const unsigned port = port_of(listener);
        ASSERT_NE(port, 0u);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            Peer peer({"connect-tcp", std::to_string(port), "send:68656c6c6f", "recv:2"});
            const std::string peer_port = peer.line("local-port ");
            {
                Association accepted(ASF_KIND_SERVER);
                std::string text;
                int32_t kind = 0;
                ASSERT_EQ(listener.accept(accepted, &text, &kind), 0) << listener.context.code;
                EXPECT_EQ(text, "localhost|" + peer_port + "|soctcp");
                EXPECT_EQ(kind, 8);
                EXPECT_EQ(accepted.state()->state, ASF_DS_CONNECTED);
                EXPECT_EQ(accepted.connection()->flags & (NET_ACCEPTED | NET_LISTENING),
                          NET_ACCEPTED);
                std::string got;
                ASSERT_EQ(accepted.receive(5, &got), 0);
                EXPECT_EQ(got, "hello");
                ASSERT_EQ(accepted.send("ok"), 0);
                EXPECT_EQ(peer.line("received "), "6f6b");
                EXPECT_EQ(peer.finish().status, 0);
            }
            // Closed (mode 1) and listening again (mode 2) on the same port.
            ASSERT_EQ(asf_drv_open(&listener.context, nullptr, 1), 0);
            EXPECT_EQ(listener.connection()->priv, nullptr);
            ASSERT_EQ(asf_drv_open(&listener.context, nullptr, 2), 0) << listener.context.code;
            EXPECT_EQ(port_of(listener), port);
        }
        // Accept on a listener whose socket is gone fails and marks the listener.
        ASSERT_EQ(asf_drv_open(&listener.context, nullptr, 1), 0);
        Association accepted(ASF_KIND_SERVER);
        EXPECT_EQ(listener.accept(accepted), -1);
        EXPECT_EQ(listener.context.code, -25573);
        EXPECT_EQ(listener.state()->state, ASF_DS_FAILED);
        EXPECT_EQ(listener.state()->flags, ASF_DRV_LISTENING | ASF_DRV_FAILED);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(SocketTransport, ListeningPortIsExclusive)
{
    Association listener(ASF_KIND_LISTENER);
    ASSERT_EQ(listener.listen("127.0.0.1|0|soctcp"), 0);
    int exclusive = 0, size = sizeof exclusive;
    ASSERT_EQ(getsockopt(socket_of(listener), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<char *>(&exclusive), &size),
              0);
    EXPECT_NE(exclusive & 0xff, 0);
    Peer peer({"bind", std::to_string(port_of(listener))});
    EXPECT_EQ(peer.line("bind "), "failed 10048");
}

TEST(SocketTransport, KeepAliveOnlyWhenAsked)
{
    for (const int keep_alive : {0, 1}) {
        SCOPED_TRACE(keep_alive);
        Peer peer({"listen-tcp", "sink"});
        Association client;
        ASSERT_EQ(client.connect("127.0.0.1|" + peer.line("port ") + "|soctcp", keep_alive), 0);
        int value = 0, size = sizeof value;
        ASSERT_EQ(getsockopt(socket_of(client), SOL_SOCKET, SO_KEEPALIVE,
                             reinterpret_cast<char *>(&value), &size),
                  0);
        EXPECT_EQ(value != 0, keep_alive != 0);
        EXPECT_EQ(client.connection()->options_set,
                  (keep_alive ? uint32_t(NET_OPT_KEEPALIVE) : 0u) | NET_OPT_LINGER |
                      NET_OPT_NODELAY);
        EXPECT_EQ(static_cast<soc_private *>(client.connection()->priv)->option_flags,
                  keep_alive ? 15u : 13u);
    }
}

TEST(SocketTransport, RefusedPortFailsAtOnceWithItsOwnError)
{
    Association client;
    client.context.timeout_ms = 5000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.connect("127.0.0.1|" + std::to_string(free_port()) + "|soctcp"), -1);
    EXPECT_LT(elapsed_ms(start), 5000u);
    EXPECT_EQ(client.context.code, -908);
    EXPECT_EQ(client.context.second_code, 61);
    EXPECT_EQ(client.state()->state, ASF_DS_FAILED);
    EXPECT_EQ(client.state()->flags, ASF_DRV_CONNECTING | ASF_DRV_FAILED);
}

TEST(SocketTransport, PeerThatClosesGivesASystemFailure)
{
    Peer peer({"listen-tcp", "send:41"});
    Association client;
    ASSERT_EQ(client.connect("127.0.0.1|" + peer.line("port ") + "|soctcp"), 0);
    std::string got;
    ASSERT_EQ(client.receive(1, &got), 0);
    EXPECT_EQ(peer.finish().status, 0);
    EXPECT_EQ(client.receive(1, &got), -1);
    EXPECT_EQ(client.context.code, -25580);
    // The buffer went back into its slot.
    asf_buffer *buffer = nullptr;
    EXPECT_EQ(asf_assoc_take_buffer(client.association, ASF_SLOT_RECV | ASF_SLOT_PEEK, &buffer), 0);
}

TEST(SocketTransport, TimeOutsGiveCodeSix)
{
    Peer peer({"listen-tcp", "wait"});
    Association client;
    ASSERT_EQ(client.connect("127.0.0.1|" + peer.line("port ") + "|soctcp"), 0);
    std::string got;
    struct Case {
        int32_t timeout_ms;
        unsigned at_least, below;
    };
    for (const Case &c : {Case{400, 350, 2000}, Case{0, 0, 200}, Case{1500, 950, 2500}}) {
        SCOPED_TRACE(c.timeout_ms);
        client.context.timeout_ms = c.timeout_ms;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.receive(1, &got), -1);
        const unsigned took = elapsed_ms(start);
        EXPECT_EQ(client.context.code, 6);
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.below);
    }

    // A peer that reads nothing fills the connection only after megabytes under Wine, so the
    // full connection is the socket table's: a select that sees no room until its time-out.
    const sock_api saved = sock_calls;
    sock_calls.select = [](void *, void *, void *, const void *timeout) {
        const auto *limit = static_cast<const timeval *>(timeout);
        Sleep(DWORD(limit->tv_sec * 1000 + limit->tv_usec / 1000));
        return 0;
    };
    for (const Case &c : {Case{400, 350, 2000}, Case{1200, 950, 2500}}) {
        SCOPED_TRACE(c.timeout_ms);
        client.context.timeout_ms = c.timeout_ms;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.send("late"), -1);
        const unsigned took = elapsed_ms(start);
        EXPECT_EQ(client.context.code, 6);
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.below);
    }
    sock_calls = saved;
    // Time-out 0 does not wait: the send goes at once while there is room.
    client.context.timeout_ms = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.send("now"), 0);
    EXPECT_LT(elapsed_ms(start), 200u);
}

// Connect, export the 16-byte record, close the exporter with 0x100, import it into a second
// association on this thread: the socket lives on, and the importer's urgent data is armed.
TEST(SocketTransport, ExportImportAndUrgentData)
{
    test::AsfMemoryCount memory;
    Peer peer({"listen-tcp", "recv:4", "send:616263", "sleep:200", "urgent:55", "send:646566",
               "oob", "echo:3", "wait"});
    alignas(4) uint8_t image[64];
    {
        Association exporter;
        ASSERT_EQ(exporter.connect("127.0.0.1|" + peer.line("port ") + "|soctcp"), 0);
        asf_marshal_buffer *buffer = asf_buf_create(0, 0, image, sizeof image);
        ASSERT_EQ(asf_drv_export_state(&exporter.context, buffer), 0);
        EXPECT_EQ(buffer->position, 28 + 16);
        asf_buf_free(buffer);
        EXPECT_EQ(exporter.state()->state, ASF_DS_EXPORTED);
        int32_t words[11];
        memcpy(words, image, sizeof words);
        EXPECT_EQ(words[1], ASF_DS_CONNECTED);
        EXPECT_EQ(words[4], 1);
        EXPECT_EQ(words[6], 1);
        EXPECT_EQ(uint32_t(words[7]), socket_of(exporter));
        EXPECT_EQ(words[8], 0);
        EXPECT_EQ(words[9], 0);
        EXPECT_EQ(words[10], 13);
        ASSERT_EQ(asf_drv_close(&exporter.context, 0), 0);
    }
    {
        Association importer;
        asf_marshal_buffer *buffer = asf_buf_create(0, 0, image, sizeof image);
        ASSERT_EQ(asf_drv_import_state(&importer.context, buffer), 0) << importer.context.code;
        asf_buf_free(buffer);
        EXPECT_EQ(importer.state()->state, ASF_DS_CONNECTED);
        EXPECT_TRUE(importer.connection()->flags & NET_URGENT_ARMED);
        EXPECT_STREQ(importer.connection()->protocol_name, "soctcp");

        ASSERT_EQ(importer.send("ping"), 0);
        EXPECT_EQ(peer.line("received "), "70696e67");
        std::string got;
        ASSERT_EQ(importer.receive(6, &got), 0) << importer.context.code;
        EXPECT_EQ(got, "abcdef");
        asf_buffer *urgent = nullptr;
        ASSERT_EQ(asf_assoc_take_buffer(importer.association,
                                        ASF_SLOT_RECV | ASF_SLOT_URGENT | ASF_SLOT_PEEK, &urgent),
                  0);
        EXPECT_EQ(urgent->base[0], 'U');
        EXPECT_EQ(urgent->length, 1);

        // The connecting side's urgent byte reaches the peer out of band.
        asf_buffer *send_urgent = nullptr;
        ASSERT_EQ(asf_assoc_take_buffer(importer.association, ASF_SLOT_SEND | ASF_SLOT_URGENT,
                                        &send_urgent),
                  0);
        send_urgent->data[0] = 'Z';
        send_urgent->length = 1;
        ASSERT_EQ(asf_drv_send_oob(&importer.context, send_urgent), 0);
        EXPECT_EQ(peer.line("oob "), "5a");
        ASSERT_EQ(importer.send("end"), 0);
        ASSERT_EQ(importer.receive(3, &got), 0);
        EXPECT_EQ(got, "end");
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// Wine's Windows Sockets does not know a socket that a child inherited: send, getsockopt and
// closesocket report 10038 there. Those calls stand in for that here; the inherited socket then
// takes the OS layer's write and close, and is recognised by its local address.
struct InheritedSocketSeam {
    InheritedSocketSeam() : saved(sock_calls)
    {
        sock_calls.getopt = [](net_socket, int, int, void *, int *) { return not_a_socket(); };
        sock_calls.send = [](net_socket, const void *, int, int) { return not_a_socket(); };
        sock_calls.close = [](net_socket) { return not_a_socket(); };
    }
    ~InheritedSocketSeam() { sock_calls = saved; }
    static int not_a_socket()
    {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    const sock_api saved;
};

TEST(SocketTransport, InheritedSocketThatIsNoSocketToWindowsSocketsStillWorks)
{
    test::AsfMemoryCount memory;
    Peer peer({"listen-tcp", "recv:4", "sink"});
    alignas(4) uint8_t image[64];
    net_socket s;
    {
        Association exporter;
        ASSERT_EQ(exporter.connect("127.0.0.1|" + peer.line("port ") + "|soctcp"), 0);
        s = socket_of(exporter);
        // The export makes the handle inheritable, whatever it was.
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        asf_marshal_buffer *buffer = asf_buf_create(0, 0, image, sizeof image);
        ASSERT_EQ(asf_drv_export_state(&exporter.context, buffer), 0);
        asf_buf_free(buffer);
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, DWORD(HANDLE_FLAG_INHERIT));
        {
            // Only an inherited socket falls back: this one's send fails as the socket's own.
            InheritedSocketSeam seam;
            EXPECT_EQ(exporter.send("lost"), -1);
            EXPECT_EQ(exporter.context.code, -25580);
        }
        ASSERT_EQ(asf_drv_close(&exporter.context, 0x100), 0);
    }
    {
        InheritedSocketSeam seam;
        Association importer;
        asf_marshal_buffer *buffer = asf_buf_create(0, 0, image, sizeof image);
        ASSERT_EQ(asf_drv_import_state(&importer.context, buffer), 0) << importer.context.code;
        asf_buf_free(buffer);
        ASSERT_EQ(importer.send("ping"), 0) << importer.context.code;
        EXPECT_EQ(peer.line("received "), "70696e67");
        ASSERT_EQ(asf_drv_close(&importer.context, 0), 0);
    }
    // Shut down for the peer, and the handle closed by the OS layer.
    EXPECT_EQ(peer.line("sank "), "0");
    DWORD flags;
    EXPECT_FALSE(GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags));

    // A handle that is no socket at all is still refused.
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const uint32_t pipe = uint32_t(reinterpret_cast<uintptr_t>(read_end));
    // The driver's record for soctcp (row 1), then the socket's.
    alignas(4) uint32_t words[7 + 4] = {2, ASF_DS_CONNECTED, 1, 1, 1, pipe, 1, pipe, 0, 0, 13};
    {
        InheritedSocketSeam seam;
        Association importer;
        asf_marshal_buffer buffer{0, 0, reinterpret_cast<uint8_t *>(words), sizeof words, 0};
        EXPECT_EQ(asf_drv_import_state(&importer.context, &buffer), -1);
        EXPECT_EQ(importer.context.code, -25563);
    }
    CloseHandle(read_end);
    CloseHandle(write_end);
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(SocketTransport, CloseFlagsLeaveNothingBehind)
{
    struct Case {
        uint32_t flags;
        bool socket_left_open;
    };
    for (const Case &c : {Case{0, false}, Case{0x100, true}, Case{0x200, false},
                          Case{0x8000, false}, Case{0x300, true}}) {
        SCOPED_TRACE(c.flags);
        test::AsfMemoryCount memory;
        Peer peer({"listen-tcp", "sink"});
        net_socket s;
        {
            Association client;
            ASSERT_EQ(client.connect("127.0.0.1|" + peer.line("port ") + "|soctcp"), 0);
            s = socket_of(client);
            EXPECT_EQ(asf_drv_close(&client.context, c.flags), 0);
            EXPECT_EQ(client.association->driver_state, nullptr);
            for (asf_buffer *slot : client.association->slots)
                EXPECT_EQ(slot, nullptr);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
        EXPECT_EQ(send(s, "x", 1, 0) == 1, c.socket_left_open);
        if (c.socket_left_open)
            closesocket(s);
        EXPECT_EQ(peer.line("sank "), c.socket_left_open ? "1" : "0");
    }
}

} // namespace

// The named-pipe transport end to end, with the peer program as the other end.
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_host.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <aclapi.h>

#include <cctype>
#include <chrono>

namespace
{

using asf_test::Association;
using asf_test::Peer;

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(tolower(uint8_t(c)));
    return text;
}

std::string address(const std::string &host, const std::string &name)
{
    return host + "|" + name + "|ipcnmp";
}

TEST(PipeTransport, ConnectsAndExchangesByteExact)
{
    const std::string name = asf_test::unique_name("asf_connect");
    test::AsfMemoryCount memory;
    {
        Peer peer({"listen-pipe", name, "echo:1", "echo:4096", "echo:9000", "sleep:300", "sendn:10",
                   "sink"});
        peer.line("ready");
        Association client;
        // This computer's name, in lower case, stands for ".".
        ASSERT_EQ(client.connect(address(lower(nt_computer_name()), name)), 0)
            << client.context.code << " " << client.context.second_code;
        EXPECT_EQ(client.state()->state, ASF_DS_CONNECTED);
        EXPECT_EQ(client.connection()->flags & NET_CONNECTING, NET_CONNECTING);
        std::string got;
        for (const std::string &message :
             {std::string("x"), asf_test::pattern(4096), asf_test::pattern(9000)}) {
            ASSERT_EQ(client.send(message), 0);
            ASSERT_EQ(client.receive(message.size(), &got), 0) << client.context.code;
            EXPECT_EQ(got, message);
        }
        // One read of ten bytes sets the length and keeps the size.
        ASSERT_TRUE(client.pending.empty());
        asf_buffer *buffer = nullptr;
        ASSERT_EQ(asf_drv_recv(&client.context, &buffer), 0);
        EXPECT_EQ(buffer->length, 10);
        EXPECT_EQ(buffer->size, 4096);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer->data), 10), asf_test::pattern(10));
        asf_assoc_put_buffer(client.association, ASF_SLOT_RECV, buffer);

        // The slots a pipe cannot serve refuse and leave the handle alone.
        net_connection *connection = client.connection();
        const void *handle = static_cast<nmp_private *>(connection->priv)->pipe;
        net_ops &ops = connection->ops;
        asf_buffer *none = nullptr;
        net_attribute attribute{};
        asf_marshal_buffer marshal{};
        const int results[] = {
            ops.send_urgent(connection, buffer, &client.context),
            ops.recv_urgent(connection, &none, &client.context),
            ops.export_state(connection, &marshal, &client.context),
            ops.import_state(connection, &marshal, &client.context),
            ops.get_handle(connection, &attribute, &client.context),
            ops.control(connection, nullptr, &client.context),
        };
        for (const int result : results)
            EXPECT_EQ(result, -1);
        EXPECT_EQ(client.context.code, -25592);
        EXPECT_EQ(static_cast<nmp_private *>(connection->priv)->pipe, handle);
        EXPECT_EQ(attribute.result[0], 0u);
        ASSERT_EQ(client.send("tail"), 0);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(PipeTransport, ListenerAcceptsInBothDirections)
{
    const std::string name = asf_test::unique_name("asf_accept");
    test::AsfMemoryCount memory;
    {
        Association listener(ASF_KIND_LISTENER);
        ASSERT_EQ(listener.listen(address(nt_computer_name(), name)), 0);
        EXPECT_EQ(static_cast<nmp_private *>(listener.connection()->priv)->last_operation, 2);
        for (int mode : {0, 2}) {
            SCOPED_TRACE(mode);
            if (mode == 2) {
                ASSERT_EQ(asf_drv_open(&listener.context, nullptr, 1), 0);
                ASSERT_EQ(asf_drv_open(&listener.context, nullptr, 2), 0);
            }
            Peer peer({"connect-pipe", name, "send:68656c6c6f", "recv:2"});
            Association accepted(ASF_KIND_SERVER);
            asf_peer_info *info = nullptr;
            ASSERT_EQ(asf_drv_accept(&listener.context, accepted.association, &info), 0)
                << listener.context.code;
            EXPECT_EQ(info, nullptr);
            EXPECT_EQ(accepted.connection()->flags & NET_ACCEPTED, NET_ACCEPTED);
            std::string got;
            ASSERT_EQ(accepted.receive(5, &got), 0);
            EXPECT_EQ(got, "hello");
            ASSERT_EQ(accepted.send("ok"), 0);
            EXPECT_EQ(peer.line("received "), "6f6b");
        }
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(PipeTransport, CloseFlagsLeaveNothingBehind)
{
    for (const uint32_t flags : {0u, 0x100u, 0x200u, 0x8000u}) {
        SCOPED_TRACE(flags);
        const std::string name = asf_test::unique_name("asf_close");
        test::AsfMemoryCount memory;
        Peer peer({"listen-pipe", name, "sink"});
        peer.line("ready");
        {
            Association client;
            ASSERT_EQ(client.connect(address(".", name)), 0);
            ASSERT_EQ(client.send("abc"), 0);
            EXPECT_EQ(asf_drv_close(&client.context, flags), 0);
            EXPECT_EQ(client.association->driver_state, nullptr);
        }
        EXPECT_EQ(peer.line("sank "), "3");
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

std::string early_name;
HANDLE early_client = INVALID_HANDLE_VALUE;

TEST(PipeTransport, ClientThatOpenedBeforeTheWaitIsAccepted)
{
    early_name = asf_test::unique_name("asf_early");
    Association listener(ASF_KIND_LISTENER);
    ASSERT_EQ(listener.listen(address(".", early_name)), 0);
    nmp_before_wait = [](const char *path) {
        early_client =
            CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    Association accepted(ASF_KIND_SERVER);
    const int result = asf_drv_accept(&listener.context, accepted.association, nullptr);
    nmp_before_wait = nullptr;
    ASSERT_NE(early_client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(result, 0) << listener.context.code;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(early_client, "abc", 3, &written, nullptr));
    std::string got;
    EXPECT_EQ(accepted.receive(3, &got), 0);
    EXPECT_EQ(got, "abc");
    CloseHandle(early_client);
}

TEST(PipeTransport, BusyPipeIsTriedOnceMoreAfterItsPause)
{
    const std::string name = asf_test::unique_name("asf_busy");
    Peer peer({"busy-pipe", name});
    peer.line("ready");
    test::ScopedEnv retries("DLVT_NPIPE_CONN_RETRY", "0");
    test::ScopedEnv pause("DLVT_NPIPE_CONN_TIMEOUT", "1");
    test::AsfMemoryCount memory;
    {
        Association client;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.connect(address(".", name)), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(client.context.code, -908);
        EXPECT_GE(took, std::chrono::milliseconds(950));
        EXPECT_LT(took, std::chrono::milliseconds(2900));
        EXPECT_EQ(client.state()->state, ASF_DS_FAILED);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(PipeTransport, PipePathNamesThisComputerAsDot)
{
    const std::string computer = nt_computer_name();
    struct Case {
        std::string host, path;
    };
    const Case cases[] = {
        {computer, "\\\\.\\PIPE\\svc"},
        {lower(computer), "\\\\.\\PIPE\\svc"},
        {"elsewhere", "\\\\elsewhere\\PIPE\\svc"},
    };
    for (const Case &c : cases) {
        net_address pipe{};
        asf_call_context context{};
        ASSERT_EQ(nmp_parse_address(address(c.host, "svc").c_str(), &pipe, &context, nullptr), 0);
        char path[NMP_PATH_SIZE];
        nmp_pipe_name(&pipe, path);
        EXPECT_EQ(path, c.path);
    }
}

TEST(PipeTransport, AddressTexts)
{
    const std::string long_host(16, 'h'), long_service(253, 's');
    struct Case {
        std::string text;
        int result;
        const char *host, *service;
    };
    const Case cases[] = {
        {"host|svc|ipcnmp", 0, "host", "svc"},
        {"|svc|", 0, "", "svc"},
        {std::string(15, 'h') + "|" + std::string(252, 's') + "|ipcnmp", 0, nullptr, nullptr},
        {"", -1, nullptr, nullptr},
        {"host|svc", -1, nullptr, nullptr},
        {long_host + "|svc|ipcnmp", -1, nullptr, nullptr},
        {"host|" + long_service + "|ipcnmp", -1, nullptr, nullptr},
        {"h|" + std::string(399, 's'), -1, nullptr, nullptr},
        {".|..\\..\\C:\\file|ipcnmp", -1, nullptr, nullptr},
        {".|a/../b|ipcnmp", -1, nullptr, nullptr},
        {".|a\\..|ipcnmp", -1, nullptr, nullptr},
        {".|a..b|ipcnmp", 0, ".", "a..b"},
        {"a\\b|svc|ipcnmp", -1, nullptr, nullptr},
        {"a/b|svc|ipcnmp", -1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        net_address pipe{};
        asf_call_context context{};
        EXPECT_EQ(nmp_parse_address(c.text.c_str(), &pipe, &context, nullptr), c.result);
        EXPECT_EQ(context.code, c.result ? -25591 : 0);
        if (c.host) {
            EXPECT_STREQ(pipe.nmp.host, c.host);
            EXPECT_STREQ(pipe.nmp.service, c.service);
        }
    }
    asf_call_context context{};
    EXPECT_EQ(nmp_parse_address(nullptr, nullptr, &context, nullptr), -1);
}

TEST(PipeTransport, ClimbingAddressTouchesNoFile)
{
    test::TempDir dir;
    const std::string target = dir / "target.txt";
    test::write_file(target, "untouched");
    char full[MAX_PATH];
    GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
    Association client;
    EXPECT_EQ(client.connect(".|..\\" + std::string(full) + "|ipcnmp"), -1);
    EXPECT_EQ(client.context.code, -908);
    EXPECT_EQ(test::read_file(target), "untouched");
}

TEST(PipeTransport, InstanceSecurityGrantsWhatIsAsked)
{
    void *descriptor = nmp_build_security();
    ASSERT_NE(descriptor, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);

    HANDLE token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(8) uint8_t user[256];
    DWORD size;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    CloseHandle(token);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users, administrators;
    AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &users);
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                             0, 0, 0, &administrators);
    struct Expected {
        PSID sid;
        DWORD mask;
    };
    const Expected expected[] = {
        {users, (FILE_GENERIC_READ | FILE_GENERIC_WRITE) & ~DWORD(FILE_CREATE_PIPE_INSTANCE)},
        {reinterpret_cast<TOKEN_USER *>(user)->User.Sid, GENERIC_ALL},
        {administrators, GENERIC_ALL},
    };
    ASSERT_EQ(acl->AceCount, 3);
    for (DWORD i = 0; i < 3; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void **>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_TRUE(EqualSid(&ace->SidStart, expected[i].sid)) << i;
        EXPECT_EQ(ace->Mask, expected[i].mask) << i;
    }
    FreeSid(users);
    FreeSid(administrators);
    nmp_free_security(descriptor);
}

} // namespace

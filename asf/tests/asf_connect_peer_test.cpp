// Connect and respond requests of this process against real peers: a group whose first member
// refuses before its second is tried, and the bytes that a refusal puts on the wire, read with a
// socket of the test's own.
#include "asf/connreq.h"
#include "asf/mux.h"
#include "asf/srv_lookup.h"
#include "asf/tests/asf_fixture.h"
#include "testsupport/asf_host_table.h"

#include <winsock2.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using asf_test::Peer;
using asf_test::asf_sync_context;

constexpr char password[] = "Pw-7f3q";

// The members that the group reader hands over, as registry member records.
std::string group_records;

int32_t members(const char *, std::string &records)
{
    records = group_records;
    return 0;
}

std::string member(const std::string &name, int port)
{
    std::string record(ASF_MEMBER_RECORD_SIZE, '\0');
    const std::string fields[] = {name, "127.0.0.1", std::to_string(port), "soctcp"};
    for (size_t i = 0; i < 4; ++i)
        record.replace(i * 19, fields[i].size(), fields[i]);
    return record;
}

void abort_and_free(asf_association *association)
{
    asf_request r{};
    asf_request_block_init(ASF_REQ_ABORT, &r);
    r.close.flags = ASF_CLOSE_HARD;
    asf_call_context context = asf_sync_context();
    EXPECT_EQ(asf_request_dispatch(&context, association, &r), 0) << context.code;
    asf_assoc_destroy(association);
}

struct Connects : asf_test::Library {
    Connects() { asf_read_group_members = members; }
    ~Connects() override { asf_read_group_members = saved_reader; }

    // A connect request for ann to the database on the server (or group); the context it left.
    asf_call_context connect(const char *name, asf_association **out)
    {
        asf_call_context context = asf_sync_context();
        *out = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        test::AsfConnect connect(ASF_NAME_DATABASE, name, "ann", password);
        connect.run(&context, *out);
        return context;
    }

    const asf_group_reader saved_reader = asf_read_group_members;
    test::HostTable hosts{{test::group_node("g")}};
};

struct GroupRun {
    const char *name;
    const char *first_refuses; // its second code
    int32_t code, second;      // of the connect
};

// A refusal moves on to the next member only when it says the server has no such database.
TEST_F(Connects, AGroupMovesOnOnlyFromARefusalForNoSuchServer)
{
    const GroupRun runs[] = {
        {"no such server", "-329", 0, 0},
        {"the user refused", "-951", 7, -951},
    };
    for (const GroupRun &run : runs) {
        SCOPED_TRACE(run.name);
        Peer first({"serve", "127.0.0.1|0|soctcp", "--refuse", run.first_refuses});
        Peer second({"serve", "127.0.0.1|0|soctcp"});
        group_records = member("m1", std::stoi(first.line("port "))) +
                        member("m2", std::stoi(second.line("port ")));
        first.line("ready");
        second.line("ready");

        asf_association *client = nullptr;
        const asf_call_context context = connect("peerdb@g", &client);
        EXPECT_EQ(context.code, run.code) << context.second_code << ' ' << context.text;
        EXPECT_EQ(context.second_code, run.second);
        EXPECT_EQ(first.line("refused "), std::string("7 ") + run.first_refuses);
        if (run.code == 0) {
            EXPECT_EQ(second.line("accepted ").rfind("ann@", 0), 0u) << second.out();
            const asf_request_area *area = asf_request_area_of(client);
            EXPECT_TRUE(area && area->state == ASF_RQ_ESTABLISHED);
        } else {
            // Failed at once: the second member was never asked.
            EXPECT_EQ(second.out().find("accepted"), std::string::npos) << second.out();
            abort_and_free(client);
        }
        EXPECT_EQ(first.out().find(password), std::string::npos);
    }
}

// The request of a client at level 61 (binary body, header type 1) and of an old one: a bare text
// line without the packet that carries the level, which stands for level 50.
std::string request_of(bool old_client)
{
    char user[] = "ann", db[] = "peerdb", x[] = "peerx";
    asf_conninfo service{};
    std::strcpy(service.service_name, "brontak");
    service.texts[0] = db;
    service.texts[1] = x;
    service.texts[2] = x;
    service.identity = {ASF_ID_USER, user, nullptr, {0, 0}};
    service.name = {"", 61, "soctcp", 1, 0};
    char server[] = "asfpeer";
    asf_addr_server_part part{1, 0, {server, db}};
    asf_conninfo_addr address{ASF_ADDR_SERVER, {&part}};
    asf_process_identity identity{};
    connreq_identity_defaults(&identity);
    asf_conninfo *record = &service;
    asf_conninfo_addr *address_pointer = &address;
    asf_env_list *env = nullptr;
    asf_call_context context{};
    uint32_t word = 0;
    std::vector<uint8_t> area(2056);
    connreq_buffer out{area.data(), int32_t(area.size())};
    if (old_client) {
        EXPECT_EQ(connreq_line_codec(&context, CONNREQ_WRITE, &out, &word, &record,
                                     &address_pointer, &env, &identity, nullptr),
                  0);
        const std::string line(area.begin(), area.begin() + out.length);
        return line.substr(0, line.find(" :")) + std::string(1, '\0');
    }
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_WRITE, &out, &word, &record, &address_pointer,
                                 &env, &identity, nullptr),
              0);
    const std::string framed = std::string("\0\x64", 2) +
                               std::string(area.begin(), area.begin() + (out.position - area.data())) +
                               std::string("\0\x7f", 2);
    const size_t length = framed.size() + 6;
    return std::string{char(length >> 8), char(length & 0xff), 1, 61, 0, 0} + framed;
}

struct RefusalRun {
    const char *name;
    std::string request;
    int32_t level; // the association's after accept
};

TEST_F(Connects, ARefusalOnTheWire)
{
    const RefusalRun runs[] = {
        {"level 61", request_of(false), 61},
        {"level 50", request_of(true), 50},
    };
    for (const RefusalRun &run : runs) {
        SCOPED_TRACE(run.name);
        char address[] = "127.0.0.1|0|soctcp";
        asf_association *listener = nullptr;
        uint8_t status = 0;
        asf_call_context context;
        ASSERT_EQ(listen(0, address, sizeof address, "", &listener, &status, context), 0)
            << context.code;

        SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = listener->connection->address.tcp.port;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        ASSERT_EQ(send(peer, run.request.data(), int(run.request.size()), 0),
                  int(run.request.size()));

        context = asf_sync_context();
        asf_request r{};
        asf_request_block_init(ASF_REQ_ACCEPT, &r);
        r.accept.status = &status;
        ASSERT_EQ(asf_request_dispatch(&context, listener, &r), 0) << context.code;
        asf_association *accepted = r.accept.association;
        EXPECT_EQ(asf_request_area_of(accepted)->protocol_level, run.level);

        asf_addr_client_part refusal{2, 0, nullptr, nullptr, {}, 0, 951, 0, 0};
        asf_conninfo_addr reply_address{ASF_ADDR_CLIENT, {&refusal}};
        asf_conninfo reply{};
        std::strcpy(reply.service_name, "brontak");
        asf_request_block_init(ASF_REQ_RESPOND, &r);
        r.respond.code = 7;
        r.respond.protocol_level = -1;
        r.respond.exchanged = -1;
        r.respond.reply = &reply;
        r.respond.peer_address = &reply_address;
        context = asf_sync_context();
        EXPECT_EQ(asf_request_dispatch(&context, accepted, &r), 0) << context.code;
        EXPECT_EQ(asf_request_area_of(accepted)->state, ASF_RQ_FAILED);

        abort_and_free(accepted);

        // Everything the server sent until it closed.
        const DWORD wait = 5000;
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait),
                   sizeof wait);
        std::string bytes;
        char chunk[512];
        for (int n; (n = recv(peer, chunk, sizeof chunk, 0)) > 0;)
            bytes.append(chunk, size_t(n));
        closesocket(peer);
        ASSERT_GE(bytes.size(), 8u) << asf_test::hex(bytes);
        if (run.level >= 60) {
            EXPECT_EQ(uint8_t(bytes[2]), SL_MUX_REFUSED) << asf_test::hex(bytes);
            EXPECT_EQ(size_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1])), bytes.size());
            EXPECT_EQ(bytes.substr(6, 2), std::string("\0\x64", 2)) << asf_test::hex(bytes);
        } else {
            // The old error reply (13, then the error 951) as it is, without the 00 0F prefix.
            EXPECT_EQ(asf_test::hex(bytes.substr(0, 4)), "000d03b7");
        }
    }
}

} // namespace

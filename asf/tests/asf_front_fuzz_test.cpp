// Mutated first messages to asfpeer serve over a real socket: binary bodies, text lines and
// wrapped headers, damaged by the seeded mutator. Each connection ends in one refusal line, the
// server never stops, and a good client is served afterwards.
#include "asf/connreq.h"
#include "asf/tests/asf_fixture.h"
#include "testsupport/environment.h"
#include "testsupport/mutator.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using asf_test::Peer;

const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

std::string header(size_t body_length)
{
    const size_t length = body_length + 6;
    return std::string{char(length >> 8), char(length & 0xff), 1, 61, 0, 0};
}

// The request a client would send, in both of its forms, with its multiplexer header.
std::vector<std::string> first_messages()
{
    char user[] = "ann", password[] = "pw", db[] = "peerdb", x[] = "peerx";
    asf_conninfo service{};
    std::strcpy(service.service_name, "brontak");
    service.texts[0] = db;
    service.texts[1] = x;
    service.texts[2] = x;
    service.identity = {1, user, password, {0, 0}};
    service.name = {"", 61, "soctcp", 1, 0};
    char server[] = "asfpeer";
    asf_addr_server_part part{1, 0, {server, db, nullptr, nullptr, nullptr, nullptr}};
    asf_conninfo_addr address{ASF_ADDR_SERVER, {&part}};
    asf_process_identity identity{};
    connreq_identity_defaults(&identity);
    asf_env_list *env = nullptr;
    asf_conninfo *record = &service;
    asf_conninfo_addr *address_pointer = &address;
    asf_call_context context{};
    uint32_t word = 0;

    std::vector<std::string> messages;
    std::vector<uint8_t> area(2056);
    connreq_buffer body{area.data(), int32_t(area.size())};
    EXPECT_EQ(connreq_body_codec(&context, CONNREQ_WRITE, &body, &word, &record, &address_pointer,
                                 &env, &identity, nullptr),
              0);
    std::string framed = std::string("\0\x64", 2) +
                         std::string(area.begin(), area.begin() + (body.position - area.data())) +
                         std::string("\0\x7f", 2);
    messages.push_back(header(framed.size()) + framed);

    connreq_buffer line{area.data(), int32_t(area.size())};
    EXPECT_EQ(connreq_line_codec(&context, CONNREQ_WRITE, &line, &word, &record, &address_pointer,
                                 &env, &identity, nullptr),
              0);
    const std::string text(area.begin(), area.begin() + line.length);
    const std::string wrapped_header = header(text.size());
    char encoded[8];
    asf_radix64_encode(reinterpret_cast<const uint8_t *>(wrapped_header.data()), encoded, 6);
    messages.push_back("br" + std::string(encoded, 8) + text);
    messages.push_back(header(text.size()) + text);
    return messages;
}

// Sends the bytes on a connection of its own and reads until the server ends it.
void send_once(int port, const std::string &bytes)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    send(s, bytes.data(), int(bytes.size()), 0);
    shutdown(s, SD_SEND);
    DWORD wait = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait), sizeof wait);
    char sink[512];
    while (recv(s, sink, sizeof sink, 0) > 0) {
    }
    closesocket(s);
}

size_t count_lines(const std::string &out, const std::string &prefix)
{
    size_t n = 0;
    for (size_t at = 0; (at = out.find(prefix, at)) != std::string::npos; at += prefix.size())
        if (at == 0 || out[at - 1] == '\n')
            ++n;
    return n;
}

TEST(FrontFuzz, MutatedFirstMessagesAreRefusedAndTheServerGoesOn)
{
    Peer server({"serve", "127.0.0.1|0|soctcp"});
    const int port = std::stoi(server.line("port "));
    server.line("ready");
    const std::vector<std::string> seeds = first_messages();
    test::Mutator mutator;
    const int rounds = test::fuzz_rounds(40);
    for (int round = 0; round < rounds; ++round)
        send_once(port, mutator.mutate(seeds[size_t(round) % seeds.size()]));
    // One report line per connection: a refusal, or an acceptance of a mutation still valid.
    EXPECT_TRUE(test::eventually([&] {
        const std::string out = server.out();
        return count_lines(out, "refused ") + count_lines(out, "accepted ") == size_t(rounds);
    })) << server.out();

    test::ScopedEnv env("ASFPEER_PASSWORD", "pw");
    Peer client({"connect", "127.0.0.1|" + std::to_string(port) + "|soctcp", "ann"});
    EXPECT_EQ(client.line("echo "), "hello") << client.out();
    EXPECT_EQ(client.finish().status, 0);
}

} // namespace

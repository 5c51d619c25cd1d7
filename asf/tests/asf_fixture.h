// Associations as the tests drive them, and the peer program at the other end.
#pragma once

#include "asf/asf.h"
#include "asf/asf_requests.h"
#include "asf/transports.h"
#include "testsupport/asf_requests_helpers.h"
#include "testsupport/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace asf_test
{

// An association with its request block attached, current in its own call context.
class Association
{
public:
    explicit Association(int32_t kind = ASF_KIND_CLIENT)
    {
        association = asf_assoc_create(&context, kind, nullptr);
        context.current = association;
        context.mode = 1;
        context.timeout_ms = -1;
        EXPECT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), 0);
    }
    ~Association()
    {
        if (association->driver_state)
            asf_drv_close(&context, 0);
        asf_assoc_detach_request(association);
        asf_assoc_destroy(association);
    }
    Association(const Association &) = delete;
    Association &operator=(const Association &) = delete;

    asf_driver_state *state() const { return association->driver_state; }
    net_connection *connection() const { return &association->driver_state->connection; }

    int connect(const std::string &address, int keep_alive = 0, int32_t buffer_size = 0)
    {
        const asf_transport_request request{
            {ASF_ADDRESS_TEXT, address.c_str()}, buffer_size, keep_alive};
        return asf_drv_connect(&context, &request);
    }
    int listen(const std::string &address, int keep_alive = 0)
    {
        const asf_transport_request request{{ASF_ADDRESS_TEXT, address.c_str()}, 0, keep_alive};
        return asf_drv_open(&context, &request, 0);
    }
    // The listener's accept into `accepted`; the peer information is freed as its reader would.
    int accept(Association &accepted, std::string *peer_text = nullptr, int32_t *kind = nullptr)
    {
        asf_peer_info *peer = nullptr;
        const int result = asf_drv_accept(&context, accepted.association, &peer);
        if (peer) {
            if (peer->host) {
                if (peer_text)
                    *peer_text = peer->host->text;
                if (kind)
                    *kind = peer->host->kind;
                asf_free(1, peer->host->text);
                asf_free(1, peer->host);
            }
            asf_free(1, peer);
        }
        return result;
    }

    // Sends the bytes through the send slot, as many buffers as they need.
    int send(const std::string &bytes)
    {
        for (size_t at = 0; at < bytes.size() || bytes.empty();) {
            asf_buffer *buffer = nullptr;
            if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) != 0)
                return -2;
            const size_t part = std::min(bytes.size() - at, size_t(buffer->length));
            memcpy(buffer->data, bytes.data() + at, part);
            buffer->length = int32_t(part);
            if (asf_drv_send(&context, buffer) != 0) {
                // A send that would block leaves the buffer with its caller.
                asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
                return -1;
            }
            at += part;
            if (bytes.empty())
                break;
        }
        return 0;
    }
    // Receives exactly `size` bytes through the receive slot; stops at the first failure.
    // Bytes past `size` that a receive brought along stay for the next call.
    int receive(size_t size, std::string *bytes)
    {
        while (pending.size() < size) {
            asf_buffer *buffer = nullptr;
            if (asf_drv_recv(&context, &buffer) != 0)
                return -1;
            pending.append(reinterpret_cast<char *>(buffer->data), size_t(buffer->length));
            asf_assoc_put_buffer(association, ASF_SLOT_RECV, buffer);
        }
        *bytes = pending.substr(0, size);
        pending.erase(0, size);
        return 0;
    }

    asf_call_context context{};
    asf_association *association = nullptr;
    std::string pending;
};

using test::asf_sync_context;

// The library started by its init request for each test, and ended by terminate, which frees
// every association still listed.
struct Library : testing::Test {
    Library() { EXPECT_EQ(test::asf_start_library().code, 0); }
    ~Library() override
    {
        EXPECT_EQ(test::asf_end_library().code, 0);
        EXPECT_EQ(asf_global, nullptr);
    }

    // A listen request on a new listener association (which terminate frees).
    int listen(uint32_t kind, char *address, int32_t room, const char *protocol,
               asf_association **out, uint8_t *status, asf_call_context &context)
    {
        context = asf_sync_context();
        *out = asf_assoc_create(&context, ASF_KIND_LISTENER, nullptr);
        asf_request request{};
        asf_request_block_init(ASF_REQ_LISTEN, &request);
        request.listen.kind = kind;
        request.listen.status = status;
        request.listen.address = {ASF_NAME_LITERAL, address};
        request.listen.address_room = room;
        request.listen.name.protocol_level = -1;
        request.listen.name.version = -1;
        std::strncpy(request.listen.name.protocol_name, protocol, 8);
        int result = asf_request_dispatch(&context, *out, &request);
        EXPECT_EQ(request.listen.association, *out);
        return result;
    }
};

// The fixed pattern of the peer's sendn step.
inline std::string pattern(size_t size)
{
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 1) % 251);
    return bytes;
}

inline std::string hex(const std::string &bytes)
{
    std::string text;
    char two[3];
    for (const char c : bytes) {
        snprintf(two, sizeof two, "%02x", uint8_t(c));
        text += two;
    }
    return text;
}

// The peer program, with its report read as it comes.
class Peer
{
public:
    explicit Peer(std::vector<std::string> arguments)
        : process_(test::built_command("asfpeer.exe", std::move(arguments)))
    {
    }
    // Waits for a report line that starts with `prefix` and returns the rest of it.
    std::string line(const std::string &prefix, unsigned timeout_ms = 20000)
    {
        std::string found;
        const bool seen = test::eventually(
            [&] {
                const std::string out = test::normalize_newlines(process_.out());
                for (size_t at = 0; at < out.size();) {
                    const size_t end = out.find('\n', at);
                    if (end == out.npos)
                        break;
                    if (out.compare(at, prefix.size(), prefix) == 0) {
                        found = out.substr(at + prefix.size(), end - at - prefix.size());
                        return true;
                    }
                    at = end + 1;
                }
                return false;
            },
            timeout_ms);
        EXPECT_TRUE(seen) << "no line " << prefix << " in:\n" << process_.out();
        return found;
    }
    std::string out() const { return test::normalize_newlines(process_.out()); }
    std::string err() const { return test::normalize_newlines(process_.err()); }
    void input(std::string_view bytes) { process_.write_input(bytes); }
    test::RunResult finish() { return process_.wait(20000); }

private:
    test::Process process_;
};

// A name no other run uses at the same time.
inline std::string unique_name(const char *stem)
{
    static int serial;
    return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++serial);
}

// Windows Sockets for the whole test program, as the library's start would.
class SocketsEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(soc_init(nullptr, nullptr, 1, "soctcp"), 0); }
    void TearDown() override { soc_term(nullptr, nullptr); }
};

} // namespace asf_test

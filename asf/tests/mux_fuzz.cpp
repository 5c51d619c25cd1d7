// Fuzz target: the bytes a peer sends, cut into receives of a size the input chooses, read by an
// accepting session (every first-message form, then the data phase of a shared connection) and
// by a connecting one (replies in every form and old prefixes, then its data phase).
#include "asf/connreq.h"
#include "asf/tests/mux_fixture.h"
#include "testsupport/fuzz.h"

namespace
{

using mux_test::Association;
using mux_test::header;

void feed(mux_test::Wire &wire, const std::string &stream, size_t piece)
{
    wire.chunks.clear();
    wire.sent.clear();
    for (size_t at = 0; at < stream.size(); at += piece)
        wire.chunks.push_back(stream.substr(at, piece));
}

void drain(Association &session)
{
    for (int i = 0; i < 64; ++i) {
        asf_buffer *data = nullptr;
        if (sl_mux_recv_data(&session.context, &data) != 0)
            break;
    }
}

void listen_on(Association &listener, const char *address)
{
    const asf_transport_request request{{ASF_ADDRESS_TEXT, address}, 0, 0};
    const sl_mux_listen_params params{0x10, 60};
    sl_mux_listen(&listener.context, &request, &params);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + data[0] % 32;
    const int kind = data[1] % 5;
    const std::string stream(reinterpret_cast<const char *>(data) + 2, size - 2);
    mux_test::Library library;
    {
        feed(library.wire_, stream, piece);
        Association plain(ASF_KIND_LISTENER);
        listen_on(plain, "h|s|soctcp");
        // A listener for shared sessions while the connection is accepted makes it shared; it
        // closes before the data phase, so that no new session waits for a taker.
        auto *shared = new Association(ASF_KIND_LISTENER);
        listen_on(*shared, "h|x|ridira");
        plain.context.timeout_ms = 0;
        Association accepted;
        asf_buffer *request = nullptr;
        const int result = sl_mux_accept(&plain.context, accepted.association, &request, nullptr);
        sl_mux_close(&shared->context, 10, nullptr);
        delete shared;
        if (result == 0) {
            sl_mux_buffer_free(request);
            uint8_t text[] = "ok";
            const asf_buffer response{text, 2, 0, 0, 0, 0, text, 2, 0};
            if (sl_mux_send_request(&accepted.context, 1, 0, &response) == 0)
                drain(accepted);
        }
        sl_mux_close(&accepted.context, 10, nullptr);
        sl_mux_close(&plain.context, 10, nullptr);
    }
    {
        feed(library.wire_, stream, piece);
        Association client(ASF_KIND_CLIENT);
        const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
        uint8_t text[] = "request";
        const asf_buffer body{text, 7, 0, 0, 0, 0, text, 7, 0};
        asf_buffer *reply = nullptr;
        if (sl_mux_connect(&client.context, kind, &request, kind ? 0 : 60, &body, &reply,
                           nullptr) == 0)
            drain(client);
        sl_mux_buffer_free(reply);
        sl_mux_close(&client.context, 10, nullptr);
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    char wrapped[8];
    const std::string six = header(9, 1, 0x80 | 60);
    asf_radix64_encode(reinterpret_cast<const uint8_t *>(six.data()), wrapped, 6);
    const std::string data = header(9, 6, 0) + "abc" + header(10, 10, 3) + "body" +
                             header(8, 11, 2) + "xy" + header(9, 6, 7) + "zzz";
    return {
        std::string("\x05\x00", 2) + header(9, 1, 0x80 | 60) + "req" + data,
        std::string("\x00\x00", 2) + header(8, 2, 0x80 | 60) + "ok" + data,
        std::string("\x03\x00", 2) + "brontak sqlexec 1 2" + '\0' + data,
        std::string("\x07\x00", 2) + "br" + std::string(wrapped, 8) + "req" + data,
        std::string("\x02\x01", 2) + std::string("\0\x0f\0\x0f", 4) + "answer",
        std::string("\x02\x02", 2) + std::string("\0\x0f", 2) + "answer",
        std::string("\x01\x04", 2) + std::string("\0\x0f", 2),
        std::string("\x09\x00", 2) + header(2057, 2, 60),
    };
}

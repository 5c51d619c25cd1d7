// Fuzz target: what a server sends after the module handshake, cut into receives of a size the
// input chooses, read by a connected client as its final reply.
#include "asf/asf_requests.h"
#include "asf/tests/connect_reply_fixture.h"
#include "testsupport/fuzz.h"

// Connects a client over the scripted wire with a fixed handshake reply, sets its request area to
// await the final reply, and lets it read the rest of the input as the server's bytes. The first
// input byte picks the piece size and belongs to no message. Whatever the read gives back is
// freed, and the session is closed before the association and the library block go.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The range is 1 to 64: a first byte of 0x3f gives 64 and 0x02 gives 3. A size of 0 would keep
    // the loop below from advancing.
    const size_t piece = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char *>(data) + 1, size - 1);
    mux_test::Library library;
    mux_test::Association client(ASF_KIND_CLIENT);
    if (mux_test::connect_client(library, client) == 0) {
        asf_request_area *area = asf_request_area_of(client.association);
        area->state = ASF_RQ_REPLY_AWAITED;
        area->protocol_level = 60;
        library.wire_.chunks.clear();
        for (size_t at = 0; at < stream.size(); at += piece)
            library.wire_.chunks.push_back(stream.substr(at, piece));
        asf_conninfo_addr *address = nullptr;
        asf_env_list *env = nullptr;
        asf_process_identity identity{};
        asf_connect_reply(&client.context, &address, &env, &identity);
        // The reply's result is not looked at, so these frees also run after a failed read; the
        // null and zeroed starting values allow for that.
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env);
        asf_free_identity(ASF_CODEC_POOL, &identity);
    }
    sl_mux_close(&client.context, 10, nullptr);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using mux_test::header;
    std::vector<std::string> seeds;
    for (const std::string &reply : {mux_test::final_reply(0, 0), mux_test::final_reply(1, 25590)}) {
        // The length in a header counts its own six bytes too, hence the 6.
        const std::string message = header(int(reply.size()) + 6, 6, 0) + reply;
        seeds.push_back("\x3f" + message);
        seeds.push_back("\x02" + message);
    }
    // Three body bytes end before the second refusal byte.
    seeds.push_back(std::string("\x10", 1) + header(9, 6, 0) + std::string("\0\x6f\0", 3));
    return seeds;
}

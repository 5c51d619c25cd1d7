// The three address parsers on any text, and the formatters on what they parsed.
#include "asf/asf.h"
#include "asf/transports.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// A host that the TCP parser would look up by name: skipped, so that no input waits for a name
// server. What the lookup returns is the lookup's own concern.
bool needs_lookup(const std::string &text)
{
    // Text without a '|' is let through to the parser as it is.
    const size_t last = text.rfind('|');
    if (last == text.npos)
        return false;
    std::string host = text.substr(0, text.find('|'));
    if (!host.empty() && host[0] == '*')
        host.erase(0, 1);
    return !host.empty() && host.find_first_not_of("0123456789.") != host.npos;
}

void free_peer(asf_peer_info *peer)
{
    if (!peer)
        return;
    // Freed from the inside out, since the text is reached only through the host and the host only
    // through the peer.
    if (peer->host) {
        asf_free(1, peer->host->text);
        asf_free(1, peer->host);
    }
    asf_free(1, peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process, before the memory count of the first input begins.
    static const bool sockets = soc_init(nullptr, nullptr, 1, "soctcp") == 0;
    (void)sockets;
    const std::string text(reinterpret_cast<const char *>(data), size);
    test::AsfMemoryCount memory;
    // Each input is parsed twice, as a connecting and as a listening end, with fresh structures so
    // that nothing carries over.
    for (const bool listening : {false, true}) {
        net_connection connection{};
        connection.flags = listening ? uint32_t(NET_LISTENING) : 0u;
        strcpy(connection.protocol_name, "soctcp");
        asf_call_context context{};
        net_address address{};
        asf_peer_info *peer = nullptr;
        if (!needs_lookup(text) &&
            soc_parse_address_tcp(text.c_str(), &address, &context, &connection) == 0) {
            connection.address.tcp.address = 0x0100007f; // never the parsed one: no reverse lookup
            uint8_t native[16];
            soc_native_address_tcp(&address, native);
            soc_from_native_tcp(native, &connection.other_address);
            if (address.tcp.address == 0 || address.tcp.address == 0x0100007f)
                soc_format_address_tcp(&address, &peer, &connection, &context);
        }
        free_peer(peer);
        // Without this reset a failed OSI parse would leave the old pointer, and the next
        // free_peer would free it twice.
        peer = nullptr;
        if (soc_parse_address_osi(text.c_str(), &address, &context, &connection) == 0) {
            uint8_t native[72];
            // The address goes to its native form and back before it is formatted, so the
            // formatter sees what survived the round trip.
            soc_native_address_osi(&address, native);
            soc_from_native_osi(native, &address);
            soc_format_address_osi(&address, &peer, &connection, &context);
        }
        free_peer(peer);
        if (nmp_parse_address(text.c_str(), &address, &context, &connection) == 0) {
            char path[NMP_PATH_SIZE];
            nmp_pipe_name(&address, path);
            // The name and its terminator must lie within the buffer.
            if (strlen(path) >= sizeof path)
                abort();
        }
    }
    // Whatever the parsers and formatters allocated must be freed by now; a leak counts as a
    // crash.
    if (memory.outstanding() != 0)
        abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    // Forms for each of the three parsers, with service names beside port numbers, and malformed
    // or empty text.
    return {"127.0.0.1|5000|soctcp",
            "*|0|soctcp",
            "*127.0.0.1|7|soctcp",
            "0.0.0.0||soctcp",
            "127.0.0.1|echo|soctcp",
            "host|12|socosi",
            "|65535|socosi",
            ".|svc|ipcnmp",
            ".|a\\..\\b|ipcnmp",
            "a/b|svc|ipcnmp",
            "x|y",
            ""};
}

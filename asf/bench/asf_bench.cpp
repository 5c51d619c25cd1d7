// Throughput over loopback TCP: an association's asf_drv_send and asf_drv_recv against plain
// Windows Sockets send and recv of the same message sizes, to the same echoing peer, measured in
// alternating rounds in one run. One unit of work is a message sent and its echo received.
//
//     asf_bench [--smoke]     then also the multiplexer's rows (asf/bench/mux_bench.cpp)
//     asf_bench mux [N]       the multiplexer's rows only, N sessions (8)
#include "asf/bench/bench_peer.h"
#include "asf/asf.h"
#include "asf/transports.h"

#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using clock_type = std::chrono::steady_clock;

} // namespace

bool start_peer(Peer *peer, const std::string &arguments)
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string command = path;
    command =
        "\"" + command.substr(0, command.find_last_of("\\/") + 1) + "asfpeer.exe\" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read, out_write, in_read;
    CreatePipe(&out_read, &out_write, &inherit, 0);
    CreatePipe(&in_read, &peer->input, &inherit, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(peer->input, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(out_write);
    CloseHandle(in_read);
    peer->process = started.hProcess;
    // The port line, and with it (or after it) the line "ready" of a peer that prints one.
    const bool until_ready = arguments.find("mux-serve") != std::string::npos;
    bool found = false;
    for (int lines = 0; lines < 2; ++lines) {
        std::string line;
        char c;
        DWORD got;
        while (ReadFile(out_read, &c, 1, &got, nullptr) && got && c != '\n')
            line += c;
        found |= sscanf(line.c_str(), "port %u", &peer->port) == 1;
        if (!until_ready)
            break;
    }
    CloseHandle(out_read);
    return found;
}

void stop_peer(Peer *peer)
{
    TerminateProcess(peer->process, 0);
    WaitForSingleObject(peer->process, 5000);
    CloseHandle(peer->process);
    CloseHandle(peer->input);
}

namespace
{

struct Association {
    asf_call_context context{};
    asf_association *association = nullptr;
};

bool connect_association(Association *a, unsigned port, size_t size)
{
    a->association = asf_assoc_create(&a->context, ASF_KIND_CLIENT, nullptr);
    a->context.current = a->association;
    a->context.timeout_ms = -1;
    asf_assoc_attach_request(&a->context, 0, "mw", "soctcp");
    const std::string address = "127.0.0.1|" + std::to_string(port) + "|soctcp";
    const asf_transport_request request{
        {ASF_ADDRESS_TEXT, address.c_str()}, int32_t(size + ASF_HEADER_ROOM), 0};
    return asf_drv_connect(&a->context, &request) == 0;
}

// One message out through the send slot and its echo back through the receive slot.
bool round_trip_association(Association *a, const std::string &message)
{
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(a->association, ASF_SLOT_SEND, &buffer) != 0)
        return false;
    memcpy(buffer->data, message.data(), message.size());
    buffer->length = int32_t(message.size());
    if (asf_drv_send(&a->context, buffer) != 0)
        return false;
    for (size_t got = 0; got < message.size();) {
        asf_buffer *in = nullptr;
        if (asf_drv_recv(&a->context, &in) != 0)
            return false;
        got += size_t(in->length);
        asf_assoc_put_buffer(a->association, ASF_SLOT_RECV, in);
    }
    return true;
}

} // namespace

bool round_trip_raw(SOCKET s, const std::string &message, std::vector<char> &in)
{
    for (size_t at = 0; at < message.size();) {
        const int sent = send(s, message.data() + at, int(message.size() - at), 0);
        if (sent <= 0)
            return false;
        at += size_t(sent);
    }
    for (size_t got = 0; got < message.size();) {
        const int n = recv(s, in.data(), int(in.size()), 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

SOCKET connect_raw(unsigned port)
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const BOOL on = TRUE;
    // The association's socket has no-delay too.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return INVALID_SOCKET;
    return s;
}

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && !strcmp(argv[1], "--smoke");
    if (soc_init(nullptr, nullptr, 1, "soctcp") != 0)
        return fprintf(stderr, "no sockets\n"), 1;
    if (argc > 1 && !strcmp(argv[1], "mux"))
        return run_mux_bench(argc > 2 ? atoi(argv[2]) : 8, false);
    Peer peer;
    if (!start_peer(&peer, "echo-server"))
        return fprintf(stderr, "asfpeer.exe did not start\n"), 1;

    int status = 0;
    for (const size_t size : {size_t(512), size_t(4096), size_t(32768)}) {
        const int per_round = smoke ? 5 : int(std::max<size_t>(20, 2000000 / (size * 8)));
        const int rounds = smoke ? 2 : 7;
        const std::string message(size, 'm');
        std::vector<char> in(65536);
        Association a;
        const SOCKET raw = connect_raw(peer.port);
        if (!connect_association(&a, peer.port, size) || raw == INVALID_SOCKET) {
            fprintf(stderr, "connect failed: %d %d\n", a.context.code, a.context.second_code);
            status = 1;
            break;
        }
        // The best round of each side, so that a pause of the machine counts against neither.
        double ours = 1e300, base = 1e300;
        bool ok = round_trip_association(&a, message) && round_trip_raw(raw, message, in);
        for (int round = 0; ok && round < rounds; ++round) {
            auto start = clock_type::now();
            for (int i = 0; ok && i < per_round; ++i)
                ok = round_trip_association(&a, message);
            ours = std::min(
                ours, std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
                          per_round);
            start = clock_type::now();
            for (int i = 0; ok && i < per_round; ++i)
                ok = round_trip_raw(raw, message, in);
            base = std::min(
                base, std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
                          per_round);
        }
        if (!ok) {
            fprintf(stderr, "exchange failed at %u bytes: %d\n", unsigned(size), a.context.code);
            status = 1;
            break;
        }
        const double mb = double(size) * 2 / 1e6;
        printf("ROW asf_tcp_%u ours_ns %.0f base_ns %.0f ratio %.3f\n", unsigned(size), ours, base,
               base / ours);
        printf("asf_tcp size=%u association=%.1fMB/s raw=%.1fMB/s ratio=%.3f\n", unsigned(size),
               mb / (ours / 1e9), mb / (base / 1e9), base / ours);
        fflush(stdout);
        asf_drv_close(&a.context, 0);
        asf_assoc_detach_request(a.association);
        asf_assoc_destroy(a.association);
        closesocket(raw);
    }
    CloseHandle(peer.input);
    WaitForSingleObject(peer.process, 5000);
    CloseHandle(peer.process);
    if (status == 0)
        status = run_mux_bench(8, smoke);
    return status;
}

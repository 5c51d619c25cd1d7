// The other end of the communication library's tests, in a second process. It listens on or
// connects to loopback TCP or a named pipe, then runs a script of steps given as arguments, and
// reports on standard output what it did and received, one line each:
//
//     asfpeer listen-tcp | connect-tcp PORT | listen-pipe NAME | connect-pipe NAME   [STEP...]
//     asfpeer busy-pipe NAME        holds the pipe's only instance until standard input closes
//     asfpeer bind PORT             tries to bind 127.0.0.1:PORT and says "bind ok" or "bind failed
//     E"
//
// Steps: send:HEX, sendn:N (N bytes of a fixed pattern), urgent:HEX (one out-of-band byte),
// recv:N (exactly N bytes, reported as "received HEX"), echo:N (N bytes sent back), sink (until
// the peer closes, reported as "sank N"), oob (waits for an out-of-band byte: "oob HEX"),
// sleep:MS, wait (until standard input closes).
//
// The multiplexer's modes mux-serve and mux-connect are in asfpeer_mux.cpp; the hand-over's
// serve --handover and child in asfpeer_handover.cpp.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

SOCKET sock = INVALID_SOCKET;
HANDLE pipe = INVALID_HANDLE_VALUE;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    printf("\n");
    fflush(stdout);
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char two[3];
    for (const uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

std::vector<uint8_t> unhex(const char *text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        const char two[3] = {text[i], text[i + 1], 0};
        bytes.push_back(uint8_t(strtoul(two, nullptr, 16)));
    }
    return bytes;
}

bool put(const uint8_t *data, size_t size, int flags = 0)
{
    while (size) {
        int done;
        if (sock != INVALID_SOCKET) {
            done = send(sock, reinterpret_cast<const char *>(data), int(size), flags);
        } else {
            DWORD written = 0;
            done = WriteFile(pipe, data, DWORD(size), &written, nullptr) ? int(written) : -1;
        }
        if (done <= 0)
            return false;
        data += done;
        size -= size_t(done);
    }
    return true;
}

int get(uint8_t *data, size_t size)
{
    if (sock != INVALID_SOCKET)
        return recv(sock, reinterpret_cast<char *>(data), int(size), 0);
    DWORD got = 0;
    return ReadFile(pipe, data, DWORD(size), &got, nullptr) ? int(got) : -1;
}

bool get_exactly(std::vector<uint8_t> &bytes, size_t size)
{
    bytes.resize(size);
    for (size_t at = 0; at < size;) {
        const int got = get(bytes.data() + at, size - at);
        if (got <= 0)
            return false;
        at += size_t(got);
    }
    return true;
}

void wait_for_input_end()
{
    char c;
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got)
        ;
}

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7 + 1) % 251);
    return bytes;
}

bool run_step(const std::string &step)
{
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const char *argument = colon == step.npos ? "" : step.c_str() + colon + 1;
    std::vector<uint8_t> bytes;
    if (verb == "send") {
        bytes = unhex(argument);
        return put(bytes.data(), bytes.size());
    }
    if (verb == "sendn") {
        bytes = pattern(strtoul(argument, nullptr, 10));
        return put(bytes.data(), bytes.size());
    }
    if (verb == "urgent") {
        bytes = unhex(argument);
        return put(bytes.data(), 1, MSG_OOB);
    }
    if (verb == "recv") {
        const bool whole = get_exactly(bytes, strtoul(argument, nullptr, 10));
        say("received %s", hex(bytes).c_str());
        return whole;
    }
    if (verb == "echo") {
        return get_exactly(bytes, strtoul(argument, nullptr, 10)) &&
               put(bytes.data(), bytes.size());
    }
    if (verb == "sink") {
        uint8_t chunk[65536];
        size_t total = 0;
        for (int got; (got = get(chunk, sizeof chunk)) > 0;)
            total += size_t(got);
        say("sank %u", unsigned(total));
        return true;
    }
    if (verb == "oob") {
        fd_set error_set;
        FD_ZERO(&error_set);
        FD_SET(sock, &error_set);
        timeval timeout{20, 0};
        char c = 0;
        if (select(0, nullptr, nullptr, &error_set, &timeout) != 1 ||
            recv(sock, &c, 1, MSG_OOB) != 1)
            return say("oob none"), false;
        say("oob %02x", uint8_t(c));
        return true;
    }
    if (verb == "sleep") {
        Sleep(strtoul(argument, nullptr, 10));
        return true;
    }
    if (verb == "wait") {
        wait_for_input_end();
        return true;
    }
    say("unknown step %s", step.c_str());
    return false;
}

sockaddr_in loopback(unsigned port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

unsigned local_port(SOCKET s)
{
    sockaddr_in address{};
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

DWORD WINAPI end_with_input(void *)
{
    wait_for_input_end();
    ExitProcess(0);
}

DWORD WINAPI echo_connection(void *parameter)
{
    const SOCKET s = SOCKET(parameter);
    std::vector<char> chunk(65536);
    for (int got; (got = recv(s, chunk.data(), int(chunk.size()), 0)) > 0;)
        for (int at = 0, sent; at < got; at += sent)
            if ((sent = send(s, chunk.data() + at, got - at, 0)) <= 0)
                return 0;
    closesocket(s);
    return 0;
}

std::string pipe_path(const char *name)
{
    return std::string("\\\\.\\pipe\\") + name;
}

} // namespace

int asfpeer_mux_main(int argc, char **argv);
int asfpeer_front_main(int argc, char **argv);
int asfpeer_handover_main(int argc, char **argv);

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (const int result = asfpeer_mux_main(argc, argv); result >= 0)
        return result;
    if (const int result = asfpeer_handover_main(argc, argv); result >= 0)
        return result;
    if (const int result = asfpeer_front_main(argc, argv); result >= 0)
        return result;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const std::string mode = argv[1];
    int first_step = 2;

    if (mode == "bind" && argc > 2) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(strtoul(argv[2], nullptr, 10));
        if (bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            say("bind ok");
        else
            say("bind failed %d", WSAGetLastError());
        return 0;
    }
    if (mode == "echo-server") {
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(0);
        bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        listen(listener, 4);
        say("port %u", local_port(listener));
        CreateThread(nullptr, 0, end_with_input, nullptr, 0, nullptr);
        for (;;) {
            const SOCKET client = accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return 1;
            const BOOL on = TRUE;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on),
                       sizeof on);
            CreateThread(nullptr, 0, echo_connection, reinterpret_cast<void *>(client), 0, nullptr);
        }
    }
    if (mode == "listen-tcp") {
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(0);
        bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        listen(listener, 4);
        say("port %u", local_port(listener));
        sock = accept(listener, nullptr, nullptr);
        closesocket(listener);
        if (sock == INVALID_SOCKET)
            return say("accept failed %d", WSAGetLastError()), 1;
        say("accepted");
    } else if (mode == "connect-tcp" && argc > 2) {
        sock = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(strtoul(argv[2], nullptr, 10));
        if (connect(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return say("connect failed %d", WSAGetLastError()), 1;
        say("local-port %u", local_port(sock));
        first_step = 3;
    } else if (mode == "listen-pipe" && argc > 2) {
        pipe = CreateNamedPipeA(pipe_path(argv[2]).c_str(), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                nullptr);
        say("ready");
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return say("connect failed %lu", GetLastError()), 1;
        say("accepted");
        first_step = 3;
    } else if ((mode == "connect-pipe" || mode == "busy-pipe") && argc > 2) {
        const std::string path = pipe_path(argv[2]);
        HANDLE server = INVALID_HANDLE_VALUE;
        if (mode == "busy-pipe")
            server = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                      1, 4096, 4096, 0, nullptr);
        for (int attempt = 0; attempt < 500; ++attempt) {
            pipe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            if (pipe != INVALID_HANDLE_VALUE)
                break;
            Sleep(20);
        }
        if (pipe == INVALID_HANDLE_VALUE)
            return say("open failed %lu", GetLastError()), 1;
        say(mode == "busy-pipe" ? "ready" : "connected");
        if (mode == "busy-pipe") {
            wait_for_input_end();
            CloseHandle(server);
            return 0;
        }
        first_step = 3;
    } else {
        return 2;
    }

    for (int i = first_step; i < argc; ++i)
        if (!run_step(argv[i])) {
            say("failed at %s", argv[i]);
            break;
        }
    say("done");
    if (sock != INVALID_SOCKET) {
        shutdown(sock, SD_SEND);
        closesocket(sock);
    }
    if (pipe != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(pipe);
        CloseHandle(pipe);
    }
    return 0;
}

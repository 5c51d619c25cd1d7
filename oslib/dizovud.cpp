// The message-service pipe client.
//
// The pipe is opened with identification-only impersonation: a process that created a pipe of
// that name before the service could otherwise act with the rights of the server that talks to it.
#include "oslib/dizovud.h"

#include "common/win_handle.h"
#include "oslib/dizovud_seam.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

dizovud_calls dizovud_os;

namespace
{

constexpr char pipe_name[] = "\\\\.\\pipe\\MorvelDizOvud";
constexpr char service_name[] = "DizOvud";
constexpr int connect_attempts = 10;
constexpr DWORD attempt_pause_ms = 1000, service_start_ms = 5000;
constexpr size_t request_max = 4095; // bytes before the terminating NUL

struct client_state {
    kernel_handle pipe;
    bool attempted = false;  // a first connection was tried
    bool broken = false;     // the next send reconnects
    bool handshake = false;  // accepted on the current connection
    bool first_sent = false; // a message was accepted
};
client_state client;

kernel_handle open_pipe()
{
    return kernel_handle(dizovud_os.create_file(pipe_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING,
                                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                                nullptr));
}

// Sends one message and reads the reply's first byte into *first. False when the transaction
// fails, which breaks the client.
bool transact(const char *request, size_t length, DWORD reply_size, char *first)
{
    char reply[32];
    DWORD got = 0;
    BOOL done = TransactNamedPipe(client.pipe.get(), const_cast<char *>(request), length, reply,
                                  reply_size, &got, nullptr);
    // A longer reply is not wrong, but its rest must not answer the next request.
    if (!done && GetLastError() == ERROR_MORE_DATA) {
        char rest[256];
        DWORD more;
        while (!ReadFile(client.pipe.get(), rest, sizeof rest, &more, nullptr) &&
               GetLastError() == ERROR_MORE_DATA) {
        }
        done = TRUE;
    }
    if (!done) {
        client.broken = true;
        return false;
    }
    *first = got > 0 ? reply[0] : '\0';
    return true;
}

// The acknowledged request gives 2 for the process's first accepted message, then 1.
int send_request(const std::string &request)
{
    char first;
    if (!transact(request.c_str(), request.size() + 1, 31, &first) || first != 'S')
        return -1;
    if (client.first_sent)
        return 1;
    client.first_sent = true;
    return 2;
}

bool usable()
{
    return (client.attempted && !client.broken) || dizovud_connect();
}

} // namespace

void dizovud_forget()
{
    client = {};
}

int dizovud_start_service(const char *name, int argument_count, const char **arguments,
                          uint32_t *error)
{
    const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const service_handle service(manager ? OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS)
                                         : nullptr);
    SERVICE_STATUS status;
    if (!service || !QueryServiceStatus(service.get(), &status)) {
        *error = GetLastError();
        return 0;
    }
    if (status.dwCurrentState != SERVICE_RUNNING) {
        if (!StartServiceA(service.get(), argument_count, arguments) &&
            GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
            *error = GetLastError();
            return 0;
        }
        dizovud_os.sleep_ms(service_start_ms);
    }
    *error = 0;
    return 1;
}

int dizovud_connect()
{
    const bool reconnect = client.broken;
    client.attempted = true;
    uint32_t error;
    if (!reconnect && !dizovud_start_service(service_name, 0, nullptr, &error)) {
        client.broken = true;
        return 0;
    }

    kernel_handle pipe;
    for (int attempt = 0; attempt < (reconnect ? 1 : connect_attempts); attempt++) {
        if ((pipe = open_pipe()))
            break;
        if (reconnect)
            break;
        const DWORD failure = GetLastError();
        if (attempt + 1 == connect_attempts)
            break;
        dizovud_os.sleep_ms(attempt_pause_ms);
        if (failure == ERROR_PIPE_BUSY)
            WaitNamedPipeA(pipe_name, NMPWAIT_USE_DEFAULT_WAIT);
    }
    if (!pipe) {
        client.broken = true;
        return 0;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
        client.broken = true;
        return 0;
    }
    client.pipe = std::move(pipe);
    client.broken = false;
    client.handshake = false;
    dizovud_handshake();
    return client.broken ? 0 : 1;
}

int dizovud_handshake()
{
    const char *server = std::getenv("DELVANTASERVER");
    char first;
    if (!server || !client.pipe || !transact(server, std::strlen(server), 32, &first))
        return 0;
    client.handshake = first == 'S';
    return client.handshake ? 1 : 0;
}

int dizovud_handshake_done()
{
    return client.handshake ? 1 : 0;
}

int dizovud_send(char kind, const char *text)
{
    if (!usable())
        return -2;
    if (!text || std::strlen(text) > DIZOVUD_TEXT_MAX)
        return -1;
    return send_request(std::string("S|") + kind + '|' + text);
}

int dizovud_send_fmt(char kind, const char *extra, const char *format, const char *argument,
                     const char *reference)
{
    if (!usable() || !format)
        return -1;
    std::string request = std::string("S|") + kind + '|';
    char formatted[request_max + 1];
    const int length = std::snprintf(formatted, sizeof formatted, format, argument ? argument : "");
    if (length < 0 || request.size() + length > request_max)
        return -1;
    request += formatted;
    // The formatted text's last character (its newline) does not count.
    const size_t compared = length > 0 ? length - 1 : 0;
    if (extra && (compared ? std::strncmp(extra, formatted, compared) != 0
                           : std::strcmp(extra, formatted) != 0))
        request.append(" ").append(extra);
    if (reference)
        request.append(" See Also:").append(reference);
    if (request.size() > request_max)
        return -1;
    return send_request(request) > 0 ? 1 : -1;
}

void msg_lf_to_crlf(char *text, int capacity)
{
    if (!text || capacity < 1)
        return;
    std::string converted;
    for (const char *at = text; *at && converted.size() < static_cast<size_t>(capacity - 1); at++) {
        if (*at == '\n')
            converted += '\r';
        converted += *at;
    }
    converted.resize(std::min(converted.size(), static_cast<size_t>(capacity - 1)));
    std::memcpy(text, converted.c_str(), converted.size() + 1);
}

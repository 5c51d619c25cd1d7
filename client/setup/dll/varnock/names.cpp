// The user's logon name and the computer's names. The host names come through Windows Sockets 1.1,
// which is stopped again on every path once it has started.
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <winsock.h>

#include <cstdio>

namespace
{

class SocketsSession
{
public:
    SocketsSession() : error_(WSAStartup(MAKEWORD(1, 1), &data_)) {}
    SocketsSession(const SocketsSession &) = delete;
    SocketsSession &operator=(const SocketsSession &) = delete;
    ~SocketsSession()
    {
        if (error_ == 0)
            WSACleanup();
    }

    int error() const { return error_; }

private:
    WSADATA data_;
    int error_;
};

int fail(char *error, const char *format, auto... arguments)
{
    if (error)
        std::snprintf(error, system_text_size, format, arguments...);
    return 0;
}

} // namespace

int __stdcall DLLGetUserName(char *buffer, unsigned long *size)
{
    return size && GetUserNameA(buffer, size);
}

int __stdcall DLLGetHostName(char *host_name, char *full_name, char *error)
{
    const SocketsSession sockets;
    if (sockets.error())
        return fail(error, "WSAStartup() failed (error = %d)", sockets.error());

    char name[system_text_size] = {};
    if (gethostname(name, sizeof name) == SOCKET_ERROR)
        return fail(error, "gethostname() failed (error = %d)", WSAGetLastError());
    name[sizeof name - 1] = '\0';
    copy_text(host_name, system_text_size, name);

    const hostent *entry = gethostbyname(name);
    if (!entry)
        return fail(error, "gethostbyname(%s) failed (error = %d)", name, WSAGetLastError());
    copy_text(full_name, system_text_size, entry->h_name);
    return 1;
}

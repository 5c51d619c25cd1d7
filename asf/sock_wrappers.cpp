// The socket wrappers with their rows of the error table, and net_wait over select.
#include "asf/sock.h"

#include "asf/net.h"
#include "oslib/nt_api.h"

#include <winsock2.h>

#include <ctime>

namespace
{

struct error_row {
    int wsa;
    int32_t nt;
};

// Each list ends with {0, 0}. Numbers are the library's errno set.
constexpr error_row accept_row[] = {
    {WSAEINTR, 4},        {WSAEFAULT, 14},         {WSAEINVAL, 22},  {WSAEMFILE, 24},
    {WSAEWOULDBLOCK, 35}, {WSAEINPROGRESS, 36},    {WSAENOTSOCK, 9}, {WSAEOPNOTSUPP, 45},
    {WSAENETDOWN, 50},    {WSANOTINITIALISED, 50}, {WSAENOBUFS, 55}, {0, 0}};
constexpr error_row bind_row[] = {{WSAEFAULT, 14},         {WSAEINVAL, 9},
                                  {WSAEINPROGRESS, 36},    {WSAENOTSOCK, 38},
                                  {WSAEAFNOSUPPORT, 49},   {WSAEADDRINUSE, 48},
                                  {WSAENETDOWN, 13},       {WSAENOBUFS, 55},
                                  {WSANOTINITIALISED, 50}, {0, 0}};
constexpr error_row close_row[] = {{WSAEINTR, 4},
                                   {WSAEWOULDBLOCK, 35},
                                   {WSAEINPROGRESS, 36},
                                   {WSAENOTSOCK, 9},
                                   {WSAENETDOWN, 50},
                                   {WSANOTINITIALISED, 50},
                                   {0, 0}};
constexpr error_row connect_row[] = {{WSAEINTR, 4},
                                     {WSAEFAULT, 14},
                                     {WSAEINVAL, 22},
                                     {WSAEMFILE, 9},
                                     {WSAEWOULDBLOCK, 36},
                                     {WSAEINPROGRESS, 36},
                                     {WSAENOTSOCK, 38},
                                     {WSAEDESTADDRREQ, 39},
                                     {WSAEAFNOSUPPORT, 47},
                                     {WSAEADDRINUSE, 48},
                                     {WSAEADDRNOTAVAIL, 49},
                                     {WSAENETDOWN, 50},
                                     {WSANOTINITIALISED, 50},
                                     {WSAENETUNREACH, 51},
                                     {WSAENOBUFS, 55},
                                     {WSAEISCONN, 56},
                                     {WSAETIMEDOUT, 60},
                                     {WSAECONNREFUSED, 61},
                                     {0, 0}};
constexpr error_row ioctl_row[] = {{WSAEINVAL, 22},   {WSAEINPROGRESS, 36},    {WSAENOTSOCK, 9},
                                   {WSAENETDOWN, 50}, {WSANOTINITIALISED, 50}, {0, 0}};
constexpr error_row listen_row[] = {{WSAEINVAL, 22},
                                    {WSAEMFILE, 24},
                                    {WSAEINPROGRESS, 36},
                                    {WSAENOTSOCK, 38},
                                    {WSAEOPNOTSUPP, 45},
                                    {WSAEADDRINUSE, 48},
                                    {WSAENETDOWN, 50},
                                    {WSANOTINITIALISED, 50},
                                    {WSAENOBUFS, 55},
                                    {WSAEISCONN, 56},
                                    {0, 0}};
constexpr error_row recv_row[] = {{WSAEINTR, 4},           {WSAEINVAL, 14},
                                  {WSAEWOULDBLOCK, 35},    {WSAEINPROGRESS, 36},
                                  {WSAENOTSOCK, 38},       {WSAEMSGSIZE, 40},
                                  {WSAEOPNOTSUPP, 9},      {WSAENETDOWN, 50},
                                  {WSANOTINITIALISED, 50}, {WSAECONNABORTED, 53},
                                  {WSAECONNRESET, 54},     {WSAENOTCONN, 57},
                                  {WSAESHUTDOWN, 58},      {0, 0}};
constexpr error_row send_row[] = {
    {WSAEINTR, 4},         {WSAEACCES, 13},         {WSAEFAULT, 14},
    {WSAEINVAL, 22},       {WSAEWOULDBLOCK, 35},    {WSAEINPROGRESS, 36},
    {WSAENOTSOCK, 38},     {WSAEMSGSIZE, 40},       {WSAEOPNOTSUPP, 45},
    {WSAENETDOWN, 50},     {WSANOTINITIALISED, 50}, {WSAENETRESET, 9},
    {WSAECONNABORTED, 53}, {WSAECONNRESET, 54},     {WSAENOBUFS, 55},
    {WSAENOTCONN, 57},     {WSAESHUTDOWN, 58},      {0, 0}};
constexpr error_row setopt_row[] = {{WSAEFAULT, 14},         {WSAEINVAL, 14},
                                    {WSAEINPROGRESS, 36},    {WSAENOTSOCK, 38},
                                    {WSAENOPROTOOPT, 42},    {WSAENETDOWN, 50},
                                    {WSANOTINITIALISED, 50}, {WSAENETRESET, 52},
                                    {WSAENOTCONN, 9},        {0, 0}};
constexpr error_row shutdown_row[] = {{WSAEINVAL, 22},
                                      {WSAEINPROGRESS, 36},
                                      {WSAENOTSOCK, 38},
                                      {WSAENETDOWN, 50},
                                      {WSANOTINITIALISED, 50},
                                      {WSAENOTCONN, 57},
                                      {0, 0}};
constexpr error_row socket_row[] = {{WSAEMFILE, 24},          {WSAEINPROGRESS, 36},
                                    {WSAEPROTOTYPE, 41},      {WSAEPROTONOSUPPORT, 43},
                                    {WSAESOCKTNOSUPPORT, 13}, {WSAEAFNOSUPPORT, 13},
                                    {WSAENETDOWN, 50},        {WSANOTINITIALISED, 50},
                                    {WSAENOBUFS, 55},         {0, 0}};

int32_t lookup(const error_row *row, int wsa)
{
    for (; row->wsa; ++row)
        if (row->wsa == wsa)
            return row->nt;
    return 0;
}

template <typename Result> Result checked(Result result, Result failure, const error_row *row)
{
    if (result == failure)
        if (const int32_t mapped = lookup(row, sock_calls.last_error()))
            tls_block.nt_errno = mapped;
    return result;
}

SOCKET native(net_socket s)
{
    return static_cast<SOCKET>(s);
}

} // namespace

const sock_api sock_system_calls = {
    [](int family, int type, int protocol) -> net_socket { return socket(family, type, protocol); },
    [](net_socket s, const void *address, int length) {
        return bind(native(s), static_cast<const sockaddr *>(address), length);
    },
    [](net_socket s, const void *address, int length) {
        return connect(native(s), static_cast<const sockaddr *>(address), length);
    },
    [](net_socket s, int backlog) { return listen(native(s), backlog); },
    [](net_socket s, void *address, int *length) -> net_socket {
        return accept(native(s), static_cast<sockaddr *>(address), length);
    },
    [](net_socket s, const void *data, int length, int flags) {
        return send(native(s), static_cast<const char *>(data), length, flags);
    },
    [](net_socket s, void *data, int length, int flags) {
        return recv(native(s), static_cast<char *>(data), length, flags);
    },
    [](net_socket s) { return closesocket(native(s)); },
    [](net_socket s, long command, unsigned long *argument) {
        return ioctlsocket(native(s), command, argument);
    },
    [](net_socket s, int level, int name, const void *value, int length) {
        return setsockopt(native(s), level, name, static_cast<const char *>(value), length);
    },
    [](net_socket s, int level, int name, void *value, int *length) {
        return getsockopt(native(s), level, name, static_cast<char *>(value), length);
    },
    [](net_socket s, int how) { return shutdown(native(s), how); },
    [](net_socket s, void *address, int *length) {
        return getsockname(native(s), static_cast<sockaddr *>(address), length);
    },
    [](net_socket s, void *address, int *length) {
        return getpeername(native(s), static_cast<sockaddr *>(address), length);
    },
    [](void *read, void *write, void *error, const void *timeout) {
        return select(0, static_cast<fd_set *>(read), static_cast<fd_set *>(write),
                      static_cast<fd_set *>(error),
                      static_cast<timeval *>(const_cast<void *>(timeout)));
    },
    [] { return WSAGetLastError(); },
};

sock_api sock_calls = sock_system_calls;

net_socket sock_accept(net_socket s, void *address, int *length)
{
    return checked(sock_calls.accept(s, address, length), NET_NO_SOCKET, accept_row);
}

int sock_bind(net_socket s, const void *address, int length)
{
    return checked(sock_calls.bind(s, address, length), SOCKET_ERROR, bind_row);
}

int sock_close(net_socket s)
{
    return checked(sock_calls.close(s), SOCKET_ERROR, close_row);
}

int sock_connect(net_socket s, const void *address, int length)
{
    return checked(sock_calls.connect(s, address, length), SOCKET_ERROR, connect_row);
}

int sock_ioctl(net_socket s, long command, unsigned long *argument)
{
    return checked(sock_calls.ioctl(s, command, argument), SOCKET_ERROR, ioctl_row);
}

int sock_listen(net_socket s, int backlog)
{
    return checked(sock_calls.listen(s, backlog), SOCKET_ERROR, listen_row);
}

int sock_recv(net_socket s, void *data, int length, int flags)
{
    return checked(sock_calls.recv(s, data, length, flags), SOCKET_ERROR, recv_row);
}

int sock_send(net_socket s, const void *data, int length, int flags)
{
    return checked(sock_calls.send(s, data, length, flags), SOCKET_ERROR, send_row);
}

int sock_setopt(net_socket s, int level, int name, const void *value, int length)
{
    return checked(sock_calls.setopt(s, level, name, value, length), SOCKET_ERROR, setopt_row);
}

int sock_shutdown(net_socket s, int how)
{
    return checked(sock_calls.shutdown(s, how), SOCKET_ERROR, shutdown_row);
}

net_socket sock_socket(int family, int type, int protocol)
{
    return checked(sock_calls.socket(family, type, protocol), NET_NO_SOCKET, socket_row);
}

int32_t sock_connect_errno(int wsa_error)
{
    return lookup(connect_row, wsa_error);
}

int net_wait(uintptr_t native_socket, int32_t seconds, int32_t milliseconds, int kind)
{
    if (seconds == 0 && milliseconds == 0)
        return 0;
    timeval timeout{};
    bool whole_seconds = seconds > 0;
    if (whole_seconds)
        timeout.tv_sec = seconds;
    else if (milliseconds < 1000)
        timeout.tv_usec = milliseconds * 1000;
    else {
        whole_seconds = true;
        seconds = milliseconds / 1000;
        timeout.tv_sec = seconds;
    }
    time_t start = 0;
    if (whole_seconds && (start = time(nullptr)) == time_t(-1))
        return -1;

    for (;;) {
        tls_block.nt_errno = 0;
        fd_set read_set, write_set, error_set;
        FD_ZERO(&read_set);
        FD_ZERO(&write_set);
        FD_ZERO(&error_set);
        const SOCKET s = native(native_socket);
        if (kind == NET_WAIT_READ || kind == NET_WAIT_ANY || kind == NET_WAIT_READ_OR_ERROR)
            FD_SET(s, &read_set);
        if (kind == NET_WAIT_WRITE || kind == NET_WAIT_ANY || kind == NET_WAIT_WRITE_OR_ERROR)
            FD_SET(s, &write_set);
        if (kind >= NET_WAIT_ANY)
            FD_SET(s, &error_set);
        const int ready = sock_calls.select(&read_set, &write_set, &error_set, &timeout);
        if (ready > 0)
            return 0;
        if (ready == 0)
            return -1;
        if (sock_calls.last_error() == WSAEINTR)
            tls_block.nt_errno = NET_EINTR;
        if (tls_block.nt_errno != NET_EINTR)
            return -1;
        if (whole_seconds) {
            const time_t now = time(nullptr);
            if (now == time_t(-1) || now - start > seconds)
                return -1;
            timeout.tv_sec = long(seconds - (now - start));
            timeout.tv_usec = 0;
        }
    }
}

// Thin wrappers around Windows Sockets. Each calls the function of its name through the table
// sock_calls (a test can stand in for the system there) and returns its result unchanged; on the
// error value it sets nt_errno from that wrapper's row of the error table, and leaves nt_errno
// as it was for an error the row does not list.
#pragma once

#include <cstdint>

using net_socket = uintptr_t;
constexpr net_socket NET_NO_SOCKET = ~uintptr_t(0);

// Socket errors as the transports test them (the BSD numbers).
enum : int32_t { NET_EINTR = 4, NET_EWOULDBLOCK = 35, NET_EINPROGRESS = 36, NET_EADDRINUSE = 48 };

struct sock_api {
    net_socket (*socket)(int family, int type, int protocol);
    int (*bind)(net_socket, const void *address, int length);
    int (*connect)(net_socket, const void *address, int length);
    int (*listen)(net_socket, int backlog);
    net_socket (*accept)(net_socket, void *address, int *length);
    int (*send)(net_socket, const void *data, int length, int flags);
    int (*recv)(net_socket, void *data, int length, int flags);
    int (*close)(net_socket);
    int (*ioctl)(net_socket, long command, unsigned long *argument);
    int (*setopt)(net_socket, int level, int name, const void *value, int length);
    int (*getopt)(net_socket, int level, int name, void *value, int *length);
    int (*shutdown)(net_socket, int how);
    int (*getsockname)(net_socket, void *address, int *length);
    int (*getpeername)(net_socket, void *address, int *length);
    // read, write and error are fd_set pointers, the time-out a timeval or null
    int (*select)(void *read, void *write, void *error, const void *timeout);
    int (*last_error)();
};
extern sock_api sock_calls;
extern const sock_api sock_system_calls;

net_socket sock_accept(net_socket, void *address, int *length);
int sock_bind(net_socket, const void *address, int length);
int sock_close(net_socket);
int sock_connect(net_socket, const void *address, int length);
int sock_ioctl(net_socket, long command, unsigned long *argument);
int sock_listen(net_socket, int backlog);
int sock_recv(net_socket, void *data, int length, int flags);
int sock_send(net_socket, const void *data, int length, int flags);
int sock_setopt(net_socket, int level, int name, const void *value, int length);
int sock_shutdown(net_socket, int how);
net_socket sock_socket(int family, int type, int protocol);

// The row of sock_connect for an error that a connect reports later (SO_ERROR); 0 when unlisted.
int32_t sock_connect_errno(int wsa_error);

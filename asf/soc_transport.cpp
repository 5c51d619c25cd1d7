// The socket transports soctcp (TCP streams) and socosi (ISO transport, sequenced packets) on one
// implementation. They differ in the socket they create, the native address, the address texts,
// the options and the per-thread pair of their urgent-data handler.
//
// A socket handed to a child process is inherited by handle value. Wine (8.0) differs from Windows
// there: in the child, send, getsockopt and closesocket report 10038 (not a socket) for the
// inherited handle while recv, select, shutdown and getsockname work and WriteFile writes to it.
// An inherited socket therefore falls back on the OS layer's write and close, and on getsockname
// for its check, only where the socket call reports 10038.
//
// Windows Sockets raises no urgent-data signal, so an armed connection watches for out-of-band
// data in its own receive waits and, when some is there, raises signal 16 on its thread through
// the OS layer's signal emulation; the handler then reads the byte out of band.
#include "asf/transports.h"

#include "asf/asf.h"
#include "asf/sock.h"
#include "clientrt/net_lookup.h"
#include "oslib/nt_api.h"
#include "oslib/nt_filio.h"
#include "oslib/nt_host.h"
#include "oslib/nt_sig.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

// The family marks both the socket and its native address: socket_of_kind compares it with the
// first two bytes of an inherited socket's local address.
constexpr int OSI_FAMILY = 7;
constexpr int OSI_TYPE = 5; // sequenced packets
constexpr int OSI_PROTOCOL = 29;
// A floor, not a limit: soc_connect takes the context's time-out where it is longer. A time-out of
// 5000 or a negative one waits 20000 ms, one of 30000 waits 30000.
constexpr int CONNECT_WAIT_MS = 20000;

// A call repeated while it is interrupted, with nt_errno cleared before each attempt: an earlier
// 4 that a wrapper left alone must not repeat it for ever.
template <typename Call> auto retried(Call call)
{
    // The cast gives -1 in the call's own result type, so the same test serves int results and
    // socket handles. Any failure other than an interruption goes back to the caller with nt_errno
    // as the call left it.
    for (;;) {
        tls_block.nt_errno = 0;
        const auto result = call();
        if (result != decltype(result)(-1) || tls_block.nt_errno != NET_EINTR)
            return result;
    }
}

soc_private *private_of(const net_connection *connection)
{
    // Null until new_private has run; callers that may come earlier, such as soc_accept and
    // soc_close, test the result before using it.
    return static_cast<soc_private *>(connection->priv);
}

bool is_osi(const net_connection *connection)
{
    return connection->protocol_id == NET_PROTO_SOCOSI;
}

int native_length(const net_connection *connection)
{
    // Callers keep native addresses in buffers of sizeof(soc_osi_native) for both transports, so
    // the length given to bind and connect has to come from here and not from the buffer.
    return is_osi(connection) ? int(sizeof(soc_osi_native)) : int(sizeof(sockaddr_in));
}

int fail(asf_call_context *context, int32_t code, int32_t second)
{
    // Returns -1 so that a caller can record the error and leave in one statement.
    net_set_error(context, code, second);
    return -1;
}

// The no-wait flag and the socket's own mode go together.
void set_nowait(net_connection *connection, net_socket s, bool on)
{
    // apply_timeout_mode decides from the flag alone whether the socket's mode has to change. A
    // flag set without the ioctl would let a call that must not wait block.
    if (on)
        net_set_nowait(connection);
    else
        net_clear_nowait(connection);
    unsigned long argument = on ? 1 : 0;
    retried([&] { return sock_ioctl(s, FIONBIO, &argument); });
}

void close_socket(net_socket s)
{
    // nt_errno outlives the close, so a caller may close first and report the earlier error
    // afterwards, as soc_listen does when its bind fails.
    const int32_t saved = tls_block.nt_errno;
    retried([&] { return sock_close(s); });
    tls_block.nt_errno = saved;
}

bool not_a_socket()
{
    // Reads the last socket error, so it has to be asked directly after the failed call, before
    // another socket call replaces that error.
    return sock_calls.last_error() == WSAENOTSOCK;
}

// Closes the connection's socket and leaves nt_errno as it was. The second close through the OS
// layer is tried for an inherited handle alone, and only when the socket close did not recognise
// it; otherwise that handle would stay open in this process.
void close_own_socket(const soc_private *own)
{
    const int32_t saved = tls_block.nt_errno;
    if (retried([&] { return sock_close(own->socket); }) != 0 && own->inherited && not_a_socket())
        nt_close(int(own->socket));
    tls_block.nt_errno = saved;
}

// One send call: the socket's own, or for an inherited socket that Windows Sockets does not know
// as one (Wine) the OS layer's write on its handle.
int send_some(const soc_private *own, const uint8_t *data, int32_t length)
{
    // May send less than `length`; soc_send loops over the rest.
    const int sent = retried([&] { return sock_send(own->socket, data, length, 0); });
    if (sent != SOCKET_ERROR || !own->inherited || !not_a_socket())
        return sent;
    // Both ways of failing come back as SOCKET_ERROR with the reason in nt_errno, so soc_send need
    // not know which call was used.
    const int written = retried([&] { return nt_write(int(own->socket), data, uint32_t(length)); });
    return written < 0 ? SOCKET_ERROR : written;
}

// The transport's own kind of socket: SO_TYPE, or where an inherited handle has none (Wine) a
// local address of the transport's family.
bool socket_of_kind(net_socket s, bool osi)
{
    int type = 0, size = sizeof type;
    // Where the option can be read it decides alone; the family is looked at only when the handle
    // is not known as a socket.
    if (sock_calls.getopt(s, SOL_SOCKET, SO_TYPE, &type, &size) == 0)
        return type == (osi ? OSI_TYPE : SOCK_STREAM);
    if (!not_a_socket())
        return false;
    alignas(8) uint8_t local[sizeof(soc_osi_native)] = {};
    int length = sizeof local;
    uint16_t family;
    // A name shorter than the two bytes of the family proves nothing, so it counts as the wrong
    // kind.
    if (sock_calls.getsockname(s, local, &length) != 0 || length < int(sizeof family))
        return false;
    memcpy(&family, local, sizeof family);
    return family == (osi ? OSI_FAMILY : AF_INET);
}

// Gives the connection a zeroed private record, or keeps the one it has, so a second listen on the
// same connection reuses its record. On failure the error is already in the context.
bool new_private(net_connection *connection, asf_call_context *context)
{
    if (!connection->priv)
        connection->priv = asf_zalloc(1, sizeof(soc_private));
    if (!connection->priv)
        return fail(context, NET_E_MEMORY, NT_ENOMEM), false;
    return true;
}

void drop_private(net_connection *connection)
{
    asf_free(1, connection->priv);
    // The cleared pointer is what tells soc_close and soc_accept that there is no socket to work
    // on.
    connection->priv = nullptr;
}

// Binds to `native`; the ISO transport raises the selector while the address is in use, and
// gives up after the last one rather than wrapping round.
int bind_native(net_connection *connection, net_socket s, void *native)
{
    for (;;) {
        // TCP gets a single attempt here. For ISO, soc_connect starts at selector 0, so with 0 and
        // 1 in use the third attempt binds 2.
        if (retried([&] { return sock_bind(s, native, native_length(connection)); }) == 0)
            return 0;
        if (!is_osi(connection) || tls_block.nt_errno != NET_EADDRINUSE)
            return -1;
        auto *osi = static_cast<soc_osi_native *>(native);
        // The selector is kept in network order, so it is swapped before the arithmetic and back
        // after it. The raised value stays in `native`, where the next bind reads it.
        const uint16_t selector = ntohs(osi->selector);
        if (selector == 0xFFFF)
            return -1;
        osi->selector = htons(uint16_t(selector + 1));
    }
}

net_socket new_socket(const net_connection *connection)
{
    return retried([&] {
        return is_osi(connection) ? sock_socket(OSI_FAMILY, OSI_TYPE, OSI_PROTOCOL)
                                  : sock_socket(AF_INET, SOCK_STREAM, 0);
    });
}

// ---- urgent data

int urgent_index(const net_connection *connection)
{
    // Index into the thread's asf_urgent pairs: there is one pair for each transport, so a thread
    // can watch one TCP and one ISO connection at a time.
    return is_osi(connection) ? 1 : 0;
}

// Declared ahead because urgent_deliver installs the same handlers that call it. A signal handler
// is given no more than the signal number, so each transport needs its own function to supply the
// index.
void urgent_handler_tcp(int);
void urgent_handler_osi(int);

// Runs inside the signal handler: finds the thread's armed connection for this transport, borrows
// the association's urgent receive buffer, reads one out-of-band byte into it and puts the buffer
// back, where soc_get_recv_buffer can fetch it. Returns 0 only when the byte was read.
int urgent_deliver(int index)
{
    // Installed again before anything can return early, so that the handler is in place for the
    // next signal whatever becomes of this one.
    nt_signal(ASF_SIGURG, index ? urgent_handler_osi : urgent_handler_tcp);
    asf_association *association = tls_block.asf_urgent[index].association;
    net_connection *connection = tls_block.asf_urgent[index].connection;
    asf_buffer *buffer = nullptr;
    // Without a pair, a private record or a free urgent buffer the byte is left unread, and the -1
    // makes the waiting receive stop watching for it.
    if (!association || !connection || !connection->priv ||
        asf_assoc_take_buffer(association, ASF_SLOT_RECV | ASF_SLOT_URGENT, &buffer) != 0)
        return -1;
    int result = -1;
    if (asf_assoc_valid_front(association)) {
        // Out of band only: the ordinary bytes in front of the mark stay for the receive.
        const net_socket s = private_of(connection)->socket;
        result = retried([&] { return sock_recv(s, buffer->base, 1, MSG_OOB); }) == 1 ? 0 : -1;
    }
    buffer->data = buffer->base;
    buffer->length = 1;
    asf_assoc_put_buffer(association, ASF_SLOT_RECV | ASF_SLOT_URGENT, buffer);
    return result;
}

void urgent_handler_tcp(int)
{
    // A handler returns nothing, so the outcome travels back to raise_urgent through the thread's
    // block.
    tls_block.asf_urgent_result = urgent_deliver(0);
}

void urgent_handler_osi(int)
{
    tls_block.asf_urgent_result = urgent_deliver(1);
}

// The flag alone is not enough: the pair belongs to the thread. A connection armed on another
// thread, or displaced here by a later one of the same transport, fails the second test and is
// received from without the urgent watch.
bool urgent_armed_here(const net_connection *connection)
{
    return (connection->flags & NET_URGENT_ARMED) &&
           tls_block.asf_urgent[urgent_index(connection)].connection == connection;
}

// Raises the urgent-data signal on this thread and runs its handler; true when it read the byte.
bool raise_urgent()
{
    // Set to failure beforehand, so that a signal that never reaches the handler does not pass for
    // a byte read.
    tls_block.asf_urgent_result = -1;
    if (nt_kill(nt_thread_id(), ASF_SIGURG) != 0)
        return false;
    // nt_kill only posts the signal; this call runs the handler, so the result can be read on the
    // next line.
    nt_signal_dispatch();
    return tls_block.asf_urgent_result == 0;
}

// Waits for readability as net_wait does, and delivers urgent data that arrives meanwhile.
// A negative time-out waits for ever, 0 only looks.
int wait_readable_with_urgent(net_socket s, int32_t timeout_ms)
{
    // Start of the whole wait. Each turn of the loop waits for what is left: with a time-out of
    // 500 and 200 ms gone, the next select gets 300. The unsigned subtraction stays right when the
    // tick count wraps round.
    const DWORD start = GetTickCount();
    bool watch_urgent = true;
    for (;;) {
        int32_t left = timeout_ms;
        if (timeout_ms > 0) {
            left = timeout_ms - int32_t(GetTickCount() - start);
            if (left < 0)
                left = 0;
        }
        // select overwrites its sets with the result, so they are filled anew on each turn.
        fd_set read_set, error_set;
        FD_ZERO(&read_set);
        FD_ZERO(&error_set);
        FD_SET(SOCKET(s), &read_set);
        if (watch_urgent)
            FD_SET(SOCKET(s), &error_set);
        // Seconds and microseconds: 2500 ms become 2 and 500000. For a negative time-out the value
        // is not used, since select is then given a null pointer.
        timeval timeout{left / 1000, (left % 1000) * 1000};
        const int ready =
            sock_calls.select(&read_set, nullptr, &error_set, timeout_ms < 0 ? nullptr : &timeout);
        // An interrupted wait starts again with the time that is left, so interruptions do not
        // lengthen it.
        if (ready < 0 && sock_calls.last_error() == WSAEINTR)
            continue;
        if (ready < 0)
            return -1;
        // Looked at before readability, so urgent data is delivered ahead of ordinary data that
        // arrived with it.
        if (ready > 0 && FD_ISSET(SOCKET(s), &error_set)) {
            // When the byte could not be read, the error set is left out from now on. The byte
            // would still be pending, select would return at once each time, and the loop would
            // spin without reaching the ordinary data.
            watch_urgent = raise_urgent();
            continue;
        }
        if (ready > 0)
            return 0;
        // Nothing is ready. With a time-out of 0 that still counts as success: soc_recv has put
        // the socket in no-wait mode by then, and its receive call reports the would-block itself.
        // A longer time-out has run out and fails.
        return timeout_ms == 0 ? 0 : -1;
    }
}

// Makes `connection` the one this thread watches for its transport, replacing an earlier one at
// the same index. It must run on the thread that will receive, since the pair, the handler and the
// message queue are per thread.
int urgent_setup(asf_association *association, net_connection *connection, int index)
{
    tls_block.asf_urgent[index].association = association;
    tls_block.asf_urgent[index].connection = connection;
    if (nt_signal(ASF_SIGURG, index ? urgent_handler_osi : urgent_handler_tcp) == NT_SIG_ERR)
        return -1;
    // The thread needs its message queue before a signal can be posted to it.
    nt_signal_dispatch();
    return 0;
}

// ---- address texts

struct address_parts {
    // Views into the caller's text: they are not zero-terminated and are valid only as long as
    // that text is. Calls that need a C string get a copy through copy_text.
    std::string_view host, service;
};

// Splits at the first and the last bar, so at least two are needed: "db01|5000|soctcp" gives host
// "db01" and service "5000". What follows the last bar is not looked at here. Either part may be
// empty.
bool split_address(const char *text, address_parts *parts)
{
    // The limit also guarantees that each part fits the name buffer of soc_parse_address_tcp.
    if (!text || strlen(text) > NET_ADDRESS_TEXT_MAX)
        return false;
    const std::string_view all(text);
    const size_t last = all.rfind('|');
    if (last == all.npos)
        return false;
    const std::string_view front = all.substr(0, last);
    const size_t first = front.find('|');
    if (first == front.npos)
        return false;
    parts->host = front.substr(0, first);
    parts->service = front.substr(first + 1);
    return true;
}

// A decimal port or selector; false for one beyond 16 bits.
bool decimal_16(std::string_view digits, uint16_t *value)
{
    // The characters must already be known to be digits; both callers check that first. An empty
    // text gives 0.
    uint32_t number = 0;
    for (const char c : digits) {
        number = number * 10 + uint32_t(c - '0');
        // Tested after each digit, so the 32-bit sum cannot overflow however long the text is:
        // "65536" fails at its last digit.
        if (number > 0xFFFF)
            return false;
    }
    *value = uint16_t(number);
    return true;
}

void copy_text(char *out, size_t size, std::string_view text)
{
    // Cuts a longer text to size - 1 characters, so the result is zero-terminated; `size` must be
    // at least 1.
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), length);
    out[length] = 0;
}

// The peer information's host entry, created when there is none yet.
int describe_peer(asf_peer_info **peer, int32_t kind, const char *text, asf_call_context *context)
{
    if (!*peer) {
        *peer = static_cast<asf_peer_info *>(asf_zalloc(1, sizeof(asf_peer_info)));
        if (!*peer)
            return fail(context, NET_E_MEMORY, NT_ENOMEM);
    }
    asf_peer_info *info = *peer;
    if (!info->host) {
        info->host = static_cast<asf_host_entry *>(asf_zalloc(1, sizeof(asf_host_entry)));
        if (!info->host)
            return fail(context, NET_E_MEMORY, NT_ENOMEM);
    }
    // The new text is copied before the old one is freed, so running out of memory leaves the
    // entry with its former text and kind. The host entry owns the copy.
    char *copy = asf_strdup(1, text);
    if (!copy)
        return fail(context, NET_E_MEMORY, NT_ENOMEM);
    asf_free(1, info->host->text);
    info->host->text = copy;
    info->host->kind = kind;
    return 0;
}

} // namespace

// ---- the slots

int soc_init(asf_call_context *, const asf_init_params *, int32_t, const char *)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return -1;
    // The start succeeded and was counted, so it has to be undone even though its version is
    // refused.
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        return -1;
    }
    return 0;
}

int soc_term(asf_call_context *, const asf_init_params *)
{
    // Windows Sockets counts its starts; this gives back the one that soc_init took.
    return WSACleanup() == 0 ? 0 : -1;
}

// Opens a client connection: parses the target, binds a local address, connects without blocking
// under a time limit, then sets the options and allocates the private record and buffers. The
// connection gets its record and handle only when all of that has succeeded; a failure after the
// socket exists goes through `failed`, which closes it.
int soc_connect(net_connection *connection, const asf_transport_request *request,
                asf_call_context *context)
{
    connection->flags |= NET_CONNECTING;
    // Comes before the other steps because address parsing, conversion and options all go through
    // the table it selects.
    if (net_select_ops(connection) != 0)
        return fail(context, NET_NO_TRANSPORT, 0);
    if (!request || request->address.kind != ASF_ADDRESS_TEXT)
        return fail(context, NET_E_ADDRESS, 0);
    if (connection->ops.parse_address(request->address.text, &connection->address, context,
                                      connection) != 0)
        return -1;
    connection->buffer_size = net_request_buffer_size(request);

    const net_socket s = new_socket(connection);
    if (s == NET_NO_SOCKET)
        return fail(context, NET_E_SOCKET, tls_block.nt_errno);
    const auto failed = [&](int32_t code, int32_t second) {
        close_socket(s);
        // The flag is cleared without set_nowait, because the socket whose mode it describes is
        // already closed.
        if (connection->flags & NET_NOWAIT)
            net_clear_nowait(connection);
        return fail(context, code, second);
    };

    alignas(8) uint8_t local[sizeof(soc_osi_native)] = {};
    if (is_osi(connection)) {
        // The ISO transport binds to this computer's own name, cut to 15 characters, and to the
        // first free selector. TCP leaves its port 0, so the system picks one.
        const char *computer = nt_computer_name();
        if (!computer)
            return failed(NET_E_SYSTEM, nt_errno_from_w32(GetLastError()));
        net_address self{};
        copy_text(self.osi.host, 16, computer);
        connection->ops.to_native(&self, local);
    } else {
        auto *in = reinterpret_cast<sockaddr_in *>(local);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (bind_native(connection, s, local) != 0)
        return failed(NET_E_BIND, tls_block.nt_errno);
    int length = sizeof local;
    // Records the address actually bound, including a port or selector chosen during the bind. On
    // a connecting connection `address` is the server and `other_address` this end.
    if (sock_calls.getsockname(s, local, &length) == 0)
        connection->ops.from_native(local, &connection->other_address);

    alignas(8) uint8_t server[sizeof(soc_osi_native)] = {};
    connection->ops.to_native(&connection->address, server);
    // A blocking connect could not be given a limit; in no-wait mode it returns at once and
    // net_wait bounds it.
    set_nowait(connection, s, true);
    if (retried([&] { return sock_connect(s, server, native_length(connection)); }) != 0) {
        if (tls_block.nt_errno != NET_EINPROGRESS)
            return failed(NET_E_CONNECT, tls_block.nt_errno);
        // Refused shows in the error set only, so the wait is for writable or in error.
        const int32_t wait_ms =
            context->timeout_ms > CONNECT_WAIT_MS ? context->timeout_ms : CONNECT_WAIT_MS;
        if (net_wait(s, 0, wait_ms, NET_WAIT_WRITE_OR_ERROR) != 0)
            return failed(NET_E_CONNECT, tls_block.nt_errno ? tls_block.nt_errno : 60);
        // The wait also ends when the connect fails, so the socket's pending error decides. An
        // error without a mapping is reported by its own number.
        int error = 0, size = sizeof error;
        if (sock_calls.getopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error) {
            const int32_t mapped = sock_connect_errno(error);
            return failed(NET_E_CONNECT, mapped ? mapped : error);
        }
        // Asks whether there really is a peer: the call fails on a socket that is not connected.
        // The address itself is not used.
        alignas(8) uint8_t peer[sizeof(soc_osi_native)];
        int peer_length = sizeof peer;
        if (sock_calls.getpeername(s, peer, &peer_length) != 0)
            return failed(NET_E_CONNECT, tls_block.nt_errno);
    }
    // Back to blocking, flag and socket together, the state that apply_timeout_mode starts from at
    // the first send or receive.
    set_nowait(connection, s, false);

    const uint32_t options = request->keep_alive ? SOC_OPTIONS_KEEPALIVE : SOC_OPTIONS_PLAIN;
    connection->ops.set_options(connection, s, options);
    if (!new_private(connection, context))
        return failed(NET_E_MEMORY, NT_ENOMEM);
    if (net_alloc_buffers(connection, context->current, context) != 0) {
        // `failed` closes the socket but does not know about the private record, so that is
        // released here.
        drop_private(connection);
        return failed(context->code, context->second_code);
    }
    *private_of(connection) = {s, options};
    connection->handle = s;
    return 0;
}

// Mode 0 opens a new listener from the request. Mode 2 opens one again on the address the
// connection already holds, with keep-alive as before. Any other mode does nothing and succeeds.
int soc_listen(net_connection *connection, const asf_transport_request *request, int mode,
               asf_call_context *context)
{
    if (mode != 0 && mode != 2)
        return 0;
    // Has to be set before the address is parsed and the options are set: it makes a host of "*"
    // mean every local address, and it makes common_options claim the port exclusively.
    connection->flags |= NET_LISTENING;
    if (!new_private(connection, context))
        return -1;
    const auto failed = [&](int32_t code, int32_t second) {
        drop_private(connection);
        return fail(context, code, second);
    };
    if (net_select_ops(connection) != 0)
        return failed(NET_NO_TRANSPORT, 0);
    uint32_t options;
    if (mode == 0) {
        if (!request || request->address.kind != ASF_ADDRESS_TEXT)
            return failed(NET_E_ADDRESS, 0);
        if (connection->ops.parse_address(request->address.text, &connection->address, context,
                                          connection) != 0)
            return failed(context->code, context->second_code);
        connection->buffer_size = net_request_buffer_size(request);
        options = request->keep_alive ? SOC_OPTIONS_KEEPALIVE : SOC_OPTIONS_PLAIN;
    } else {
        // The request is not consulted in mode 2. Whether keep-alive was on is read from
        // options_set, which is why that field is cleared only further down.
        options =
            connection->options_set & NET_OPT_KEEPALIVE ? SOC_OPTIONS_KEEPALIVE : SOC_OPTIONS_PLAIN;
    }
    const net_socket s = new_socket(connection);
    if (s == NET_NO_SOCKET)
        return failed(NET_E_SOCKET, tls_block.nt_errno);
    // The option functions only add bits for what they managed to set, so old bits would otherwise
    // survive.
    connection->options_set = 0;
    // Before the bind, because exclusive use of the address takes effect at bind time.
    connection->ops.set_options(connection, s, options);
    alignas(8) uint8_t native[sizeof(soc_osi_native)] = {};
    connection->ops.to_native(&connection->address, native);
    if (bind_native(connection, s, native) != 0) {
        close_socket(s);
        return failed(NET_E_BIND, tls_block.nt_errno);
    }
    // Port 0 took a free port: that one is the listener's address from now on, so that a
    // listen again (mode 2) comes back on it.
    if (!is_osi(connection) && connection->address.tcp.port == 0) {
        sockaddr_in bound{};
        int length = sizeof bound;
        if (sock_calls.getsockname(s, &bound, &length) == 0)
            connection->address.tcp.port = bound.sin_port;
    }
    // A socket that does not listen must not pass for a listener.
    if (retried([&] { return sock_listen(s, 512); }) != 0) {
        const int32_t error = tls_block.nt_errno;
        close_socket(s);
        return failed(NET_E_SYSTEM, error);
    }
    *private_of(connection) = {s, options};
    connection->handle = s;
    // A listener opened again after soc_close still carries this flag.
    connection->flags &= ~NET_CLOSED;
    return 0;
}

// Takes one client from the listener into `accepted`, whose connection must already have its
// operation table, since nothing here selects one. The new connection gets its own private record
// and buffers and takes over the listener's option flags. Each failure after the accept closes the
// new socket; the listener stays as it was.
int soc_accept(net_connection *listener, asf_association *accepted, asf_peer_info **peer,
               asf_call_context *context)
{
    const soc_private *own = private_of(listener);
    if (!own)
        return fail(context, NET_E_ACCEPT, NT_EBADF);
    alignas(8) uint8_t native[sizeof(soc_osi_native)] = {};
    int length = sizeof native;
    const net_socket s = retried([&] { return sock_accept(own->socket, native, &length); });
    if (s == NET_NO_SOCKET)
        return fail(context, NET_E_ACCEPT, tls_block.nt_errno);

    net_connection *connection = &accepted->driver_state->connection;
    // On an accepted connection `other_address` is the client's address; the peer text is made
    // from it.
    connection->ops.from_native(native, &connection->other_address);
    if (connection->ops.format_address &&
        connection->ops.format_address(&connection->other_address, peer, connection, context) !=
            0) {
        close_socket(s);
        return -1;
    }
    // The listening flag must go before the options are set, or common_options would treat the
    // client's socket as a listener's.
    connection->flags = (connection->flags & ~NET_LISTENING) | NET_ACCEPTED;
    connection->options_set = 0;
    connection->ops.set_options(connection, s, own->option_flags);
    // new_private keeps a record that is already there, so the pointer is cleared to make sure
    // this connection gets one of its own.
    connection->priv = nullptr;
    if (!new_private(connection, context) ||
        net_alloc_buffers(connection, accepted, context) != 0) {
        if (connection->priv)
            drop_private(connection);
        close_socket(s);
        return fail(context, NET_E_MEMORY, NT_ENOMEM);
    }
    *private_of(connection) = {s, own->option_flags};
    connection->handle = s;
    return 0;
}

namespace
{

// The time-out rules that send and receive share: a negative time-out blocks, 0 never waits.
void apply_timeout_mode(net_connection *connection, net_socket s, int32_t timeout_ms)
{
    // The mode is changed only when the flag disagrees. A positive time-out leaves it alone, since
    // the wait before the call sets the limit.
    if (timeout_ms < 0 && (connection->flags & NET_NOWAIT))
        set_nowait(connection, s, false);
    else if (timeout_ms == 0 && !(connection->flags & NET_NOWAIT))
        set_nowait(connection, s, true);
}

} // namespace

// Sends the whole buffer, going round again after each partial send. The time-out bounds only the
// wait before the first byte.
int soc_send(net_connection *connection, asf_buffer *buffer, asf_call_context *context)
{
    const net_socket s = private_of(connection)->socket;
    const int32_t timeout = context->timeout_ms;
    apply_timeout_mode(connection, s, timeout);
    if (timeout >= 0 && net_wait(s, 0, timeout, NET_WAIT_WRITE_OR_ERROR) != 0) {
        net_give_back(context, ASF_SLOT_SEND, buffer);
        return fail(context, NET_STATUS_WOULD_BLOCK, 0);
    }
    while (buffer->length > 0) {
        const int sent = send_some(private_of(connection), buffer->data, buffer->length);
        if (sent == SOCKET_ERROR) {
            // On this path the buffer is not given back. Its data and length already describe the
            // unsent rest: of 1000 bytes with 300 sent, length is 700.
            if (tls_block.nt_errno == NET_EWOULDBLOCK)
                return fail(context, NET_STATUS_WOULD_BLOCK, 0);
            // Saved first, because giving the buffer back may change nt_errno.
            const int32_t error = tls_block.nt_errno;
            net_give_back(context, ASF_SLOT_SEND, buffer);
            return fail(context, NET_E_SYSTEM, error);
        }
        buffer->data += sent;
        buffer->length -= sent;
    }
    net_give_back(context, ASF_SLOT_SEND, buffer);
    return 0;
}

// Receives once, up to the buffer's size, so one call may bring part of a message or more than one
// send. The caller passes its own buffer or null; for null one is taken from the association's
// receive slot, and `*buffer` is set only on success.
int soc_recv(net_connection *connection, asf_buffer **buffer, asf_call_context *context)
{
    asf_buffer *into = *buffer;
    const bool from_slot = !into;
    if (from_slot && asf_assoc_take_buffer(context->current, ASF_SLOT_RECV, &into) != 0)
        return fail(context, NET_E_NO_RECV_BUFFER, 0);
    const auto failed = [&](int32_t code, int32_t second) {
        // A buffer from the slot goes back there. One that the caller brought stays with the
        // caller.
        if (from_slot)
            asf_assoc_put_buffer(context->current, ASF_SLOT_RECV, into);
        return fail(context, code, second);
    };
    const net_socket s = private_of(connection)->socket;
    const int32_t timeout = context->timeout_ms;
    apply_timeout_mode(connection, s, timeout);
    // An armed connection uses the watching wait even for a negative time-out, where an unarmed
    // one goes straight to the blocking receive; inside that call urgent data would go unnoticed.
    if (urgent_armed_here(connection)) {
        if (wait_readable_with_urgent(s, timeout) != 0)
            return failed(NET_STATUS_WOULD_BLOCK, 0);
    } else if (timeout >= 0 && net_wait(s, 0, timeout, NET_WAIT_READ_OR_ERROR) != 0) {
        return failed(NET_STATUS_WOULD_BLOCK, 0);
    }
    const int got = retried([&] { return sock_recv(s, into->base, into->size, 0); });
    if (got > 0) {
        into->length = got;
        into->data = into->base;
        *buffer = into;
        return 0;
    }
    // The peer has ended its sending side. This is reported as an error too, but nt_errno was
    // cleared before the call, so the second code is not left over from an earlier failure.
    if (got == 0) {
        into->length = 0;
        return failed(NET_E_SYSTEM, tls_block.nt_errno);
    }
    if (tls_block.nt_errno == NET_EWOULDBLOCK)
        return failed(NET_STATUS_WOULD_BLOCK, 0);
    return failed(NET_E_SYSTEM, tls_block.nt_errno);
}

int soc_send_urgent(net_connection *connection, asf_buffer *buffer, asf_call_context *context)
{
    // A connection that was not opened by soc_connect sends nothing here and reports success.
    if (!(connection->flags & NET_CONNECTING))
        return 0;
    const net_socket s = private_of(connection)->socket;
    // With TCP only the last byte of an out-of-band send is urgent; the receiving side reads
    // exactly one byte.
    const int sent = retried([&] { return sock_send(s, buffer->data, buffer->length, MSG_OOB); });
    // Kept before the buffer goes back to its slot, which may change nt_errno.
    const int32_t error = tls_block.nt_errno;
    asf_assoc_put_buffer(context->current, ASF_SLOT_SEND | ASF_SLOT_URGENT, buffer);
    if (sent == SOCKET_ERROR) {
        // Only the second code is filled in; the context's main code stays as it was.
        context->second_code = error;
        return -1;
    }
    return 0;
}

int soc_get_recv_buffer(net_connection *, asf_buffer **buffer, asf_call_context *context)
{
    // Takes the buffer that urgent_deliver filled and put back. The caller holds it from here on.
    if (asf_assoc_take_buffer(context->current, ASF_SLOT_RECV | ASF_SLOT_URGENT, buffer) != 0)
        return fail(context, NET_E_NO_URGENT, 0);
    return 0;
}

// Ends this process's use of the socket. Depending on the flags it closes the handle quietly,
// shuts the connection down and closes it, or leaves it open for a child. In each case the thread
// stops watching the connection and its buffers are released.
int soc_close(net_connection *connection, uint32_t close_flags, asf_call_context *context)
{
    soc_private *own = private_of(connection);
    if (!own)
        return 0;
    // Closes this process's handle without a shutdown, which would end the connection for every
    // process that holds the socket. 0x8000 counts in any combination, 0x200 only alone: 0x300
    // goes to the other branch and leaves the socket open.
    if (close_flags & 0x8000 || close_flags == 0x200) {
        close_own_socket(own);
    } else {
        connection->flags |= NET_CLOSED;
        // With 0x100 a child owns the socket now, and may not have started yet. It stays open
        // through the transports' end too: stopping Windows Sockets would close it with the
        // process's other sockets, but the OS layer's host-name start keeps it started.
        if (!(close_flags & 0x100)) {
            retried([&] { return sock_shutdown(own->socket, SD_BOTH); });
            close_own_socket(own);
        }
    }
    // Cleared so that a later signal does not reach a connection that is closed. The test spares a
    // pair that another connection of the same transport has taken over.
    auto &pair = tls_block.asf_urgent[urgent_index(connection)];
    if (pair.connection == connection)
        pair = {};
    connection->handle = 0;
    net_free_buffers(connection, context);
    return 0;
}

// Writes the record that soc_import_state reads in the child: the socket handle in word 0, the
// option flags in word 3, and zeros between that the reader ignores.
int soc_export_state(net_connection *connection, asf_marshal_buffer *buffer,
                     asf_call_context *context)
{
    auto *record = static_cast<uint32_t *>(asf_buf_reserve(buffer, SOC_STATE_RECORD_SIZE, nullptr));
    if (!record)
        return fail(context, -1, tls_block.nt_errno);
    const soc_private *own = private_of(connection);
    // The child takes the socket by inheritance: its handle must be inheritable.
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(own->socket), HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT))
        return fail(context, -1, nt_errno_from_w32(GetLastError()));
    const uint32_t words[4] = {uint32_t(own->socket), 0, 0, own->option_flags};
    memcpy(record, words, sizeof words);
    return 0;
}

int soc_import_state(net_connection *connection, asf_marshal_buffer *buffer,
                     asf_call_context *context)
{
    // Reserves the same size as the export, so that whatever follows in the buffer stays in step.
    const void *record = asf_buf_reserve(buffer, SOC_STATE_RECORD_SIZE, nullptr);
    if (!record)
        return fail(context, -1, tls_block.nt_errno);
    // Copied out of the record, which need not be aligned for 32-bit access.
    uint32_t words[4];
    memcpy(words, record, sizeof words);
    if (net_select_ops(connection) != 0)
        return fail(context, NET_NO_TRANSPORT, 0);
    // The handle comes from another process: it must be a socket of this transport's kind.
    if (!socket_of_kind(net_socket(words[0]), is_osi(connection)))
        return fail(context, ASF_E_PARAMETER, 0);
    if (!new_private(connection, context))
        return -1;
    if (net_alloc_buffers(connection, context->current, context) != 0) {
        drop_private(connection);
        return -1;
    }
    *private_of(connection) = {net_socket(words[0]), words[3], true};
    // The third value stored above marks the socket as inherited, which is what allows send_some
    // and close_own_socket to use the OS layer.
    connection->handle = net_socket(words[0]);
    // Failing to arm is not an error: the connection then works without the urgent watch. The pair
    // belongs to the importing thread, so that thread has to do the receiving.
    if (connection->ops.arm_urgent(context->current, connection) == 0)
        connection->flags |= NET_URGENT_ARMED;
    return 0;
}

int soc_get_handle(net_connection *connection, net_attribute *attribute, asf_call_context *)
{
    // Without a private record both result words hold NET_NO_SOCKET and the call still succeeds.
    const net_socket s = connection->priv ? private_of(connection)->socket : NET_NO_SOCKET;
    attribute->result[0] = attribute->result[1] = s;
    return 0;
}

// Turns "host|service|..." into an address and port in network order. The service may be empty for
// port 0, a number or a service name; the host may be dotted, a name, or begin with a star.
// `address` is written only when both parts are resolved.
int soc_parse_address_tcp(const char *text, net_address *address, asf_call_context *context,
                          net_connection *connection)
{
    address_parts parts;
    if (!split_address(text, &parts))
        return fail(context, NET_E_ADDRESS, 0);
    char name[NET_ADDRESS_TEXT_MAX + 1];

    uint16_t port = 0;
    if (!parts.service.empty()) {
        copy_text(name, sizeof name, parts.service);
        if (net_all_digits(name)) {
            if (!decimal_16(parts.service, &port))
                return fail(context, NET_E_ADDRESS, 0);
            // Swapped here because the number was read in host order; the port from the service
            // lookup below is stored without a swap.
            port = htons(port);
        } else {
            net_serv_record service{};
            if (net_serv_by_name(name, "tcp", &service) != 0) {
                copy_text(context->text, sizeof context->text, name);
                return fail(context, NET_E_SERVICE, 0);
            }
            port = uint16_t(service.port);
        }
    }

    std::string_view host = parts.host;
    uint32_t ip = 0;
    // For a listener a leading star means all local addresses, whatever follows it. For any other
    // connection, or none, the star is dropped and the rest is looked up: "*db01" becomes "db01".
    if (!host.empty() && host[0] == '*' && connection && (connection->flags & NET_LISTENING)) {
        ip = htonl(INADDR_ANY);
    } else {
        if (!host.empty() && host[0] == '*')
            host.remove_prefix(1);
        copy_text(name, sizeof name, host);
        // Digits and dots only. Such a text is not tried as a host name when it turns out to be
        // malformed; it fails at once.
        const bool dotted =
            !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
        net_host_record record{};
        // The conversion happens in the condition, so the branch is empty. INADDR_NONE stands for
        // a malformed text and also for the broadcast address, so that is refused as well.
        if (dotted && (ip = inet_addr(name)) != INADDR_NONE) {
        } else if (!dotted && net_host_by_name(name, &record) == 0 && record.address_length == 4) {
            memcpy(&ip, record.address, 4);
        } else {
            // The name that could not be resolved goes into the context with the error, as for an
            // unknown service above.
            copy_text(context->text, sizeof context->text, name);
            return fail(context, NET_E_HOST, 0);
        }
    }
    address->tcp.address = ip;
    address->tcp.port = port;
    return 0;
}

// The host is kept as a name and not looked up. The service must be a number: an empty one gives
// selector 0, and letters or a value above 65535 are refused.
int soc_parse_address_osi(const char *text, net_address *address, asf_call_context *context,
                          net_connection *)
{
    address_parts parts;
    uint16_t selector = 0;
    // The host must be shorter than its field, so that the closing zero fits and the name is
    // refused rather than cut.
    if (!split_address(text, &parts) || parts.host.size() >= sizeof address->osi.host ||
        parts.service.find_first_not_of("0123456789") != std::string_view::npos ||
        !decimal_16(parts.service, &selector))
        return fail(context, NET_E_ADDRESS, 0);
    memset(&address->osi, 0, sizeof address->osi);
    copy_text(address->osi.host, sizeof address->osi.host, parts.host);
    address->osi.selector = htons(selector);
    return 0;
}

int soc_format_address_tcp(const net_address *address, asf_peer_info **peer,
                           net_connection *connection, asf_call_context *context)
{
    // In host order for the comparisons with the INADDR constants and for the hexadecimal text;
    // the comparisons between stored addresses need no swap.
    const uint32_t ip = ntohl(address->tcp.address);
    char host[256];
    int32_t kind = 8;
    if (ip == INADDR_LOOPBACK) {
        strcpy(host, "localhost");
    } else if (ip == INADDR_ANY) {
        strcpy(host, "WILDCARD");
    } else if (address->tcp.address == connection->other_address.tcp.address &&
               address->tcp.address == connection->address.tcp.address) {
        // Both ends have the same address, so the peer is this computer and its own name is used
        // without a lookup. soc_accept passes `other_address` itself, so there the comparison with
        // `address` decides.
        if (nt_hostname(host, sizeof host) != 0)
            return fail(context, NET_E_MEMORY, tls_block.nt_errno);
    } else {
        net_host_record record{};
        if (net_host_by_addr(&address->tcp.address, 4, AF_INET, &record) == 0) {
            copy_text(host, sizeof host, record.name);
        } else {
            // No name was found, which does not fail the call: the text then carries the address
            // in hexadecimal, and the kind changes from 8 to 2 to show it.
            snprintf(host, sizeof host, "%x", ip);
            kind = 2;
        }
    }
    char text[NET_ADDRESS_TEXT_MAX + 1];
    snprintf(text, sizeof text, "%s|%u|%s", host, unsigned(ntohs(address->tcp.port)),
             connection->protocol_name);
    return describe_peer(peer, kind, text, context);
}

int soc_format_address_osi(const net_address *address, asf_peer_info **peer,
                           net_connection *connection, asf_call_context *context)
{
    char text[NET_ADDRESS_TEXT_MAX + 1];
    // The precision bounds the host to 31 characters.
    snprintf(text, sizeof text, "%.31s|%u|%s", address->osi.host,
             unsigned(ntohs(address->osi.selector)), connection->protocol_name);
    return describe_peer(peer, 8, text, context);
}

int soc_native_address_tcp(const net_address *address, void *native)
{
    // Both forms hold port and address in network order, so nothing is swapped. Building the
    // structure locally and copying it asks no alignment of `native`, which must have room for all
    // of it.
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = address->tcp.port;
    in.sin_addr.s_addr = address->tcp.address;
    memcpy(native, &in, sizeof in);
    return 0;
}

int soc_native_address_osi(const net_address *address, void *native)
{
    soc_osi_native osi{};
    const size_t length = strnlen(address->osi.host, sizeof address->osi.host - 1);
    osi.family = OSI_FAMILY;
    // Counts the two bytes of the selector as well as the name: "db01" gives 6.
    // soc_from_native_osi subtracts them again.
    osi.taddr_length = uint16_t(length + 2);
    osi.selector_length = 2;
    osi.selector = address->osi.selector;
    memcpy(osi.host, address->osi.host, length);
    memcpy(native, &osi, sizeof osi);
    return 0;
}

int soc_from_native_tcp(const void *native, net_address *address)
{
    sockaddr_in in;
    memcpy(&in, native, sizeof in);
    address->tcp.address = in.sin_addr.s_addr;
    address->tcp.port = in.sin_port;
    return 0;
}

int soc_from_native_osi(const void *native, net_address *address)
{
    soc_osi_native osi;
    memcpy(&osi, native, sizeof osi);
    // A length below 2 has no room for a name and gives an empty one; without the test the
    // subtraction would wrap to a huge value.
    size_t length = osi.taddr_length >= 2 ? osi.taddr_length - 2u : 0;
    if (length > sizeof address->osi.host - 1)
        length = sizeof address->osi.host - 1;
    // Zeroed before the copy of at most size - 1 bytes, which leaves the host zero-terminated.
    memset(&address->osi, 0, sizeof address->osi);
    memcpy(address->osi.host, osi.host, length);
    address->osi.selector = osi.selector;
    return 0;
}

namespace
{

// Sets what both transports share. A refused option does not fail the connection; its bit is
// simply missing from options_set, from which soc_listen later learns whether keep-alive was on.
int common_options(net_connection *connection, net_socket s, uint32_t option_flags)
{
    const int on = 1;
    // A listener takes its port for itself: with address reuse another process could bind it
    // too and take the listener's clients.
    if (connection->flags & NET_LISTENING)
        sock_setopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, &on, sizeof on);
    else
        sock_setopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // 15 and 13 differ in the value 2; the value 4 is set in both.
    if ((option_flags & 2) && sock_setopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0)
        connection->options_set |= NET_OPT_KEEPALIVE;
    // Linger on, 60 seconds: closing a blocking socket with unsent data may hold the thread up to
    // that long while the data goes out.
    const linger wait{1, 60};
    if (sock_setopt(s, SOL_SOCKET, SO_LINGER, &wait, sizeof wait) == 0)
        connection->options_set |= NET_OPT_LINGER;
    return 0;
}

} // namespace

int soc_options_tcp(net_connection *connection, uintptr_t s, uint32_t option_flags)
{
    common_options(connection, s, option_flags);
    const int on = 1;
    // Small messages go out at once instead of being held back to be joined with later ones.
    if (sock_setopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
        connection->options_set |= NET_OPT_NODELAY;
    return 0;
}

int soc_options_osi(net_connection *connection, uintptr_t s, uint32_t option_flags)
{
    return common_options(connection, s, option_flags);
}

int soc_urgent_setup_tcp(asf_association *association, net_connection *connection)
{
    return urgent_setup(association, connection, 0);
}

int soc_urgent_setup_osi(asf_association *association, net_connection *connection)
{
    return urgent_setup(association, connection, 1);
}

namespace
{

// Fills slots for which these transports have nothing to do; the caller sees success.
int zero()
{
    return 0;
}

int no_control(net_connection *, void *, asf_call_context *)
{
    return 0;
}

// Filled by position, so the order must follow the members of net_ops exactly. Two slots with the
// same signature could change places without a compile error.
constexpr net_ops tcp_ops = {
    soc_init,
    soc_term,
    soc_connect,
    soc_listen,
    soc_accept,
    soc_send,
    soc_recv,
    soc_send_urgent,
    soc_get_recv_buffer,
    soc_close,
    soc_export_state,
    soc_import_state,
    soc_get_handle,
    no_control,
    soc_parse_address_tcp,
    soc_format_address_tcp,
    zero,
    soc_native_address_tcp,
    soc_from_native_tcp,
    soc_options_tcp,
    soc_urgent_setup_tcp,
    zero,
};

// The ISO transport differs only in its addresses, options and urgent-data pair.
constexpr net_ops osi_ops = [] {
    // Starts as a copy, so a slot changed in tcp_ops changes here too unless it is replaced below.
    net_ops ops = tcp_ops;
    ops.parse_address = soc_parse_address_osi;
    ops.format_address = soc_format_address_osi;
    ops.to_native = soc_native_address_osi;
    ops.from_native = soc_from_native_osi;
    ops.set_options = soc_options_osi;
    ops.arm_urgent = soc_urgent_setup_osi;
    return ops;
}();

} // namespace

const net_ops soc_tcp_ops = tcp_ops;
const net_ops soc_osi_ops = osi_ops;

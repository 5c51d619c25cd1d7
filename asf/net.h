// The transport framework: the protocol table, the 22-slot operation vector, the connection record
// and the helpers every transport shares. Portable: the transports themselves are the Win32 part.
//
// Every slot returns 0 or -1 and leaves its error pair in the call context. An association copies
// its transport's vector into its connection record and calls the transport only through it.
#pragma once

#include <cstddef>
#include <cstdint>

struct asf_association;
struct asf_buffer;
struct asf_call_context;
struct asf_init_params;
struct asf_marshal_buffer;
struct asf_peer_info;
struct asf_transport_request;
struct net_connection;

// Flags of net_connection::flags.
enum : uint32_t {
    NET_CONNECTING = 0x1,
    NET_ACCEPTED = 0x2,
    NET_CLOSED = 0x20,
    NET_LISTENING = 0x40,
    NET_NOWAIT = 0x80,
    NET_URGENT_ARMED = 0x100,
};

// Bits of net_connection::options_set: what set_options managed to set.
enum : uint32_t { NET_OPT_KEEPALIVE = 0x4, NET_OPT_LINGER = 0x8, NET_OPT_NODELAY = 0x10 };

constexpr int32_t NET_DEFAULT_BUFFER_SIZE = 4096;
constexpr size_t NET_ADDRESS_TEXT_MAX = 399; // of an address text "host|service|protocol"
constexpr int32_t NET_PROTO_SOCTCP = 1;
constexpr int32_t NET_PROTO_SOCOSI = 13;
constexpr int32_t NET_PROTO_IPCNMP = 16;

// One parsed endpoint, in the form of its transport.
struct net_address {
    union {
        struct {
            uint32_t address; // IPv4, network byte order
            uint16_t port;    // network byte order
        } tcp;
        struct {
            char host[32];     // at most 31 characters
            uint16_t selector; // network byte order
        } osi;
        struct {
            char host[16];     // at most 15 characters
            char service[253]; // at most 252, so that the pipe path stays within 275
        } nmp;
    };
};

// The attribute record of get_handle: both words receive the native handle.
struct net_attribute {
    int32_t code;
    uintptr_t result[2];
};

// The slots in their fixed order (see each transport for what it does in them).
struct net_ops {
    int (*init)(asf_call_context *, const asf_init_params *, int32_t protocol_id, const char *name);
    int (*term)(asf_call_context *, const asf_init_params *);
    int (*connect)(net_connection *, const asf_transport_request *, asf_call_context *);
    int (*listen)(net_connection *, const asf_transport_request *, int mode, asf_call_context *);
    int (*accept)(net_connection *listener, asf_association *accepted, asf_peer_info **peer,
                  asf_call_context *);
    int (*send)(net_connection *, asf_buffer *, asf_call_context *);
    int (*recv)(net_connection *, asf_buffer **, asf_call_context *);
    int (*send_urgent)(net_connection *, asf_buffer *, asf_call_context *);
    int (*recv_urgent)(net_connection *, asf_buffer **, asf_call_context *);
    int (*close)(net_connection *, uint32_t close_flags, asf_call_context *);
    int (*export_state)(net_connection *, asf_marshal_buffer *, asf_call_context *);
    int (*import_state)(net_connection *, asf_marshal_buffer *, asf_call_context *);
    int (*get_handle)(net_connection *, net_attribute *, asf_call_context *);
    int (*control)(net_connection *, void *argument, asf_call_context *);
    int (*parse_address)(const char *text, net_address *, asf_call_context *, net_connection *);
    int (*format_address)(const net_address *, asf_peer_info **, net_connection *,
                          asf_call_context *);
    int (*spare_a)();
    int (*to_native)(const net_address *, void *native);
    int (*from_native)(const void *native, net_address *);
    int (*set_options)(net_connection *, uintptr_t native_handle, uint32_t option_flags);
    int (*arm_urgent)(asf_association *, net_connection *);
    int (*spare_b)();
};
static_assert(sizeof(net_ops) == 22 * sizeof(void *));

struct net_connection {
    uint32_t flags;       // NET_CONNECTING ... NET_URGENT_ARMED
    uint32_t options_set; // NET_OPT_*
    net_ops ops;          // the connection's own copy, from net_select_ops
    void *priv;           // the transport's private record, owned here
    int32_t protocol_id;
    char protocol_name[8];
    char class_name[12];
    int32_t buffer_size;
    uintptr_t handle;    // the native handle, as the driver-state record carries it
    net_address address; // the server, or a listener's own endpoint
    net_address
        other_address; // the local end of a connecting socket, the client of an accepted one
};

struct net_family {
    int32_t number;
    const char *name;
};

// A row of the protocol table; the last row is all null.
struct net_protocol {
    const char *name;
    int32_t id;
    const net_family *family;
    const char *class_name;
    decltype(net_ops::init) init;
    decltype(net_ops::term) term;
    decltype(net_ops::connect) connect;
    decltype(net_ops::listen) listen;
    decltype(net_ops::import_state) import_state;
    decltype(net_ops::parse_address) parse_address;
    decltype(net_ops::format_address) format_address;
};

extern const net_protocol net_protocol_table[];
int net_get_protocols(const net_protocol **out);

// Copies the vector of the connection's protocol id; -1 for an id without a transport (the
// caller reports the positive code 25503).
int net_select_ops(net_connection *connection);

int net_alloc_buffers(net_connection *, asf_association *, asf_call_context *);
int net_free_buffers(net_connection *, asf_call_context *);

void net_set_error(asf_call_context *, int32_t code, int32_t second_code);
// The request's buffer size, NET_DEFAULT_BUFFER_SIZE when it gives none.
int32_t net_request_buffer_size(const asf_transport_request *);
// Puts a buffer that came from a slot back into the current association's slot; a caller's own
// buffer (ASF_BUFFER_CALLERS_OWN) stays with the caller.
void net_give_back(asf_call_context *, uint32_t slot, asf_buffer *);
int net_all_digits(const char *text); // 1 for the empty text
int net_set_nowait(net_connection *);
int net_clear_nowait(net_connection *);

int net_layer_init_hook();
int net_conn_change_hook();
int net_conn_release_hook();

// Kinds of net_wait.
enum : int {
    NET_WAIT_READ = 1,
    NET_WAIT_WRITE = 2,
    NET_WAIT_ANY = 3,
    NET_WAIT_READ_OR_ERROR = 4,
    NET_WAIT_WRITE_OR_ERROR = 5,
};
// 0 when ready, -1 when timed out or failed. Both times 0: no wait at all.
int net_wait(uintptr_t native_socket, int32_t seconds, int32_t milliseconds, int kind);

// Codes of the transports (positive ones are statuses, not failures of the library).
enum : int32_t {
    NET_STATUS_WOULD_BLOCK = 6,
    NET_NO_TRANSPORT = 25503,
    NET_E_MEMORY = -406,
    NET_E_CONNECT = -908,
    NET_E_HOST = -930,
    NET_E_SERVICE = -931,
    NET_E_NO_RECV_BUFFER = -25567,
    NET_E_BIND = -25572,
    NET_E_ACCEPT = -25573,
    NET_E_SOCKET = -25574,
    NET_E_NO_URGENT = -25579,
    NET_E_SYSTEM = -25580,
    NET_E_WRITE = -25586,
    NET_E_ADDRESS = -25591,
    NET_E_UNSUPPORTED = -25592,
};

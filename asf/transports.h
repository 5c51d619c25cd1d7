// The transports behind the protocol table: named pipes (ipcnmp) and sockets (soctcp, socosi).
// Their functions fill the slots of net_ops; the association layer reaches them only through the
// table and the connection's vector. Declared here for the table and for the tests.
#pragma once

#include "asf/asf_types.h"
#include "asf/net.h"

#include <cstddef>
#include <cstdint>

extern const net_ops nmp_ops;
extern const net_ops soc_tcp_ops;
extern const net_ops soc_osi_ops;

// Named pipes
int nmp_init(asf_call_context *, const asf_init_params *, int32_t, const char *);
int nmp_term(asf_call_context *, const asf_init_params *);
int nmp_connect(net_connection *, const asf_transport_request *, asf_call_context *);
int nmp_listen(net_connection *, const asf_transport_request *, int mode, asf_call_context *);
int nmp_accept(net_connection *, asf_association *, asf_peer_info **, asf_call_context *);
int nmp_send(net_connection *, asf_buffer *, asf_call_context *);
int nmp_recv(net_connection *, asf_buffer **, asf_call_context *);
int nmp_close(net_connection *, uint32_t, asf_call_context *);
int nmp_refuse_state(net_connection *, asf_marshal_buffer *, asf_call_context *);
int nmp_parse_address(const char *, net_address *, asf_call_context *, net_connection *);
constexpr int NMP_PATH_SIZE = 2 + 15 + 6 + 252 + 1; // "\\" host "\PIPE\" service
int nmp_pipe_name(const net_address *, void *path);

// The pipe's private record.
struct nmp_private {
    void *pipe;
    int32_t busy;
    int32_t last_operation; // 2 listening, 3 accepting, 4 sending, 5 receiving
};

// Opens the pipe again while it is busy; the caller reads the busy flag. Tests reach the settings
// through the process environment.
int nmp_open_retry(const char *path, nmp_private *, asf_call_context *, void **handle);

// The security descriptor of a pipe instance: authenticated users read and write, the creating
// account and the administrators full control. Returns an allocation that nmp_free_security
// releases, or null (nt_errno 13).
void *nmp_build_security();
void nmp_free_security(void *descriptor);

// A test seam: called, when set, between creating an instance and waiting for its client.
extern void (*nmp_before_wait)(const char *path);

// Sockets
int soc_init(asf_call_context *, const asf_init_params *, int32_t, const char *);
int soc_term(asf_call_context *, const asf_init_params *);
int soc_connect(net_connection *, const asf_transport_request *, asf_call_context *);
int soc_listen(net_connection *, const asf_transport_request *, int mode, asf_call_context *);
int soc_accept(net_connection *, asf_association *, asf_peer_info **, asf_call_context *);
int soc_send(net_connection *, asf_buffer *, asf_call_context *);
int soc_recv(net_connection *, asf_buffer **, asf_call_context *);
int soc_send_urgent(net_connection *, asf_buffer *, asf_call_context *);
int soc_get_recv_buffer(net_connection *, asf_buffer **, asf_call_context *);
int soc_close(net_connection *, uint32_t, asf_call_context *);
int soc_export_state(net_connection *, asf_marshal_buffer *, asf_call_context *);
int soc_import_state(net_connection *, asf_marshal_buffer *, asf_call_context *);
int soc_get_handle(net_connection *, net_attribute *, asf_call_context *);
int soc_parse_address_tcp(const char *, net_address *, asf_call_context *, net_connection *);
int soc_parse_address_osi(const char *, net_address *, asf_call_context *, net_connection *);
int soc_format_address_tcp(const net_address *, asf_peer_info **, net_connection *,
                           asf_call_context *);
int soc_format_address_osi(const net_address *, asf_peer_info **, net_connection *,
                           asf_call_context *);
int soc_native_address_tcp(const net_address *, void *native);
int soc_native_address_osi(const net_address *, void *native);
int soc_from_native_tcp(const void *native, net_address *);
int soc_from_native_osi(const void *native, net_address *);
int soc_options_tcp(net_connection *, uintptr_t socket, uint32_t option_flags);
int soc_options_osi(net_connection *, uintptr_t socket, uint32_t option_flags);
int soc_urgent_setup_tcp(asf_association *, net_connection *);
int soc_urgent_setup_osi(asf_association *, net_connection *);

// The socket's private record, and the 16 bytes that export and import carry.
struct soc_private {
    uintptr_t socket;
    uint32_t option_flags;  // 15 with keep-alive, 13 without
    bool inherited = false; // taken over from another process: not exported
};
constexpr int32_t SOC_STATE_RECORD_SIZE = 16;
constexpr uint32_t SOC_OPTIONS_KEEPALIVE = 15;
constexpr uint32_t SOC_OPTIONS_PLAIN = 13;

// The 72-byte ISO transport address of Windows Sockets.
struct soc_osi_native {
    uint16_t family;          // 7
    uint16_t address_type;    // 0
    uint16_t taddr_length;    // host name length + 2
    uint16_t selector_length; // 2
    uint16_t selector;        // network byte order
    char host[62];            // not terminated
};
static_assert(sizeof(soc_osi_native) == 72);
static_assert(offsetof(soc_osi_native, taddr_length) == 4);
static_assert(offsetof(soc_osi_native, selector) == 8);
static_assert(offsetof(soc_osi_native, host) == 10);

constexpr int ASF_SIGURG = 16; // the urgent-data signal

// The session multiplexer: a 6-byte header frames the connection request, its response and (when
// both ends agree) every data message, so that several associations (sessions) of one process
// share one transport connection. Each message names its session; the sessions of a connection
// take turns on its send side (a lock held for a whole message) and its receive side (one owner;
// a message for another session passes ownership to it and wakes it).
//
// Portable: the transport is reached only through the driver table below and the waits only
// through the shims' locks and conditions. Locks: the library's global lock before a listener
// record's lock; a receive-queue lock before the control lock.
#pragma once

#include "asf/asf.h"

#include <cstddef>
#include <cstdint>

// ---- wire

struct sl_mux_header {
    uint8_t length[2]; // big-endian, the whole message including these 6 bytes
    uint8_t type;      // SL_MUX_*
    uint8_t session;   // bit 7: the sender frames its data; low 7 bits: session or level
    uint8_t extra[2];  // big-endian: the sender's send-buffer size in a response
};
static_assert(sizeof(sl_mux_header) == 6);
static_assert(offsetof(sl_mux_header, type) == 2 && offsetof(sl_mux_header, extra) == 4);

enum : int32_t {
    SL_MUX_REQUEST = 1,
    SL_MUX_ACCEPTED = 2,
    SL_MUX_REFUSED = 3,
    SL_MUX_DATA = 6,
    SL_MUX_OLD_ACCEPTED = 8,
    SL_MUX_OLD_REFUSED = 9,
    SL_MUX_NEW_SESSION = 10,
    SL_MUX_SESSION_ACCEPTED = 11,
    SL_MUX_SESSION_REFUSED = 12,
};

constexpr int32_t SL_MUX_MAX_MESSAGE = 2056; // of a request or a reply
constexpr int32_t SL_MUX_LEVEL = 60;         // the first level that frames
constexpr int SL_MUX_SLOTS = 64;
constexpr uint8_t SL_MUX_FRAMES = 0x80;

// Codes of the multiplexer (positive ones end the session in state 13).
enum : int32_t {
    SL_MUX_E_TYPE = -408,
    SL_MUX_E_HEADER = -25595,
    SL_MUX_E_STATE = -25598,
    SL_MUX_E_TIMEOUT = -27001,
    SL_MUX_E_QUEUE = -27003,
    SL_MUX_E_CLOSE_STATE = -25563,
    SL_MUX_E_NO_BUFFER = -25567,
    SL_MUX_STATUS_REFUSED = 7,
    SL_MUX_STATUS_SESSION_REFUSED = 10,
};

// Session states.
enum : int32_t {
    SL_ST_LISTENING = 1,
    SL_ST_REQUEST = 10,
    SL_ST_REQUEST_PART = 11,
    SL_ST_REPLY = 12,
    SL_ST_REFUSED = 13,
    SL_ST_ACCEPTING = 15,
    SL_ST_READING = 16,
    SL_ST_REQUEST_READ = 17,
    SL_ST_RESPONDING = 18,
    SL_ST_ESTABLISHED = 20,
    SL_ST_LAST_MESSAGE = 40,
    SL_ST_CLOSED = 50,
    SL_ST_EXPORTED = 60,
    SL_ST_IMPORTING = 61,
    SL_ST_FAILED = 100,
};

// Session flags.
enum : uint32_t { SL_FRAMED = 1, SL_SHARED = 2, SL_OPENER = 4 };

// Session modes.
enum : int32_t { SL_MODE_WRAPPED = 256, SL_MODE_SHARING = 512 };

// ---- records

struct sl_mux_header_record {
    int32_t count; // of header bytes in, 0..6
    uint8_t raw[6];
    int32_t length;
    int32_t type;
    int32_t session;
    int32_t extra;
};

struct sl_mux_queue {
    thr_mutex lock;
    sl_mux_header_record header; // to send next, or being parsed
    asf_buffer *current;         // the receive queue: the connection's receive buffer
    asf_association *owner;      // the sender, or the session allowed to read
    asf_association *previous;
};

// Slot states.
enum : int32_t { SL_SLOT_RUNNING = 0, SL_SLOT_WAITING = 1, SL_SLOT_FAILED = 2 };

struct sl_mux_control {
    int32_t level; // in use: the smaller of both ends'; 0 below SL_MUX_LEVEL
    int32_t peer_level;
    int32_t session_count;
    thr_mutex lock; // "slcommon_ctl"
    asf_association *table[SL_MUX_SLOTS];
    int32_t slot_state[SL_MUX_SLOTS];
    char *address; // the server address the connection was opened for
    sl_mux_queue send, recv, xsend, xrecv;
    thr_mutex connect_lock;      // one new session at a time waits for its answer
    asf_association *connecting; // that session: answers naming session 0 reach it
    // With a support module: the decoded data that the connection reads (the raw buffer is
    // back in the receive slot, where the module's reads take it).
    asf_buffer *decoded;
};

struct sl_mux_session {
    int32_t state; // SL_ST_*
    asf_completion_callback callback;
    asf_completion_callback saved_callback;
    const uint8_t *request; // being sent
    int32_t request_length;
    int32_t sent;
    int32_t mode; // SL_MODE_*
    asf_buffer **reply_out;
    thr_cond condition; // "sl_mux_recv"
    asf_buffer view;    // received data lent to the caller
    int32_t legacy_kind;
    sl_mux_control *control;
    int32_t number; // 0..63
    uint32_t flags; // SL_FRAMED | SL_SHARED | SL_OPENER
    asf_buffer *copy; // a shared session's own copy of what it received
    // A message that another session's reader delivered (under the receive-queue lock).
    asf_buffer *mail;
    int32_t mail_length;
};
static_assert(sizeof(void *) != 4 || sizeof(sl_mux_session) <= size_t(ASF_MUX_SESSION_SIZE));

// A pending session counts as a session of its connection, so that the connection outlives the
// session it arrived on until the listener takes it.
struct sl_mux_pending {
    sl_mux_header_record header; // of the type-10 message
    asf_buffer *buffer;          // the connection's receive buffer then
    asf_association *association;
    sl_mux_pending *next;
    sl_mux_control *control;        // the connection's
    asf_driver_state *driver_state; // shared by its sessions
};

struct sl_mux_listener {
    thr_mutex lock;      // "slglobal_lock"
    thr_cond available;  // "muxcon_available"
    sl_mux_pending *first;
    sl_mux_pending *last;
    asf_association *listening;
    sl_mux_listener *next;
    int32_t closed; // set when the listening association closes: waits end
};

// The transport as the multiplexer reaches it: the association layer's driver dispatch in the
// Windows build; a stand-in that the native tests fill.
struct sl_mux_driver {
    int (*connect)(asf_call_context *, const asf_transport_request *);
    int (*listen)(asf_call_context *, const asf_transport_request *, int mode);
    int (*accept)(asf_call_context *, asf_association *accepted, asf_peer_info **peer);
    int (*send)(asf_call_context *, asf_buffer *);
    int (*recv)(asf_call_context *, asf_buffer **);
    int (*send_oob)(asf_call_context *, asf_buffer *);
    int (*close)(asf_call_context *, uint32_t close_flags);
    int (*export_state)(asf_call_context *, asf_marshal_buffer *);
    int (*import_state)(asf_call_context *, asf_marshal_buffer *);
    int (*get_attr)(asf_call_context *, net_attribute *);
};
extern sl_mux_driver sl_mux_drv;

sl_mux_session *sl_mux_session_of(const asf_association *);
void sl_mux_set_error(asf_call_context *, int32_t code, int32_t second = 0);
// Leaves the code in the call context, and state 100 in the session when one is given; -1.
int sl_mux_fail(asf_call_context *, sl_mux_session *, int32_t code);

// ---- core

// Mode 1 writes the record's fields in front of the buffer's position; mode 2 parses from the
// position, as many bytes as are missing and present, and returns 0 once all 6 are in.
int sl_mux_header_codec(int mode, asf_buffer *, sl_mux_header_record *);
int sl_mux_legacy_prefix(sl_mux_session *, sl_mux_header_record *, int32_t bytes_before,
                         asf_buffer *);
void sl_mux_header_clear(sl_mux_header_record *);

int sl_mux_callback(asf_call_context *);
int sl_mux_send_first(asf_call_context *);
int sl_mux_send_rest(asf_call_context *);
int sl_mux_dispatch(asf_call_context *);

// 0 once this session owns the receive side; 1 when a message was delivered to it instead.
int slcommon_recv_wait(asf_call_context *, asf_association *);
int slcommon_recv_handover(asf_call_context *, asf_association *from, asf_association *target);
int slcommon_send_claim(asf_call_context *, asf_association *);
int slcommon_send_release(asf_call_context *, asf_association *);
// With no target: the first waiting session; the caller then holds the receive-queue lock.
int slcommon_wake_session(asf_call_context *, sl_mux_control *, asf_association *target);
void slcommon_wake_all(sl_mux_control *);
int slcommon_queue_signal(asf_call_context *, asf_association *);

int sl_mux_list_init(sl_mux_listener *, asf_association *listening);
int sl_mux_queue_pending(asf_call_context *, asf_association *reader);
sl_mux_pending *sl_mux_take_pending(asf_call_context *, asf_association *listening);
int sl_mux_join(asf_call_context *, sl_mux_pending *, asf_association *joining);

// Null with -406 for memory, or with failure_code when a lock cannot be made.
sl_mux_control *slcommon_init(asf_call_context *, int32_t failure_code);
void sl_mux_control_free(sl_mux_control *);
int slcommon_queue_init(sl_mux_queue *, const char *name);
void slcommon_lock_free(sl_mux_queue *);
int sl_mux_free_slot(const sl_mux_control *);

// Data phase of a shared or framed connection: reads headers (waiting for the receive side on a
// shared one) until one is for this session, and returns with it in the receive queue's header
// record, or 1 when a message was delivered to it meanwhile. A message for another session is
// delivered to it when it has room (its reader reads on), else the receive side passes to it. New
// sessions are queued for the listener or refused. sl_mux_route_done gives the receive side up.
int sl_mux_route(asf_call_context *, asf_association *);
int sl_mux_route_done(asf_call_context *, asf_association *);
// Copies n body bytes (skips them when target is null), refilling the receive buffer.
int sl_mux_read_body(asf_call_context *, sl_mux_control *, uint8_t *target, int32_t n,
                     int32_t timeout_ms);

// Makes the connection's receive buffer hold data: 0, or -1 with the driver's code.
int sl_mux_fill(asf_call_context *, sl_mux_control *, int32_t timeout_ms);

// ---- operations

struct sl_mux_listen_params {
    uint32_t options; // only 0x10 may be set
    int32_t level;    // the listener's protocol level
};

struct sl_mux_connect_request {
    asf_transport_request transport;
    int32_t multiplex; // non-zero: ask for framed data messages
};

int sl_mux_listen(asf_call_context *, const asf_transport_request *, const sl_mux_listen_params *);
int sl_mux_connect(asf_call_context *, int32_t mode, const sl_mux_connect_request *,
                   int32_t peer_level, const asf_buffer *request, asf_buffer **reply_out,
                   asf_association *existing);
// A session slot taken on another association's shared connection. The slot counts as a session,
// so the connection and its control outlive that association from then on: the caller reserves
// while it keeps the association from closing (the library's global lock) and may use the share
// after letting go. sl_mux_connect_shared consumes it (a share with no control: a connection of
// its own); sl_mux_connect with an existing association reserves and connects at once.
struct sl_mux_share {
    sl_mux_control *control;         // the shared connection's control, or none
    int32_t slot;                    // the session number taken
    asf_driver_state *driver_state;  // the connection's driver state
    int32_t send_size;               // size of the send buffers on the connection
};
// 0 with the slot taken, -1 when the association's connection cannot take another session.
int sl_mux_share_reserve(const asf_association *existing, asf_association *joining,
                         sl_mux_share *);
int sl_mux_connect_shared(asf_call_context *, int32_t mode, const sl_mux_connect_request *,
                          int32_t peer_level, const asf_buffer *request, asf_buffer **reply_out,
                          sl_mux_share *);
int sl_mux_accept(asf_call_context *, asf_association *accepted, asf_buffer **request_out,
                  asf_peer_info **peer);
int sl_mux_send_request(asf_call_context *, int old_prefix_form, int refuse,
                        const asf_buffer *response);
int sl_mux_close(asf_call_context *, uint32_t close_flags, const asf_buffer *last_message);
int sl_mux_send(asf_call_context *, asf_buffer *);
int sl_mux_recv_data(asf_call_context *, asf_buffer **out);
int sl_mux_send_oob(asf_call_context *);
int sl_mux_get_attr(asf_call_context *, net_attribute *);
// After a hand-over: frees what the exported session kept in this process (its control and
// the connection's current receive buffer, which goes back to the receive slot), unless other
// sessions share the connection.
void sl_mux_release_exported(asf_association *);
int sl_mux_export_state(asf_call_context *, asf_marshal_buffer *);
int sl_mux_import_state(asf_call_context *, asf_marshal_buffer *);

// Before the last close: the connection's receive buffer goes back into the association's
// receive slot, so that the transport frees it with the others.
void sl_mux_return_receive_buffer(asf_association *, sl_mux_control *);
// Before a support module begins on the session's connection: the raw receive buffer goes back
// into the receive slot and the connection reads decoded data into a buffer of its own. 0 (also
// for an association without a multiplexed connection) or -1; unread bytes in the raw buffer
// would be lost, so they give -408, and a connection that other sessions share gives -25546.
int sl_mux_csm_attach(asf_call_context *);

// A buffer made by the multiplexer for a reply or a request (data area n bytes); freed with
// sl_mux_buffer_free.
asf_buffer *sl_mux_buffer_new(int32_t n);
void sl_mux_buffer_free(asf_buffer *);

constexpr int32_t SL_MUX_ACCEPT_TIMEOUT_MS = 180000;
constexpr size_t SL_MUX_STATE_SIZE = 12;

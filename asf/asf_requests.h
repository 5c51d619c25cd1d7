// The front of the communication library: what a connect does between attempts (the clock, the
// per-server window and the retry decision) and how a server checks the user who connects.
//
// Portable: the clock and the remote-user check come through seams (asf_clock, asf_login_os) that
// the Windows build binds to the system and a test fills with its own.
#pragma once

#include "asf/asf_records.h"
#include "asf/srv_lookup.h"
#include "asf/asf_types.h"

#include <cstdint>

enum : int32_t {
    ASF_E_CLOCK = -25566,        // the clock failed or ran backwards
    ASF_E_AUTH_MODE = -25561,    // unknown authentication mode or wrong identity type
    ASF_E_NO_LOGIN = -25564,     // the peer cannot log in (or a listen kind above 3)
    ASF_E_NOT_CHECKED = -25590,  // the module handshake did not mark the user checked
    ASF_E_LOGON = -951,          // the logon with the given password failed
    ASF_E_UNTRUSTED = -956,      // the host is not trusted for the user
    ASF_E_NO_SERVERS = -329,     // the name resolved to no server
    ASF_E_NO_PASSWORD = -952,    // a password-less identity for a service other than "dezozov"
};

// Class codes of the call context's first word; the second word holds the code underneath.
enum : int32_t { ASF_CLASS_FAILED = 2, ASF_CLASS_WOULD_BLOCK = 6, ASF_CLASS_REFUSED = 7,
                 ASF_CLASS_MODULE = 8 };

// Seconds of the system clock, -1 when it fails; a test sets its own time.
struct asf_clock_hooks {
    int64_t (*now)();
};
extern asf_clock_hooks asf_clock;

// The current time in seconds into *out (when given) and as the result; -1 when the clock fails.
int32_t asf_now(int32_t *out);

// Seconds of a connect's total time-out: a negative one is 15, others are rounded up.
int32_t asf_connect_timeout_seconds(int32_t timeout_ms);

// Attempt start = now; with attempts, servers left and total all positive, the window is the
// remaining time shared out among the servers left and the sleep the window shared out among the
// attempts, both rounded up; else both 0. 0, ASF_E_LOCK (null out) or ASF_E_CLOCK.
int asf_retry_times(int32_t start, int32_t total, int32_t attempts, int32_t servers_left,
                    int32_t *attempt_start, int32_t *window, int32_t *sleep);

// Retry classes of a failed attempt.
enum : int32_t { ASF_RETRY_DONE = 0, ASF_RETRY_FAIL = 1, ASF_RETRY_SAME = 2, ASF_RETRY_NEXT = 3 };

// Classifies the call context's error after an attempt; 0 or ASF_E_CLOCK (class ASF_RETRY_FAIL).
int asf_retry_decision(const asf_call_context *, int32_t attempt_start, int32_t window,
                       int32_t *out_class);

// ---------------------------------------------------------------------------------------------
// The user check of a server

// What the front asks of the system: the local system account's name (empty when unknown), the
// remote-user check (a password logon, or the trusted-host test without a password; results 0,
// -951, -954 or -956), the process user's ids, and the transports' start, end and control; last
// the process user's name (0, or -1 when it is not to be had).
struct asf_login_hooks {
    const char *(*system_account)();
    int (*check_user)(char *user, const char *password, const char *host, const uint8_t *options,
                      uint16_t *token, int *flag, char *text);
    uint16_t (*uid)();
    uint16_t (*gid)();
    int (*drv_init_all)(asf_call_context *, const asf_init_params *);
    int (*drv_term_all)(asf_call_context *, const asf_init_params *);
    int (*drv_control)(asf_call_context *, void *argument);
    int (*user_name)(char *buffer, size_t size);
    int (*release_user)(uint16_t uid); // gives back the reference a passed logon took
};
extern asf_login_hooks asf_login_os;

// Checks the claimed user of `user` from `peer_host`: the system account's name is checked as
// "delvanta"; password mode 1 hands the record's password to the check, 0 none. `*out_name` gets
// a copy (pool 0) of the name the check accepted, never one the peer wrote into its identity.
// A name over 256 characters is refused without a check. 0, a check result, or -406.
int asf_check_user(const asf_lookup_identity *user, const char *peer_host, uint8_t security_byte,
                   int password_mode, uint16_t *out_token, int *out_flag, char **out_name);

// Authentication modes of a listener.
enum : uint32_t { ASF_AUTH_NONE = 0, ASF_AUTH_PASSWORD = 1, ASF_AUTH_MODULE = 16,
                  ASF_AUTH_AT_LOGIN = 0x1000000 };

// Mode 0 accepts; mode 1 checks a user record of type 1 and marks it checked (bit 0 of words[0]);
// mode 16 (after asf_login_module) needs the record marked checked by the module layer
// (else ASF_E_NOT_CHECKED) and checks it without a password. 0 or the check's code
// (ASF_E_AUTH_MODE for another mode or identity type).
int asf_authenticate(asf_lookup_identity *user, const char *peer_host, uint32_t mode,
                     uint8_t security_byte, uint16_t *out_token, int *out_flag, char **out_name);

// The token of a passed check stays with the association: a logon's user-cache reference is
// given back when the association drops it (asf_logon_drop, at close and after a hand-over).
// A token of 1 is no logon and holds nothing; what the peer sent in its identity never counts.
constexpr uint16_t ASF_NO_LOGON = 1;
void asf_logon_keep(asf_assoc_control *, uint16_t token);
void asf_logon_drop(asf_assoc_control *);

// A failed check as the context's error: class 8 with the code as second code, and the text the
// user name for -951 or "(user@host)" for -956, cut to the text's size. Returns -1.
int asf_auth_failure(asf_call_context *, int32_t code, const char *user, const char *peer_host);

// ---------------------------------------------------------------------------------------------
// Service requests

// Request types; 18 and 19 name no request.
enum : int32_t {
    ASF_REQ_INIT = 0, ASF_REQ_LISTEN = 1, ASF_REQ_LOOKUP = 2, ASF_REQ_CONNECT = 3,
    ASF_REQ_ACCEPT = 4, ASF_REQ_RESPOND = 5, ASF_REQ_SEND = 6, ASF_REQ_RECEIVE = 7,
    ASF_REQ_SEND_OOB = 8, ASF_REQ_CLOSE = 9, ASF_REQ_ABORT = 10, ASF_REQ_DRIVER_CONTROL = 11,
    ASF_REQ_ATTRIBUTES = 12, ASF_REQ_TERMINATE = 13, ASF_REQ_GET_SEND_BUFFER = 16,
    ASF_REQ_LOGIN = 20, ASF_REQ_COUNT = 21,
};

enum : int32_t {
    ASF_E_NO_REQUEST_BLOCK = -27003, // a close of an association without a request block
    ASF_E_HANDOVER = -25597,         // the hand-over to a child is not available
};

// Request-area states.
enum : int32_t {
    ASF_RQ_LISTENING = 1, ASF_RQ_CONNECTING = 10, ASF_RQ_REPLY_AWAITED = 11,
    ASF_RQ_ACCEPTING = 12, ASF_RQ_LOGIN_EXPECTED = 13, ASF_RQ_LOGIN_SENDING = 14,
    ASF_RQ_LOGIN_SENT = 15, ASF_RQ_RESPONDING_LOGIN = 16, ASF_RQ_NO_LOGIN = 17,
    ASF_RQ_RESPONDING = 18, ASF_RQ_ESTABLISHED = 20, ASF_RQ_CLOSING = 50, ASF_RQ_EXPORTED = 60,
    ASF_RQ_FAILED = 100,
};

// The association's request area (112 bytes): state, the peer's level (-1 when the association
// runs directly on its transport), the peer's address type, the request's name record, and the
// login and reply words.
struct asf_request_area {
    int32_t state; // ASF_RQ_*
    int32_t protocol_level;
    int32_t address_type;
    asf_name_record name;
    int32_t words[6];
    uint8_t rest[ASF_REQUEST_SIZE - 12 - sizeof(asf_name_record) - 24];
};
static_assert(sizeof(asf_request_area) == ASF_REQUEST_SIZE);
static_assert(offsetof(asf_request_area, name) == 12);

asf_request_area *asf_request_area_of(const asf_association *); // null without a request block

struct asf_init_request {
    asf_init_params params;
    struct {
        uint8_t *status;
        asf_association *association; // out
    } adopted[3]; // listener, server, client
};

struct asf_lookup_request {
    int32_t skip; // non-zero: do nothing
    asf_address_value address;
    int32_t words[3];
    asf_server_list *servers; // out
};

struct asf_data_request {
    uint32_t flags;       // 0x8000 on close
    int32_t buffer_given; // -1 when a buffer is passed
    asf_buffer *buffer;
};

constexpr uint32_t ASF_CLOSE_HARD = 0x8000;

struct asf_close_request {
    uint32_t flags;     // ASF_CLOSE_HARD
    int16_t final_mark; // -1 when a final buffer is passed
    asf_buffer *buffer;
};

struct asf_attr_request {
    int32_t code;
    void *value; // a value, or the address out
};

struct asf_terminate_request {
    uint32_t flags; // bit 0: hand over to a child process
};

struct asf_send_buffer_request {
    int32_t word;
    asf_buffer *buffer; // out
};

struct asf_driver_control_request {
    void *argument;
};

// Listen kinds: 0 listen, 1 close the endpoint abortively, 2 listen again on it, 3 a dynamic
// listener on an address of this host; flag 0x10 besides.
struct asf_listen_request {
    uint32_t kind;
    asf_association *association; // out
    uint8_t *status;
    uint32_t auth_mode; // ASF_AUTH_NONE, ASF_AUTH_PASSWORD or ASF_AUTH_AT_LOGIN
    struct {
        int32_t type; // ASF_NAME_*
        char *text;   // kind 3 writes the listening address into it
    } address;
    int32_t address_room; // bytes of address.text for kind 3
    asf_name_record name;
};

struct asf_accept_request {
    uint32_t flags;               // 0x10: mark the new association
    uint8_t *status;              // also the new association's user data
    asf_conninfo *conninfo;       // out
    asf_env_list *env_list;       // out
    asf_conninfo_addr *peer_address; // out
    asf_association *association; // out: the new server association
    asf_name_record name;         // from the peer's request
};

struct asf_respond_request {
    int32_t code; // 0 accept, 7 refuse
    int32_t words[2];
    int32_t protocol_level; // -1: the request's
    int32_t words2[2];
    int32_t exchanged; // -1: take it from the request area
    int32_t word;
    asf_conninfo *reply;           // the reply record; its name record is filled
    asf_env_list *env_list;
    asf_conninfo_addr *peer_address;
};

struct asf_login_request {
    int32_t words[3];
    int32_t protocol_level; // -1: the request's
    int32_t words2[2];
    int32_t exchanged;
    int32_t word;
    asf_conninfo *service; // its identity names the user
};

struct asf_connect_request {
    int32_t word;
    asf_address_value address;
    int32_t attempts; // per server
    int32_t word2;
    asf_association *parent; // a server association the client connects through, or none
    asf_conninfo *service;
    asf_env_list *env_list;
    asf_conninfo_addr *peer_address; // server form (type 1) or opaque (-1)
    asf_conninfo *conninfo;          // out
    asf_env_list *env_out;           // out
    asf_conninfo_addr *reply_address; // out
    asf_association *association;    // out
    asf_name_record name;            // out: the effective name record
};

constexpr int32_t ASF_DYNAMIC_ADDRESS_SIZE = 284; // host (256), two bars, port, protocol, newline

struct asf_request {
    int32_t type; // ASF_REQ_*
    union {
        asf_init_request init;
        asf_listen_request listen;
        asf_accept_request accept;
        asf_connect_request connect;
        asf_respond_request respond;
        asf_login_request login;
        asf_lookup_request lookup;
        asf_data_request data;
        asf_close_request close;
        asf_attr_request attributes;
        asf_terminate_request terminate;
        asf_send_buffer_request send_buffer;
        asf_driver_control_request control;
        uint8_t raw[128];
    };
    // The dispatcher's while an asynchronous request runs: the caller's completion callback, and
    // the association the request names.
    asf_completion_callback caller_completion;
    asf_association *association;
};

// Zero-fills the parameter block and stores the type; -1 (the record untouched) for 18, 19 and
// types outside 0 to 20.
int asf_request_block_init(int32_t type, asf_request *);

using asf_handler = int (*)(asf_call_context *, asf_assoc_control *, asf_request *);
using asf_completion = int (*)(asf_call_context *, asf_assoc_control *);

struct asf_handler_row {
    asf_handler handler;       // null: the request is refused
    asf_completion completion; // run when the operation ends in asynchronous mode
    int32_t a;
    int32_t b;
};
extern const asf_handler_row asf_handler_table[ASF_REQ_COUNT];

struct asf_transition {
    int32_t state;
    int32_t result; // 0 accepts, -1 refuses
};
extern const asf_transition asf_transition_table[8][9];

// Runs a request on the association (made current): the type checked, the row's handler called
// with the association's control record. In asynchronous mode a row's completion handler runs
// when the operation ends (with the association current again), before the caller's callback;
// the transports complete synchronously here, so both may run before the dispatcher returns.
// 0 or -1 with the error in the context; in asynchronous mode with a callback, -1 only when the
// operation failed at once (the callback is then not called).
int asf_request_dispatch(asf_call_context *, asf_association *, asf_request *);

// Builds the process identity (texts owned by it): the thread id, the host name, the current
// directory and the process user's ids. 0, -25557 (no record), -406 or -922.
int asf_identity_build(asf_process_identity *);

// Close support: the close routed to the multiplexer or the transport and what the association
// held freed; then unlinked from its list; a list aborted association by association (each object
// freed).
int asf_close_assoc(asf_call_context *, int32_t type, const asf_close_request *);
int asf_close_and_unlink(asf_call_context *, asf_assoc_control *, const asf_close_request *,
                         int32_t type);
int asf_close_list(asf_association **head, asf_call_context *);
int asf_close_route(asf_call_context *, int32_t type, const asf_close_request *);
int asf_send_route(asf_call_context *, asf_data_request *);
int asf_recv_route(asf_call_context *, asf_data_request *);
int asf_oob_route(asf_call_context *);
// The request block's part of a hand-over: 64 bytes (request area state, protocol level, address
// type, then the 52 bytes from the name record on) and then the multiplexer's state, through
// asf_inherit_os. Export leaves state 60; import attaches a request block with the record's names
// and takes the stored state, or 100 when the multiplexer's import fails. Reservation failures
// give -25557; an association with a module stack is not exported (-28085, nothing written).
int asf_export_route(asf_call_context *, asf_marshal_buffer *);
int asf_import_route(asf_call_context *, asf_marshal_buffer *);

// The text behind an address's second bar (at most 8 characters) into protocol[8].
void asf_address_protocol(const char *address, char *protocol);
// "raw" and "dr" run directly on their transport.
bool asf_direct_kind(const char *server_kind);
// The name record's defaults from the server entry: kind and protocol when empty, level -1 as 61,
// version -1 as 1.
void asf_name_defaults(asf_name_record *, const asf_server_entry *);
// Aborts the association through the close path with a fresh synchronous context; 0 or -1.
int asf_abort_fresh(asf_association *, asf_call_context *out = nullptr);

// Listen set-up on the call context's association: the address looked up, the name record's
// defaults filled, the request block attached, and the listen on the transport ("raw", "dr") or
// through the multiplexer. 0 or -1.
int asf_listen_start(asf_call_context *, asf_listen_request *);
// The dynamic listener's address line, newline included (format "%s%s%d%s%s%c"): host|port|
// protocol for a protocol ending in "tcp" (the port from the clock, 20480 to 40959), else
// host|0|server. 0, or -406 when the host name is unknown or the line does not fit `room`.
int asf_dynamic_address(const char *protocol, const char *server, char *line, size_t room);
int asf_req_listen(asf_call_context *, asf_assoc_control *, asf_request *);

// The client side: the connect request on the context's association, tried server by server.
int asf_req_connect(asf_call_context *, asf_assoc_control *, asf_request *);
int asf_req_connect_done(asf_call_context *, asf_assoc_control *);
// Mode 1 runs the loop to its end; mode 2 the asynchronous loop, whose callbacks get `request`.
int asf_connect_start(asf_call_context *, asf_connect_request *, asf_request *request = nullptr);
// The asynchronous loop: the list (owned from here), the index, the retry times, the saved
// callback and the parameters in the control record; asf_connect_callback as the context's
// callback classifies each attempt, retries, moves on or finishes by calling the saved callback
// with (context, request). 0 once started; -1 when the first attempt fails at once.
int asf_connect_async(asf_call_context *, asf_connect_request *, asf_server_list *,
                      int32_t start, int32_t total_seconds, asf_request *request);
void asf_connect_callback(asf_call_context *, asf_request *);
// The final reply after a module handshake (request state 11 only): 00 6F, two bytes (non-zero:
// refused, class 7 with the peer's code) and the body. 0 or -1 (-408 for a malformed reply).
int asf_connect_reply(asf_call_context *, asf_conninfo_addr **reply_address, asf_env_list **env_out,
                      asf_process_identity *peer_identity);

// The server side: accept on the listener that is the context's association, then login and
// respond on the accepted association.
int asf_req_accept(asf_call_context *, asf_assoc_control *, asf_request *);
int asf_req_respond(asf_call_context *, asf_assoc_control *, asf_request *);
int asf_req_login(asf_call_context *, asf_assoc_control *, asf_request *);
int asf_req_accept_done(asf_call_context *, asf_assoc_control *);
// The login packet (00 6E, the service record's body, 00 7F) in request state 13; state 17 gives
// ASF_E_NO_LOGIN. 0 (state 15, or 20 on a direct association) or -1.
int asf_login_exchange(asf_call_context *, asf_login_request *, asf_conninfo *service);
// Login mode 16: the exchange, then the server side of the module stack named by the entry with
// the login's service record (`service`, the request's or one of the login's own); the peer's
// user record is marked checked only when the module checked the name it claims. Failures of the
// exchange's -25564 and of the module are class 8.
int asf_login_module(asf_call_context *, asf_assoc_control *, asf_login_request *,
                     asf_conninfo *service);
int asf_req_respond_done(asf_call_context *, asf_assoc_control *);
int asf_req_login_done(asf_call_context *, asf_assoc_control *);
// Mode 1 accepts on the context's association (the listener) to the end; mode 2 installs
// asf_accept_callback, which completes the accept and calls the caller's saved callback with
// (context, request). A failure aborts the new association, except a refused user check, which
// leaves it to the caller's refusal.
int asf_accept_start(asf_call_context *, asf_association *accepted, asf_accept_request *,
                     asf_request *request = nullptr);
void asf_accept_callback(asf_call_context *, asf_request *);
// The peer's host as the transport reported it, "<UNKNOWN-HOST>" when it reported none usable.
const char *asf_peer_host_text(const asf_host_entry *, char *text, size_t size);

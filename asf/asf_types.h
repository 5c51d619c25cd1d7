// The objects that every operation of the communication library works on: the call context, the
// association with its control record and buffer slots, the driver-state block and the global
// block. Portable declarations; the transports fill the connection record inside the driver state.
#pragma once

#include "asf/net.h"
#include "oslib/thr_shim.h"

#include <cstdint>
#include <cstdio>

struct asf_conninfo;
struct asf_conninfo_addr;
struct asf_env_list;
struct asf_server_entry;
struct csm_context;
struct asf_csm_link;
struct sl_mux_listener;

constexpr uint32_t ASF_FRONT_MAGIC = 0x41534652;
constexpr uint32_t ASF_BACK_MAGIC = 0x52415346;

enum : int32_t {
    ASF_E_MEMORY = -406,
    ASF_E_ASSOCIATION = -25546,
    ASF_E_LOCK = -25557,
    ASF_E_PARAMETER = -25563,
    ASF_E_DEBUG = -25568,
    ASF_NO_PROTOCOL = 25507, // positive: no row of that name
};

struct asf_association;
struct asf_call_context;
struct asf_request;
struct asf_server_list;

// Called when an asynchronous operation ends, with the call context and the request it ran.
using asf_completion_callback = void (*)(asf_call_context *, asf_request *);

struct asf_call_context {
    int32_t code;        // 0, a negative library code or a positive status
    int32_t second_code; // nt_errno, 12 for memory, or the code a class code replaced
    char text[264];      // a name that belongs to the error
    asf_association *current;
    int32_t mode;       // 1 synchronous, 2 asynchronous
    int32_t timeout_ms; // negative: 15000
    asf_completion_callback completion;
    uint32_t word;
};

// Flags word of a buffer record.
constexpr int32_t ASF_BUFFER_HANDED_OUT = -1;
constexpr int32_t ASF_BUFFER_CALLERS_OWN = -2;

struct asf_buffer {
    uint8_t *data;  // current position
    int32_t length; // bytes from data on
    int32_t flags;  // ASF_BUFFER_* or 0
    uint16_t word;
    uint8_t byte_a;
    uint8_t byte_b;
    uint8_t *base;
    int32_t size;   // of the data area
    int32_t offset; // of the first data byte: the multiplexer header's room
};

// Slot selection bits of asf_assoc_put_buffer and asf_assoc_take_buffer.
enum : uint32_t {
    ASF_SLOT_SEND = 1,
    ASF_SLOT_RECV = 2,
    ASF_SLOT_URGENT = 4,
    ASF_SLOT_PEEK = 0x10,
};

// A peer's host as a transport reports it.
struct asf_host_entry {
    int32_t kind; // 8 "host|port|protocol", 2 an address without a name
    char *text;
};

// What a transport's accept learns of the peer; the accept exchange reads and frees it.
struct asf_peer_info {
    void *user_identity;
    char *computer_name;
    asf_host_entry *host;
    uint32_t words[3];
};

constexpr int32_t ASF_ADDRESS_TEXT = 8; // kind of a request address given as text

// The part of a connect or listen request that the transports read.
struct asf_transport_request {
    struct {
        int32_t kind; // ASF_ADDRESS_TEXT, or another form the transports do not take
        const char *text;
    } address;
    int32_t buffer_size; // 0: the default
    int32_t keep_alive;  // non-zero asks for keep-alive
};

struct asf_process_identity {
    uint32_t first_word;
    uint32_t thread_id;
    uint32_t third_word;
    char *host_name;
    char *computer_name;
    char *current_dir;
    int32_t uid;
    int32_t gid;
    int32_t words[2];
    char *fourth_text;
};
static_assert(sizeof(void *) != 4 || sizeof(asf_process_identity) == 44);

// Control states.
enum : int32_t {
    ASF_CTL_ESTABLISHED = 1,
    ASF_CTL_ACCEPTED = 2,
    ASF_CTL_CLOSING = 4,
    ASF_CTL_CLOSED = 6,
    ASF_CTL_UNLINKED = 7,
    ASF_CTL_FAILED = 8,
};

struct asf_assoc_control {
    int32_t kind;
    int32_t state; // ASF_CTL_*
    char names[2][8];
    asf_association *previous; // in the list that holds the association
    asf_association *next;
    asf_association *parent; // the server association a client was opened through
    asf_association *first_child;
    int32_t child_count;
    uint8_t *caller_status;
    asf_conninfo *conninfo;
    asf_conninfo_addr *peer_address;
    asf_env_list *env_list;
    asf_server_entry *server_entry; // private copy
    asf_server_list *server_list; // of an asynchronous connect, from the lookup to the finish
    int32_t server_index;
    int32_t retry_start;
    int32_t retry_total_timeout;
    int32_t retry_attempts;
    int32_t retry_attempt_start;
    int32_t retry_sleep;
    int32_t retry_window;
    asf_completion_callback saved_completion;
    uint32_t auth_mode;
    int32_t protocol_level;
    asf_process_identity peer_identity;
    void *pending_params;
    int32_t pending[3];
    uint8_t saved_params[128];
    asf_call_context saved_context;
    void *inherited_pipe;
    int32_t inherited_flag;
    uint16_t logon_uid;  // the user whose cache reference this association's login holds
    uint8_t logon_held;  // 1 while it holds one
};

enum : int32_t { ASF_KIND_CLIENT = 1, ASF_KIND_SERVER = 2, ASF_KIND_LISTENER = 3 };
enum : int32_t { ASF_STATE_REQUEST = 16 };

struct asf_driver_state;

struct asf_association {
    uint32_t front_magic; // ASF_FRONT_MAGIC
    int32_t kind;         // ASF_KIND_*
    int32_t state;        // 0, or ASF_STATE_REQUEST
    uint32_t flags;
    void *user_data;
    asf_assoc_control *control;
    int32_t control_size;
    void *request;
    int32_t request_size; // 112
    void *mux_session;    // directly behind the request area
    int32_t mux_size;     // 224
    asf_driver_state *driver_state;
    int32_t driver_state_size;
    net_connection *connection; // current, once a connect, listen, accept or import succeeded
    net_ops *ops;
    thr_mutex lock; // "asf_assoc": the child list and its count
    char server_kind[8];
    char protocol_name[8];
    int32_t header_room;
    asf_buffer *slots[4];   // send, receive, urgent send, urgent receive
    uint8_t urgent_byte[4]; // storage of the urgent-receive buffer
    asf_csm_link *csm; // the support-module link record (asf/asf_csm.h), or none
    asf_assoc_control control_record;
    uint32_t back_magic; // ASF_BACK_MAGIC
};

constexpr int32_t ASF_REQUEST_SIZE = 112;
constexpr int32_t ASF_MUX_SESSION_SIZE = 224;
constexpr int32_t ASF_HEADER_ROOM = 6;

// Flags of asf_driver_state.
enum : uint32_t {
    ASF_DRV_LISTENING = 0x11,
    ASF_DRV_CONNECTING = 2,
    ASF_DRV_FAILED = 4,
    ASF_DRV_EXPORTED = 8,
};

// Driver states.
enum : int32_t {
    ASF_DS_FAILED = 1,
    ASF_DS_LISTENING = 2,
    ASF_DS_CONNECTING = 3,
    ASF_DS_ACCEPTING = 4,
    ASF_DS_CONNECTED = 6,
    ASF_DS_CLOSED = 7,
    ASF_DS_EXPORTED = 8,
    ASF_DS_IMPORTING = 9,
};

constexpr size_t ASF_DRIVER_STATE_SIZE = 824;

struct asf_driver_state {
    uint32_t flags;   // ASF_DRV_*
    int32_t state;    // ASF_DS_*
    int32_t protocol; // index of the row in net_protocol_table
    net_connection connection;
    uint8_t reserved[ASF_DRIVER_STATE_SIZE - 3 * 4 - sizeof(net_connection) - sizeof(uintptr_t)];
    uintptr_t last_word; // the imported handle word
};
// The fixed layout is the 32-bit one.
static_assert(sizeof(void *) != 4 || sizeof(asf_driver_state) == ASF_DRIVER_STATE_SIZE);

// A protocol entry of the init request: 28 bytes, its name at byte 12.
struct asf_protocol_entry {
    uint8_t head[12];
    char name[16];
};
static_assert(sizeof(asf_protocol_entry) == 28);

// The part of the init request that the global block and the drivers read.
struct asf_init_params {
    uint32_t flags; // 0x10: create the global block and the multiplexer's
    int32_t settings_a[2];
    int32_t settings_b[2];
    int32_t settings_c[5];
    int32_t attribute;
    int32_t protocol_count;
    const asf_protocol_entry *protocols;
};

constexpr uint32_t ASF_INIT_GLOBAL = 0x10;
constexpr uint32_t ASF_MUX_READY = 0x40;

// The multiplexer's process block: 12 bytes.
struct asf_mux_process {
    uint32_t flags; // ASF_MUX_READY
    const net_protocol *protocols;
    uint32_t word;
};

struct asf_global_block {
    int32_t terminated; // 1 just before the block is freed
    asf_association *clients;
    asf_association *listeners;
    asf_association *servers;
    uint32_t init_flags;
    int32_t settings_a[2];
    int32_t settings_b[2];
    int32_t cleared_word;
    thr_mutex lock; // "asf_global": the three lists and their counts
    int32_t client_count;
    int32_t server_count;
    int32_t listener_count;
    int32_t settings_c[5];
    asf_mux_process *mux;
    uint32_t debug_categories;
    uint32_t debug_flags;
    FILE *debug_stream;
    int32_t attributes[2];
    asf_process_identity identity;
    int32_t protocol_count;
    asf_protocol_entry *protocols; // the init request's entries, copied
    void *csm_config;
    sl_mux_listener *mux_listeners; // the multiplexer's listener records, under `lock`
};

extern asf_global_block *asf_global;

// A flat buffer over caller memory for records that travel to another process.
struct asf_marshal_buffer {
    uint32_t flags; // bit 0: unaligned
    int32_t pool;   // of what the reader allocates
    uint8_t *base;
    int32_t size;
    int32_t position;
};

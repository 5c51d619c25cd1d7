// The association's side of the communication support modules: the module link record that an
// association holds while its data pass through a module stack, the send and receive state
// machines that drive the runtime's encode and decode, the transport callbacks given to the
// runtime, and the loading of concsm.cfg into the global block.
//
// Portable: the transport is reached through asf_csm_net (the driver dispatch on Windows).
#pragma once

#include "asf/asf_records.h"
#include "asf/asf_types.h"
#include "asf/csm/csm.h"

#include <cstdint>

enum : int32_t {
    ASF_E_CSM_NO_SPEC = -28081,
    ASF_E_CSM_EXISTS = -28082,
    ASF_E_CSM_NONE = -28083,
    ASF_E_CSM_OTHER_BUFFER = -28084,
    ASF_E_CSM_HANDOVER = -28085, // the module's state lives in this process: no hand-over
    ASF_E_CSM_CLASS = -28086,
    ASF_E_CSM_STATE = -28087,
    ASF_E_CSM_READ_HELD = -28089,
};

// States of a module link.
enum asf_csm_state : int32_t {
    ASF_CSM_BEGINNING = 1,
    ASF_CSM_IDLE = 2,
    ASF_CSM_ENCODING = 3,
    ASF_CSM_WRITING = 4,
    ASF_CSM_AGAIN_ENCODE = 5, // the same buffer must come again before encode
    ASF_CSM_AGAIN_WRITE = 6,  // ... before the rest of the write
    ASF_CSM_READING = 7,
    ASF_CSM_DECODING = 8,
    ASF_CSM_PEER_ENDED = 9,
    ASF_CSM_BROKEN = 10,
};
enum : int32_t { ASF_CSM_SUB_NONE = 0, ASF_CSM_SUB_INPUT = 1, ASF_CSM_SUB_OUTPUT = 2 };
enum : int32_t { ASF_CSM_MODE_FAILED = 1, ASF_CSM_MODE_DONE = 2, ASF_CSM_MODE_PARTIAL = 3 };

// What the runtime's callbacks work with.
struct asf_csm_callback_block {
    int32_t mode;           // ASF_CSM_MODE_*
    uint32_t input_held;    // bit 0: a read buffer is out with the runtime
    int32_t partial_offset; // of a write cut short: bytes written
    int32_t partial_length; // and bytes left
    asf_call_context *context;
    csm_callbacks callbacks; // {this block, release, read, write}
    const void *partial_data; // the output whose write was cut short
    asf_buffer *held;         // the transport's buffer behind `input`
    csm_buffer input;         // what the read callback gave the runtime
};

struct asf_csm_link {
    csm_context *runtime;
    uint32_t flags;     // bit 0 encode what is sent, bit 1 decode what arrives
    int32_t sub_state;  // ASF_CSM_SUB_*
    asf_csm_state state;
    uint32_t record_flags; // bit 0: the first receive decodes before it reads
    uint8_t *send_base;    // the buffer being sent
    int32_t send_size;
    csm_buffer send_input;  // its data as the runtime sees it
    csm_buffer *pending;    // encoded output not yet written
    csm_buffer *kept_input; // a read buffer that decode has not finished
    csm_buffer *last_output; // decoded output handed to the caller
    asf_buffer caller_buffer;
    asf_csm_callback_block transport;
    csm_user user;             // the module's view of the connection's user
    csm_connection connection; // what the runtime is told
};

// The transport underneath a module stack.
struct asf_csm_transport {
    int (*send)(asf_call_context *, asf_buffer *);
    int (*recv)(asf_call_context *, asf_buffer **);
};
extern asf_csm_transport asf_csm_net;

// What describes a connection to the modules.
struct asf_csm_parts {
    const asf_lookup_identity *user; // required of a client; a server's module names the peer
    const asf_conninfo *service;
    const char *conninfo_text; // required of a server
    const asf_process_identity *peer;
    const asf_server_entry *entry;
};

constexpr const char *ASF_CSM_ABORT_TEXT = "ASF_ASSOCABORT service request.\n";

int asf_csm_load_once(asf_call_context *);
int asf_csm_config_path(asf_call_context *);
int asf_csm_connect(asf_call_context *, const asf_csm_parts *, const char *spec, int32_t flag);
int asf_csm_accept(asf_call_context *, const asf_csm_parts *, const char *spec);
int asf_csm_send(asf_call_context *, asf_buffer *);
int asf_csm_recv(asf_call_context *, asf_buffer **);
int asf_csm_close(asf_call_context *);
int asf_csm_abort(asf_call_context *); // always 0
int asf_csm_unload(asf_call_context *);

bool asf_csm_configured();
bool asf_csm_active(const asf_association *);
bool asf_entry_has_csm(const asf_server_entry *);
bool asf_csm_flag_bit0(const asf_association *);
bool asf_csm_flag_bit1(const asf_association *);
// The buffer back into the send slot; one still in the slot is made whole again.
int asf_csm_put_buffer(asf_call_context *, asf_buffer *);
// After the server side has begun: the peer's user record is marked checked (bit 0 of its first
// word) only when the module checked the very name the record claims; the mark is cleared
// otherwise. True when marked.
bool asf_csm_mark_checked(const asf_association *, asf_lookup_identity *claimed);
// A write was cut short or would block: the same buffer must come again (states 5 and 6).
bool asf_csm_awaits_buffer(const asf_association *);
// For the multiplexer: decoded bytes copied into `into` (from its base, as many as fit); the rest
// of a decoded output stays for the next call, which receives only when none is left.
int asf_csm_recv_into(asf_call_context *, asf_buffer *into);
// Code, second code and text (at most 255 characters, terminated) into the context. Returns -1.
int asf_csm_copy_error(asf_call_context *, const csm_error *);

int CSM_CALL asf_csm_write_cb(void *block, const csm_buffer *output);
int CSM_CALL asf_csm_read_cb(void *block, csm_buffer **input);
int CSM_CALL asf_csm_release_cb(void *block, csm_buffer *buffer);

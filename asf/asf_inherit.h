// Hand-over of associations and the global settings to a child process. The parent writes each
// record into an anonymous pipe of its own and publishes the pipe's read end as a decimal handle in
// the environment (ASF_G, ASF_S, ASF_C, ASF_L); the child's init reads them back and adopts them.
//
// The records are the pipes' whole content: a reader takes everything up to the end of the pipe
// and refuses a record that is cut short or longer than its form allows, adopting nothing. Portable:
// the pipe, the environment and the transport's part come through asf_inherit_os.
#pragma once

#include "asf/asf_types.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    ASF_E_HANDOVER_LIST = -25548, // more than one association of a kind
    ASF_E_INHERIT = -25597,       // pipe, environment or adoption failure
};

constexpr int32_t ASF_INHERIT_SIZE = 2056;         // the most an association record may hold
constexpr int32_t ASF_INHERIT_HEADER_SIZE = 28;
constexpr int32_t ASF_INHERIT_GLOBAL_SIZE = 28;
constexpr int32_t ASF_INHERIT_REQUEST_SIZE = 64;   // the front of the request area
constexpr uint32_t ASF_INIT_ADOPT = 0x10000;       // with ASF_INIT_GLOBAL: adopt what the parent left
constexpr uint32_t ASF_CLOSE_EXPORTED = 0x100;     // the transport's mark: a child owns the handle

// The global settings record, native words.
struct asf_inherit_global {
    int32_t length;        // 28
    int32_t attributes[2]; // the global attribute words
    int32_t terminated;
    int32_t settings[2];   // the init request's first settings pair
    int32_t spare;         // written, never read back
};
static_assert(sizeof(asf_inherit_global) == ASF_INHERIT_GLOBAL_SIZE);

// The front of an association record; the marshalled records follow it.
struct asf_inherit_header {
    int32_t length;        // 28, the header's own length
    int32_t control_state; // ASF_CTL_*
    char names[2][8];      // written as zeros
    uint8_t status[2];     // the caller's status byte, and a zero
    uint8_t pad[2];
};
static_assert(sizeof(asf_inherit_header) == ASF_INHERIT_HEADER_SIZE);
static_assert(offsetof(asf_inherit_header, control_state) == 4);
static_assert(offsetof(asf_inherit_header, names) == 8);
static_assert(offsetof(asf_inherit_header, status) == 24);

// What the init request gives per kind: the caller's status byte for the adopted association, and
// where the association goes. Indexed by kind - 1.
struct asf_inherit_slot {
    uint8_t *status;
    asf_association *association; // out
};

// The platform's part. Descriptors are the OS layer's (Win32 handle values); calls fail with -1 and
// nt_errno, and are repeated by the caller while that is NT_EINTR.
struct asf_inherit_hooks {
    int (*pipe_create)(int *read_end, int *write_end); // both ends inheritable, 4096-byte buffer
    int (*write)(int descriptor, const void *data, uint32_t length);
    int (*read)(int descriptor, void *data, uint32_t length); // 0 at the end
    int (*close)(int descriptor);
    int (*put_env)(char *text);               // "NAME=value"; the text stays in use
    const char *(*get_env)(const char *name); // of the process environment; null when unset
    // The multiplexer and transport state of the current association (null: none travels).
    int (*export_state)(asf_call_context *, asf_marshal_buffer *);
    int (*import_state)(asf_call_context *, asf_marshal_buffer *);
    // The local close of a handed-over association's transport: nothing reaches the peer.
    int (*close_exported)(asf_call_context *);
};
extern asf_inherit_hooks asf_inherit_os;

// "ASF_C", "ASF_S", "ASF_L" for kinds 1 to 3, "ASF_G" for 0.
const char *asf_inherit_variable(int32_t kind);

// The writers: 0 (also when there is nothing of the kind), or -1 with the code in the context.
int asf_inherit_write(int32_t kind, asf_call_context *);
int asf_inherit_write_global(asf_call_context *);
int asf_inherit_pipe_put(int32_t kind, const void *data, int32_t length, const char *variable,
                         asf_call_context *);

// The readers. asf_inherit_read adopts into slots[kind - 1]; 0 when there is nothing to adopt.
int asf_inherit_read(int32_t kind, asf_call_context *, asf_inherit_slot *slots);
int asf_inherit_read_global(asf_call_context *);

// A variable's value as a descriptor: decimal digits only, above 0 and within int; else -1.
int asf_inherit_parse_handle(const char *text);

// The records from bytes already read (what the readers do after reading the pipe).
int asf_inherit_adopt(int32_t kind, asf_call_context *, asf_inherit_slot *slot, const uint8_t *data,
                      int32_t length);
int asf_inherit_adopt_global(asf_call_context *, const uint8_t *data, int32_t length);

// The current association's connection information, peer identity, then the request block's
// export (asf_export_route: the request area's front and the hooks' state). The reader's import
// attaches the request block; the caller frees all it made when it fails.
int asf_pack_assoc(asf_call_context *, asf_marshal_buffer *);
int asf_unpack_assoc(asf_call_context *, asf_marshal_buffer *);

// Frees what an adopted or handed-over association holds, and the object: it is in no list.
void asf_inherit_release(asf_association *);

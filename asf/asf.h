// The communication library: associations (one end of a connection each), their buffer slots and
// lists, the process-wide global block, the debug dump, and the dispatch through which an
// association reaches its transport (asf/net.h).
//
// Operations take the call context first and leave their error pair in it; they return 0 or -1
// (or null). Nothing throws and nothing is exported: the library is linked whole into vortle.exe.
// The locks asf_global and asf_assoc are never held together. None of these headers needs
// windows.h.
#pragma once

#include "asf/asf_types.h"
#include "asf/net.h"

#include <cstddef>

// Memory comes zero-filled from two pools: 0 for the process, 1 for association data. Every block
// of the library goes through this seam, so a test can count what is left.
struct asf_memory_hooks {
    void *(*alloc)(int pool, size_t size);
    int (*free)(int pool, void *block);
};
extern asf_memory_hooks asf_memory;
void *asf_zalloc(int pool, size_t size);
int asf_free(int pool, void *block); // -1 for null
char *asf_strdup(int pool, const char *text);

// Locks of the thread shim: a cell that the object keeps.
int asf_lock_create(thr_mutex *lock, const char *name);
void asf_lock_destroy(thr_mutex lock);
int asf_lock(thr_mutex lock);
int asf_unlock(thr_mutex lock);

// Associations
asf_association *asf_assoc_create(asf_call_context *, int32_t kind, void *user_data);
bool asf_assoc_valid_front(const asf_association *);
bool asf_assoc_valid_back(const asf_association *);
int asf_assoc_attach_request(asf_call_context *, int reuse, const char *server_kind,
                             const char *protocol_name);
int asf_assoc_detach_request(asf_association *);
int asf_assoc_alloc_driver_state(asf_call_context *);
int asf_assoc_free_driver_state(asf_association *);
int asf_assoc_share_driver_state(asf_association *from, asf_association *to);
int asf_assoc_put_buffer(asf_association *, uint32_t flags, asf_buffer *);
int asf_assoc_take_buffer(asf_association *, uint32_t flags, asf_buffer **out);
int32_t asf_assoc_info(const asf_association *, void **user_data);
int32_t asf_assoc_inherit_size(const asf_association *);
// Frees the object itself (its lock too); the close path has released what it held.
void asf_assoc_destroy(asf_association *);

// Lists of the global block, and a server association's child list
int asf_list_link(asf_association *, asf_association **previous_head, thr_mutex lock,
                  asf_association **head, int32_t *count);
int asf_list_move(thr_mutex lock, asf_association **head, asf_association *, int32_t *count);

int asf_global_setup(const asf_init_params *, asf_call_context *);
int asf_global_free(asf_call_context *);

// Reads REZEVIRUVIRAZI; -1 when it is invalid (the init request then fails with -25568).
int asf_dbg_init();

// Driver dispatch on the call context's current association
int asf_drv_connect(asf_call_context *, const asf_transport_request *);
int asf_drv_open(asf_call_context *, const asf_transport_request *, int mode);
int asf_drv_accept(asf_call_context *, asf_association *accepted, asf_peer_info **peer);
int asf_drv_send(asf_call_context *, asf_buffer *);
int asf_drv_recv(asf_call_context *, asf_buffer **);
int asf_drv_send_oob(asf_call_context *, asf_buffer *);
int asf_drv_close(asf_call_context *, uint32_t close_flags);
int asf_drv_export_state(asf_call_context *, asf_marshal_buffer *);
int asf_drv_import_state(asf_call_context *, asf_marshal_buffer *);
int asf_drv_control(asf_call_context *, void *argument);
int asf_drv_get_attr(asf_call_context *, net_attribute *);
int asf_drv_find_protocol(const char *address_text); // row index, -1 for none
int asf_drv_init_all(asf_call_context *, const asf_init_params *);
int asf_drv_term_all(asf_call_context *, const asf_init_params *);

constexpr size_t ASF_DRIVER_RECORD_SIZE = 28;

// The marshalling buffer, as far as the drivers use it
asf_marshal_buffer *asf_buf_create(uint32_t flags, int32_t pool, void *base, int32_t size);
void asf_buf_free(asf_marshal_buffer *);
// The next n bytes, or null (offset -1, nt_errno 12) when they do not fit.
void *asf_buf_reserve(asf_marshal_buffer *, int32_t n, int32_t *offset);

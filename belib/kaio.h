// Completion of the server threads' overlapped disk I/O.
//
// Each overlapped call has an operation that begins with the system's status block, so the system
// writes its status and byte count straight into it; the operation waits in the VP's outstanding
// list until the scheduler's poll finds its status word no longer pending. Completion then fills
// the requests, splits a combined read into the requests' buffers, and counts down the completion
// groups, waking their threads or calling their callbacks.
#pragma once

#include "belib/mt_control.h"
#include "belib/mt_spinlock.h"

#include <cstddef>
#include <cstdint>

struct mt_tcb;
struct kaio_request;
struct kaio_group;
struct kaio_bb;

constexpr uint32_t KAIO_PENDING = 259; // the status word until the system completes the call

enum : int32_t {
    KAIO_EIO = 5,   // short transfer or failed call
    KAIO_EBADF = 9, // the chunk was closed and reopened meanwhile
};

enum : int32_t {
    KAIO_READ = 1,
    KAIO_WRITE = 2,
    KAIO_UNCOUNTED = 20, // kept out of the statistics
};

// A disk chunk's slot in the configuration.
struct kaio_chunk {
    uint32_t id_a, id_b;  // both non-zero while the slot is in use
    uint32_t generation;  // raised when the chunk is reopened
    uint32_t reads = 0, writes = 0;
    uint32_t read_bytes = 0, write_bytes = 0;
};
static_assert(sizeof(kaio_chunk) == 28);

// One overlapped call.
struct kaio_op {
    volatile uint32_t status;      // the system's status block: KAIO_PENDING until done
    volatile uint32_t transferred; // bytes, once done
    uint32_t offset, offset_high;  // of the file
    intptr_t event;                // of the status block, unused
    int32_t requested;             // bytes
    int32_t error;                 // 0, KAIO_EIO
    kaio_request *request;
    intptr_t argument; // the request's second argument
    kaio_bb *bb;       // the combined buffer of a combined read, or null
    kaio_op *done_next;
    kaio_op *next, *previous; // in the outstanding list
};
static_assert(offsetof(kaio_op, requested) == 20 && offsetof(kaio_op, request) == 28);
static_assert(offsetof(kaio_op, done_next) == 40 && sizeof(kaio_op) == 52);

struct kaio_request {
    int32_t status;       // 0 or an error number
    int32_t bytes;        // done, -1 on error
    int32_t kind;         // KAIO_READ, KAIO_WRITE, KAIO_UNCOUNTED
    kaio_chunk *chunk;    // or null
    uint32_t generation;  // of the chunk when asked for
    uint8_t *buffer;
    int32_t length;
    int32_t offset;       // of the file: a chunk stays below 2 GB
    kaio_group *group;
    kaio_request *next;   // served by the same operation
    uint32_t reserved[5];
};
static_assert(offsetof(kaio_request, offset) == 28 && offsetof(kaio_request, group) == 32);
static_assert(sizeof(kaio_request) == 60); // the size of a sub-request of a set

enum : uint32_t {
    KAIO_GROUP_IDLE = 1,
    KAIO_GROUP_DONE = 3,
    KAIO_GROUP_BUSY = 0x80,
    KAIO_WAIT_BOOSTED = 4, // the wait kind whose wake-up raises the priority
};

// What a busy group stands for: a set of sub-requests (kind 2) or two system objects.
struct kaio_descriptor {
    int32_t kind;
    int32_t count;          // of sub-requests
    kaio_request *requests; // the set
    void *handles[2];
};

using kaio_callback = void (*)(kaio_group *group, int result, void *user, intptr_t extra);

struct kaio_group {
    mt_mutex mutex; // guards the rest
    int32_t state;  // KAIO_GROUP_IDLE, KAIO_GROUP_DONE
    int32_t outstanding;
    int32_t done, errors;
    int32_t first_error;
    mt_tcb *thread; // to wake, or null
    int32_t wait_kind;
    kaio_callback callback;
    void *user;
    intptr_t extra;
    int32_t references;
    int32_t saved_references; // before the last reset
    uint32_t flags;           // KAIO_GROUP_BUSY
    kaio_descriptor *descriptor;
};
static_assert(offsetof(kaio_group, state) == sizeof(mt_mutex));
static_assert(sizeof(kaio_group) == sizeof(mt_mutex) + 56);

// One read serving several adjacent requests.
struct kaio_bb {
    uint8_t *data;
    int32_t capacity;      // of data
    int32_t end;           // file offset where the range read ends (its last page)
    kaio_request *requests; // served, the first one fixes the page size
    kaio_bb *next;          // in the free list
};
static_assert(offsetof(kaio_bb, end) == 8 && sizeof(kaio_bb) == 20);

struct kaio_bb_list {
    mt_spinlock lock;
    kaio_bb *head;
};

struct kaio_config {
    int32_t page_size; // of the statistics
    kaio_bb_list free_bbs;
    mt_spinlock lock; // of the slot table
    int32_t slot_count;
    kaio_chunk *slots;
};

// The process's configuration, set up with the server.
extern kaio_config *kaio_process_config;

// Appends an issued operation to this VP's outstanding list.
void kaio_track(kaio_op *op);
// A non-null first argument or a wait below -1: nt_errno 22 and -1. A positive wait waits until
// something has finished.
int kaio_poll(void *must_be_null, int wait);
kaio_op *kaio_collect_done();
kaio_op *kaio_collect_wait(int wait);
void kaio_complete(kaio_request *request, intptr_t argument, kaio_bb *bb, int32_t error,
                   int32_t bytes);
// The operation is the first request, already given the operation's status and bytes.
void kaio_bb_unpack(kaio_request *operation, int count, kaio_bb *bb);
void kaio_fail(const char *format, long first, long second, int line);
kaio_chunk *kaio_slot(kaio_config *config, int index, int locked);
int kaio_group_release(kaio_group *group);
void kaio_group_reset(kaio_group *group);
void kaio_bb_free(kaio_bb_list *list, kaio_bb *bb);

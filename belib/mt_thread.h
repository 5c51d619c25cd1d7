// User-level threads on virtual processors (VPs): the records in shared memory, the scheduler, the
// mutexes and conditions that block a thread without blocking its VP, binding and timed waits.
//
// A thread gives up its VP only inside these calls. The caller of mt_switch holds its own thread
// lock; the thread that runs next releases it once the swap is done, so that no other VP takes the
// thread before its context is saved. tls_block is per operating-system thread, that is per VP:
// code that may have switched reads it through mt_tls() again, never through a cached address.
#pragma once

#include "belib/mt_control.h"
#include "belib/mt_spinlock.h"
#include "oslib/nt_sig.h"
#include "oslib/tls_block.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "the records hold 32-bit addresses");

// The machine state of a thread that is not running, then its stack description.
struct mt_context {
    uint32_t eip; // resume address
    uint32_t esp;
    uint32_t ebp;
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t eflags;
    uint32_t cs, ds, es, fs, gs, ss;
    uint32_t seh_chain;   // head of the exception-handler chain of the thread
    uint32_t stack_base;  // highest address of the stack, as the system sees it
    uint32_t stack_limit; // lowest committed address
    uint32_t stack_length;
    mt_context *older; // an older stack record of the same thread, or null
    void *stack_low;   // lowest address of the stack: its block in the global pool
};
static_assert(offsetof(mt_context, eflags) == 36 && offsetof(mt_context, seh_chain) == 64);
static_assert(offsetof(mt_context, stack_limit) == 72 && offsetof(mt_context, stack_length) == 76);
static_assert(offsetof(mt_context, older) == 80 && offsetof(mt_context, stack_low) == 84);
static_assert(sizeof(mt_context) == 88);

enum mt_thread_state : int32_t {
    MT_RUNNING = 0,
    MT_READY = 1,
    MT_MUTEX_WAIT = 2,
    MT_CONDITION_WAIT = 4,
    MT_FINISHED = 6,
    MT_SLEEPING = 7,
};

enum : uint32_t {
    MT_THREAD_POLLING = 0x2,   // a kernel-I/O poll is in progress
    MT_THREAD_REPORTING = 0x4, // an assertion report is in progress: never migrated
    MT_THREAD_NO_YIELD = 0x8,  // owns a dedicated VP
};

constexpr int MT_MAX_SLOTS = 10;
constexpr int MT_PRIORITIES = 5; // 0 is never picked
constexpr int MT_TOP_PRIORITY = 4;

struct mt_vp;
struct mt_vpclass;

struct mt_tcb {
    mt_context *context;
    mt_tcb *next; // in the thread list of mcb
    mt_tcb *previous;
    mt_spinlock lock;
    mt_tcb *link_next; // in the ring the thread waits in
    mt_tcb *link_previous;
    uint32_t reserved_a[6];
    char *name; // in the global pool, or null
    uint32_t reserved_b;
    int32_t state;  // mt_thread_state
    uint32_t flags; // MT_THREAD_*
    uint32_t reserved_c[2];
    int32_t id;
    int32_t class_index;
    mt_vpclass *vpclass;
    int32_t vp_id;   // of the VP it last ran on
    mt_vp *bound_vp; // null: any VP of its class
    int32_t placed;  // 1 when bound_vp was only chosen for placement
    uint32_t reserved_d[2];
    struct mt_mutex *mutex;         // waited for
    struct mt_condition *condition; // waited on
    int32_t delay;                  // in the timed-wait list, after the thread before it
    int32_t deadline;               // absolute seconds, -1 for an untimed sleep
    int32_t wait_start;             // of the condition wait
    uint32_t slot_count;
    uint32_t slot_offsets[MT_MAX_SLOTS]; // within tls_block
    uint32_t slot_values[MT_MAX_SLOTS];
    int32_t start_time;
    int32_t pending_wakeup;
    uint32_t af_stream, af_id, report_count;
    uint32_t reserved_e[3];
    int32_t priority;       // 1 lowest to 4 highest
    int32_t saved_priority; // before a wake-up boost, -1 when none
    uint32_t reserved_f[3];
    uint32_t ex_base, ex_capacity, ex_next; // exception stack
    uint32_t ex_kind, ex_text;
};
static_assert(offsetof(mt_tcb, lock) == 12 && offsetof(mt_tcb, link_next) == 24);
static_assert(offsetof(mt_tcb, name) == 56 && offsetof(mt_tcb, state) == 64);
static_assert(offsetof(mt_tcb, id) == 80 && offsetof(mt_tcb, bound_vp) == 96);
static_assert(offsetof(mt_tcb, placed) == 100 && offsetof(mt_tcb, mutex) == 112);
static_assert(offsetof(mt_tcb, delay) == 120 && offsetof(mt_tcb, slot_count) == 132);
static_assert(offsetof(mt_tcb, slot_offsets) == 136 && offsetof(mt_tcb, slot_values) == 176);
static_assert(offsetof(mt_tcb, start_time) == 216 && offsetof(mt_tcb, af_stream) == 224);
static_assert(offsetof(mt_tcb, priority) == 248 && offsetof(mt_tcb, ex_base) == 268);
static_assert(offsetof(mt_tcb, ex_kind) == 280 && sizeof(mt_tcb) == MT_TCB_SIZE);

struct mt_ready_queue {
    int32_t count;
    mt_tcb *head; // a ring through link_next and link_previous
};

struct mt_wake_record {
    void (*wake)(void *argument);
    void *argument;
};

enum : uint32_t {
    MT_VP_KEEPS_THREADS = 0x2,
    MT_VP_STOPPING = 0x4,
    MT_VP_REFUSES_BINDING = 0x8,
    MT_VP_IDLE = 0x10,
    MT_VP_WAKE_PENDING = 0x40,
    MT_VP_WAKES_BY_RECORD = 0x200,
    MT_VP_PANIC = 0x800,
};

constexpr int MT_MAX_MODULES = 1024;

struct mt_vp {
    int32_t id;
    uint32_t os_thread_id;
    uint32_t reserved_a[8];
    int32_t class_index;
    mt_ready_queue queues[MT_PRIORITIES];
    int32_t ready_count;
    uint32_t flags; // MT_VP_*
    mt_vp *next;    // in the VP ring of mcb
    uint32_t reserved_b;
    mt_vp *class_next; // in its class's ring
    uint32_t reserved_c[2];
    intptr_t thread_handle; // -1 when none
    intptr_t port;          // completion port of the idle VP, -1 when none
    uint32_t reserved_d[7];
    mt_wake_record *wake;
    mt_wake_record own_wake;
    uint32_t reserved_e[2];
    mt_tcb *handoff_thread;
    int32_t handoff_count;
    int32_t handoff_deadline;
    uint32_t reserved_f[2];
    mt_spinlock lock;
    void *profile_buffer;
    uint32_t profile_size;
    uint32_t reserved_g;
    uint32_t module_bases[MT_MAX_MODULES][2];
    int32_t notification_pending;
    mt_tcb *owner;         // the no-yield thread that owns the VP
    int32_t bound_class_0; // class-0 threads bound to it
    uint32_t reserved_h[4];
    uint32_t handoffs;
};
static_assert(offsetof(mt_vp, class_index) == 40 && offsetof(mt_vp, queues) == 44);
static_assert(offsetof(mt_vp, ready_count) == 84 && offsetof(mt_vp, flags) == 88);
static_assert(offsetof(mt_vp, next) == 92 && offsetof(mt_vp, class_next) == 100);
static_assert(offsetof(mt_vp, thread_handle) == 112 && offsetof(mt_vp, port) == 116);
static_assert(offsetof(mt_vp, wake) == 148 && offsetof(mt_vp, own_wake) == 152);
static_assert(offsetof(mt_vp, handoff_thread) == 168 && offsetof(mt_vp, lock) == 188);
static_assert(offsetof(mt_vp, profile_buffer) == 200 && offsetof(mt_vp, module_bases) == 212);
static_assert(offsetof(mt_vp, notification_pending) == 8404 && offsetof(mt_vp, owner) == 8408);
static_assert(offsetof(mt_vp, bound_class_0) == 8412 && offsetof(mt_vp, handoffs) == 8432);

constexpr int MT_MAX_CLASSES = 128;
constexpr uint32_t MT_CLASS_DEDICATED = 0x2;

struct mt_vpclass {
    uint32_t reserved_a[10];
    int32_t shared_count; // at least 1: kind-1 switches hand over to mt_switch_other
    mt_vp *first_vp;      // ring through class_next
    int32_t kind;         // 1: scheduled by mt_switch
    uint32_t reserved_b[3];
    mt_spinlock lock;
    uint32_t reserved_c[8];
    uint32_t flags;  // MT_CLASS_*
    int32_t waiters; // threads waiting for a free VP
    struct mt_mutex *mutex;
    struct mt_condition *condition;
};
static_assert(offsetof(mt_vpclass, shared_count) == 40 && offsetof(mt_vpclass, kind) == 48);
static_assert(offsetof(mt_vpclass, lock) == 64 && offsetof(mt_vpclass, flags) == 108);
static_assert(offsetof(mt_vpclass, mutex) == 116 && offsetof(mt_vpclass, condition) == 120);

// The timed-wait list that mcb::timed_wait_list addresses.
struct mt_timed_list {
    int32_t count;
    mt_tcb *head; // ordered by deadline
};

static_assert(sizeof(mt_context) == MT_CONTEXT_RECORD_SIZE);

// This VP's block; read anew after every possible switch.
[[gnu::noinline]] tls_block_t &mt_tls();
inline mt_vp *mt_current_vp()
{
    return static_cast<mt_vp *>(mt_tls().mt.vp);
}
inline mt_tcb *mt_current_thread()
{
    return static_cast<mt_tcb *>(mt_tls().mt.thread);
}
inline mt_tcb *mt_scheduler_thread()
{
    return reinterpret_cast<mt_tcb *>(mt_tls().mt.scheduler);
}
inline mt_vpclass *mt_class_at(int index)
{
    return mcb && mcb->class_table && index >= 0 && index < MT_MAX_CLASSES
               ? shm_at<mt_vpclass *>(mcb->class_table)[index]
               : nullptr;
}

extern "C" {
void mt_context_swap(mt_context *from, mt_context *to);
void mt_context_start(mt_context *from, mt_context *to);
// The resume address of a thread's first context: its stack holds the address of the context that
// it then resumes.
void mt_context_boot();
void mt_handler_chain_reset();
uint32_t mt_test_and_set(volatile uint32_t *word);
void mt_thread_start_hook();
}

// Runs the handlers of the thread's pending signals; no system call when none is pending.
inline void mt_run_pending_signals(const tls_block_t &block = mt_tls())
{
    mt_dispatch_pending(block.mt_signal_slot);
}

// Scheduling.
void mt_switch();
void mt_switch_other();
mt_tcb *mt_pick_ready(mt_ready_queue *queues);
void mt_make_ready_local(mt_tcb *thread, int front);
void mt_make_ready(mt_tcb *thread, int front);
// At the back of its queue, by its class's kind.
void mt_make_ready_by_kind(mt_tcb *thread);
int mt_thread_wakeup(mt_tcb *thread, int boost);
int mt_wake_idle_vp(mt_vp *vp);
// Wakes the VP when it is idle, as making a thread ready on it would.
void mt_wake_if_idle(mt_vp *vp);
mt_vp *mt_least_loaded_vp(int keep, mt_vp *first);
void mt_migrate_thread(mt_vp *vp, mt_ready_queue *queue, mt_tcb *thread);
void mt_thread_free(mt_tcb *thread);
// Frees the exception stack and its text.
void mt_ex_stack_free(mt_tcb *thread);
// Ends a switch on the thread that now runs: releases the thread switched away from, and frees it
// when it has finished. A new thread's first code calls it before anything else.
void mt_switch_complete();
void mt_suspend_self();
int mt_vp_stop_stub(intptr_t *thread_handle, intptr_t *port);
// Switches by the current class's kind; with the caller's block, when it has not switched since
// it read it.
void mt_switch_any();
void mt_switch_any(tls_block_t &block);
// The count of outstanding kernel I/O operations of this VP.
inline int32_t kaio_outstanding()
{
    return mt_tls().mt_kaio.outstanding;
}
// Completes the finished ones (belib/kaio.h).
int kaio_poll(void *must_be_null, int wait);

// Mutexes and conditions.
int mt_mutex_lock(mt_mutex *mutex);
int mt_mutex_unlock(mt_mutex *mutex);
void mt_mutex_wait(mt_mutex *mutex);
void mt_mutex_wake_next(mt_mutex *mutex);
int mt_mutex_destroy(mt_mutex *mutex);
// Fills the record and links it into the ring of mcb.
void mt_mutex_init(mt_mutex *mutex, bool spin_only);
int mt_create_condition(mt_condition **out, const char *name);
void mt_condition_init(mt_condition *condition, const char *name);
int mt_condition_destroy(mt_condition *condition);
int mt_condition_signal(mt_condition *condition);
int mt_condition_broadcast(mt_condition *condition);
int mt_condition_wait(mt_condition *condition, mt_mutex *mutex);
int mt_current_thread_id();

// Binding and waits.
int mt_bind(int vp_id);
int mt_bind_class(int index);
int mt_claim_dedicated_vp();
void mt_release_dedicated_vp();
void mt_wait(int delay);
// Set to have the next mt_wait toggle profiling.
inline volatile int mt_profile_request;
// Toggles the profiling of the current VP (its buffer comes with the profiling reports).
void mt_profile_toggle();
// Inserts a thread into the delta-ordered list, with the list's lock held.
void mt_timed_insert(mt_timed_list *list, mt_tcb *thread);
// Takes it out again, with the list's lock held.
void mt_timed_remove(mt_timed_list *list, mt_tcb *thread);

// A ring of threads through link_next and link_previous.
void mt_ring_append(mt_tcb **head, mt_tcb *thread);
void mt_ring_remove(mt_tcb **head, mt_tcb *thread);

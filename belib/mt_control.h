// The thread runtime's control block in shared memory, and the process-wide words that say whether
// this process is a server. Outside the server `mcb` is null and `mt_server_mode` is 0, and every
// path that needs the control block skips what it would do there.
#pragma once

#include "belib/mt_shm_layout.h"
#include "belib/mt_spinlock.h"

#include <cstdint>

// Pool debugging flags in mcb::pool_flags.
enum : uint32_t {
    MT_POOL_CHECK_ALL = 0x1,   // check the whole pool on every allocation and free
    MT_POOL_CHECK_SYNC = 0x2,  // look for live mutexes and conditions in freed memory
    MT_POOL_FILL = 0x80000000, // fill allocated and freed data with patterns
};

constexpr int MT_LOG_PATH_SIZE = 260;
constexpr int32_t MT_LOG_DAY_NONE = -1;

// Only the fields that this runtime uses are named; the rest belong to the threads, their
// notification and the assertion reports, which keep them in place.
struct mcb {
    mt_spinlock lock; // guards the counts
    uint32_t reserved_a;
    uint32_t thread_count;
    uint32_t reserved_b;
    uint32_t vp_count;
    shm_addr thread_list; // an mt_tcb: a ring through its next and previous
    uint32_t reserved_c[4];
    shm_addr class_table; // 128 addresses of VP classes
    uint32_t reserved_d[10];
    mt_spinlock notify_lock; // VP notification
    mt_spinlock timed_wait_lock;
    shm_addr timed_wait_list; // {count, head}
    mt_spinlock thread_list_lock;
    uint32_t pool_flags;             // MT_POOL_*
    uint32_t long_waits;             // spin-lock waits of more than 10,000 polls
    uint32_t additions_forbidden;    // non-zero: no segment may be added to the set
    int32_t log_day;                 // day of the year of the last log line, or MT_LOG_DAY_NONE
    mt_spinlock log_lock;            // serialises the lines of the message log
    char log_path[MT_LOG_PATH_SIZE]; // the message log; empty for standard error
    uint32_t reserved_e[4];
    mt_spinlock vp_ring_lock;
    shm_addr vp_ring;
    mt_spinlock mutex_ring_lock;
    shm_addr mutex_ring; // an mt_mutex; a ring through its next and previous
    uint32_t reserved_f;
    mt_spinlock cond_ring_lock;
    shm_addr cond_ring;   // an mt_condition
    uint32_t cond_serial; // the last serial number given to a condition
    shm_addr global_pool; // an mt_pool
    uint32_t reserved_g[33];
    mt_spinlock notice_lock; // notification of the VPs
    uint32_t notice_kind;
    uint32_t notice_value;
    uint32_t notice_waiting; // VPs still to answer
    uint32_t notice_error;
    uint32_t reserved_h[20];
    uint32_t flags; // 0x2000 migration, 0x4000 a thread is suspended
    mt_spinlock abort_lock;
    shm_addr abort_callbacks;
    uint8_t af_directory[40]; // the af directory record; its text continues below
    int32_t panic_mark;       // -1 once a panic began
    uint32_t reserved_i;
    char dump_directory[132];
    uint32_t report_flags; // 1 dump shared memory with reports, 0x20 suspend after
    uint32_t reserved_j[2];
    shm_addr symbol_tables;
    uint32_t reserved_k[3];
    mt_spinlock migrated_lock;
    uint32_t migrated_count;
    shm_addr migrated_head;
    uint32_t reserved_l[9];
    shm_addr report_program;
    uint32_t reserved_m[34];
    shm_addr suspend_check; // check function for thread suspension
    uint32_t reserved_n;
};
static_assert(offsetof(struct mcb, thread_count) == 16);
static_assert(offsetof(struct mcb, vp_count) == 24);
static_assert(offsetof(struct mcb, thread_list) == 28 && offsetof(struct mcb, class_table) == 48);
static_assert(offsetof(struct mcb, notify_lock) == 92);
static_assert(offsetof(struct mcb, timed_wait_lock) == 104);
static_assert(offsetof(struct mcb, timed_wait_list) == 116);
static_assert(offsetof(struct mcb, thread_list_lock) == 120);
static_assert(offsetof(struct mcb, log_path) + MT_LOG_PATH_SIZE <= 436);
static_assert(offsetof(struct mcb, vp_ring_lock) == 436);
static_assert(offsetof(struct mcb, vp_ring) == 448);
static_assert(offsetof(struct mcb, mutex_ring_lock) == 452);
static_assert(offsetof(struct mcb, mutex_ring) == 464);
static_assert(offsetof(struct mcb, cond_ring_lock) == 472);
static_assert(offsetof(struct mcb, cond_ring) == 484);
static_assert(offsetof(struct mcb, cond_serial) == 488);
static_assert(offsetof(struct mcb, global_pool) == 492);
static_assert(offsetof(struct mcb, notice_lock) == 628);
static_assert(offsetof(struct mcb, notice_kind) == 640);
static_assert(offsetof(struct mcb, notice_value) == 644);
static_assert(offsetof(struct mcb, notice_waiting) == 648);
static_assert(offsetof(struct mcb, notice_error) == 652);
static_assert(offsetof(struct mcb, flags) == 736);
static_assert(offsetof(struct mcb, abort_lock) == 740);
static_assert(offsetof(struct mcb, abort_callbacks) == 752);
static_assert(offsetof(struct mcb, af_directory) == 756);
static_assert(offsetof(struct mcb, panic_mark) == 796);
static_assert(offsetof(struct mcb, dump_directory) == 804);
static_assert(offsetof(struct mcb, report_flags) == 936);
static_assert(offsetof(struct mcb, symbol_tables) == 948);
static_assert(offsetof(struct mcb, migrated_lock) == 964);
static_assert(offsetof(struct mcb, migrated_count) == 976);
static_assert(offsetof(struct mcb, migrated_head) == 980);
static_assert(offsetof(struct mcb, report_program) == 1020);
static_assert(offsetof(struct mcb, suspend_check) == 1160);
static_assert(sizeof(struct mcb) == 1168);

// The ring links of a mutex and of a condition, as far as the pools look at them.
struct mt_mutex {
    mt_spinlock lock;
    uint32_t flags;   // 1 spin-only
    shm_addr waiters; // ring of waiting threads
    shm_addr owner;   // thread, 0 when free
    shm_addr next;    // in the mutex ring of mcb
    shm_addr previous;
    uint32_t reserved[4];
    uint32_t type; // MT_MUTEX_TYPE
};
static_assert(offsetof(mt_mutex, next) == 24 && offsetof(mt_mutex, previous) == 28);
static_assert(offsetof(mt_mutex, type) == 48);

struct mt_condition {
    mt_spinlock lock;
    shm_addr waiters;
    uint32_t type;   // MT_CONDITION_TYPE
    uint32_t serial; // from mcb::cond_serial
    shm_addr next;   // in the condition ring of mcb
    shm_addr previous;
    char name[12];
    uint32_t zero;
};
static_assert(sizeof(mt_condition) == 48);
static_assert(offsetof(mt_condition, next) == 24 && offsetof(mt_condition, name) == 32);

constexpr uint32_t MT_MUTEX_TYPE = 2001;
constexpr uint32_t MT_CONDITION_TYPE = 2002;

// 0 outside the server; 1 in its normal mode.
inline int mt_server_mode;
// The server's control block; null outside the server.
inline struct mcb *mcb;
// The server's clock word in seconds; null outside the server.
inline const volatile int32_t *mt_clock;

// Seconds since 1970: the server's clock, else the process's.
int32_t mt_time();

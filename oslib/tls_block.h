// The program's one static per-thread block. Every per-thread variable of the OS layer and of the
// libraries above it is a fixed member here, grouped by owner, and starts as zero in each thread.
#pragma once

#include <cstdint>

constexpr int NT_NAME_SIZE = 260; // of a buffer for an account, group or domain name

// Windows accounts have nothing for the other fields of a Unix passwd record.
struct nt_passwd {
    char pw_name[NT_NAME_SIZE]; // without the domain
    uint16_t pw_uid;
};

struct nt_group {
    char *gr_name;
    char *gr_passwd;
    uint16_t gr_gid;
    char **gr_mem; // null-terminated; the list and its names come from malloc
};

constexpr uint32_t MT_MAX_SEGMENTS = 511; // that one thread can have attached

// A segment as it was really mapped, whatever its header says later.
struct mt_attached_segment {
    uint32_t address;
    uint32_t size;
    uint32_t piece_size;
};

struct mt_shm_thread_state {
    int32_t attach_count;
    uint32_t segment_count;
    mt_attached_segment segments[MT_MAX_SEGMENTS];
    int32_t piece_ids[130]; // created by the current addition, ended by -1
    uint32_t piece_size;    // of the last creation
};

constexpr int MT_TCB_SIZE = 288;           // of the thread runtime's control block
constexpr int MT_CONTEXT_RECORD_SIZE = 88; // of its context with the stack description

// The thread runtime's state of a virtual processor: its records and counters.
struct mt_thread_block {
    void *vp;       // the current VP
    void *thread;   // the current thread
    void *previous; // the thread being switched away from
    int32_t vp_id;
    int32_t class_index;
    void *vpclass;
    void *queues;                              // the VP's ready queues
    alignas(4) uint8_t scheduler[MT_TCB_SIZE]; // the VP's own thread, run when none is ready
    alignas(4) uint8_t scheduler_context[MT_CONTEXT_RECORD_SIZE];
    uint32_t switch_calls, real_switches, yields, timed_waits, untimed_waits, mutex_waits;
    uint32_t switch_mod7;       // of mt_switch
    uint32_t switch_other_mod7; // of mt_switch_other
};

// The thread's kernel-I/O state: its outstanding operations and statistics.
struct mt_kaio_stats {
    uint32_t operations, reads, writes, others;
    uint32_t pages_read, pages_written;
    uint32_t read_ahead_pages, read_ahead_reads;
};

struct mt_kaio_thread_state {
    struct kaio_op *head; // the outstanding list, oldest first
    struct kaio_op *tail;
    int32_t count;
    int32_t outstanding;              // what the scheduler tests
    uint32_t first_done, later_done;  // completions, the first of each poll apart
    mt_kaio_stats stats;
};

struct tls_block_t {
    // OS services layer
    int32_t nt_errno;                  // Unix error number of the thread's last failure
    char login_name[2 * NT_NAME_SIZE]; // result of nt_getlogin
    nt_passwd passwd;                  // result of nt_getpwuid and nt_getpwnam
    nt_group groups[4];
    uint32_t group_count;
    char **group_names;         // a list like gr_mem
    struct hostent *host_entry; // of nt_gethostbyaddr: one malloc block, replaced by the next call

    // Client runtime
    struct lib_thread_state *client_state; // see tstate_get
    struct arena *current_arena;           // the one that arena_alloc serves from
    char *msg_language;                    // DBLANG or LANG, once either has had a value
    char msg_not_found[32];                // the last resort of msg_get_text
    struct env_row *env_table;             // one row for each known variable
    int32_t env_status;                    // of the last env_get
    char dbcentury_rule;                   // 'P', 'F', 'C' or 'R' once DBCENTURY has been read
    uint8_t clock_digits[9];               // base-100 digits of the last clock reading

    // Server runtime
    uint8_t mt_signal_slot; // the thread's entry in mt_signal_pending
    mt_shm_thread_state mt_shm;
    bool mt_pool_tracing;  // inside a pool's trace point, which must not be re-entered
    bool mt_pool_creating; // pools whose magic is still 0 are allowed while the server makes them
    mt_thread_block mt;
    mt_kaio_thread_state mt_kaio;

    // Trace utility
    char trace_time_text[16];

    // Communication library: the pair that each socket transport's urgent-data handler serves
    // (0 soctcp, 1 socosi), and the handler's last result
    struct {
        struct asf_association *association;
        struct net_connection *connection;
    } asf_urgent[2];
    int32_t asf_urgent_result;
    // the radix-64 reverse table, built on the thread's first decode
    uint8_t asf_radix64_ready;
    uint8_t asf_radix64_reverse[256];
};

// __thread rather than thread_local: the block never needs a constructor call on access.
extern __thread tls_block_t tls_block;

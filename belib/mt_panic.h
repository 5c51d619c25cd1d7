// Bringing the server down after a fatal error, and the callbacks registered for it.
//
// Outside the server (mt_server_mode 0) a panic writes nothing into the server's memory: a tool may
// have read-only views, and it must not mark a running server panicked or remove its memory. A
// process-wide mark stands in for the panic mark, and the panic only detaches.
#pragma once

#include "belib/mt_control.h"
#include "oslib/nt_sig.h"

#include <cstdint>

// Set by the first panic of a process outside the server.
inline bool mt_panic_mark_outside;

// Ends the process with status 1; returns at once only when a panic is already under way.
void mt_panic(const char *message);

enum mt_abort_kind : uint16_t {
    MT_ABORT_FORK_CALL = 1, // function run in a child process
    MT_ABORT_REMOVE = 2,    // file to remove
    MT_ABORT_CALL = 3,      // function to call
};

// An entry of the abort-callback list of mcb, in the global pool.
struct mt_abort_callback {
    uint16_t kind;     // mt_abort_kind
    uint16_t reserved;
    shm_addr target;   // int (*)() for kinds 1 and 3, a file name for kind 2
    shm_addr next;
};
static_assert(sizeof(mt_abort_callback) == 12);

enum : uint32_t {
    MT_NOTIFY_SEGMENT = 1, // a segment is being added: global header words 72 to 80
};

// Tells every other VP and waits for their answers (in the server only); 0, or -1 after the
// assertion failure for an error or a time-out.
int mt_notify_vps(uint32_t kind, uint32_t value);
// For mt_options.announce_segment: the segment of the global header's adding words.
int mt_announce_segment();

// The VP side, the handler of the notification message: a VP with a notice pending acts on it (a
// segment notice: the segment becomes one that the VP's thread can follow) and answers, or sets
// the error flag when it cannot.
void mt_notice_answer(int signal);
// Readies the calling thread, the VP's own, to receive notices: its signal slot, its message queue
// and the handler. The thread must run its pending signals (mt_run_pending_signals) at every
// scheduling point, and once more after it has marked itself idle and before it waits.
void mt_notice_listen(struct mt_vp *vp);

// Private to the runtime and its tests: how the notification posts and waits.
struct mt_notify_calls {
    int (*post)(uint32_t thread_id, int message) = nt_kill;
    int waits = 3000;
    uint32_t wait_ms = 100;
    uint32_t non_participants = 0; // VPs that take no part in notifications
};
inline mt_notify_calls mt_notify_seam;

// Runs every callback of the list once, emptying it; the last callback's result.
int mt_run_abort_callbacks(struct mcb *block);

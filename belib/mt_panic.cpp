// The panic: the alarm, the other VPs told to stop, the abort callbacks, the dump and core file
// that the environment asks for, and the removal of the segment set.
//
// On this platform removing a segment only lets go of this process's handles and views; while
// another process still maps a piece the name stays, and a later attach would find the dead set.
// So the server first clears the global header's magic in the memory itself, after the dump was
// written: every later attach then reports the server as not found.
#include "belib/mt_panic.h"

#include "belib/msglog.h"
#include "belib/mt_alarm.h"
#include "belib/mt_exec.h"
#include "belib/mt_options.h"
#include "belib/mt_pool.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr int stop_message = 9;

user_control_block *root()
{
    return mt_shm_global && mt_shm_global->user_control
               ? shm_at<user_control_block>(mt_shm_global->user_control)
               : nullptr;
}

// Takes the lock only when it is free; a panic must not wait for a VP that may never let go.
bool try_lock(mt_spinlock *lock)
{
    return std::atomic_ref(lock->word).exchange(1) == 0;
}

void stop_other_vps()
{
    const bool locked = try_lock(&mcb->vp_ring_lock);
    mcb->panic_mark = -1;
    mt_vp *own = mt_current_vp();
    if (mt_vp *first = shm_at<mt_vp>(mcb->vp_ring)) {
        mt_vp *vp = first;
        for (uint32_t seen = 0; vp && seen <= mcb->vp_count; seen++) {
            if (vp != own && vp->thread_handle != -1 && vp->port != -1) {
                nt_kill(vp->os_thread_id, stop_message);
                mt_vp_stop_stub(&vp->thread_handle, &vp->port);
            }
            vp = vp->next;
            if (vp == first)
                break;
        }
    }
    if (locked)
        mt_unlock(&mcb->vp_ring_lock);
    if (own)
        mt_vp_stop_stub(&own->thread_handle, &own->port);
    mt_run_abort_callbacks(nullptr);
}

void write_core(const std::string &directory)
{
    const int id = static_cast<int>(nt_thread_id());
    const std::string quoted = alarm_cmd_argument(directory);
    char command[1200];
    std::snprintf(command, sizeof command, "gcore %d; mv core.%d %s/core.%d.ABORT", id, id,
                  quoted.c_str(), id);
    mt_exec_wait(command);
    msglog_write(command);
}

void remove_segments()
{
    if (!mt_server_mode) {
        mt_shm_detach_all();
        return;
    }
    shm_addr address = 0;
    const int32_t key = mt_options.shm_key_lookup ? mt_options.shm_key_lookup(&address) : -1;
    mt_shm_global->magic = 0;
    // A user-level thread's stack lies in the segments: letting go of them here would take the
    // stack away under the panic. The end of the process lets go of them instead.
    const int here = 0;
    if (mt_shm_extent(shm_addr_of(&here)))
        return;
    if (key != -1)
        mt_shm_remove_segments(key, address);
}

} // namespace

void mt_panic(const char *message)
{
    const char *text = message ? message : "";
    if (user_control_block *block = root()) {
        if (!mt_server_mode) {
            if (mt_panic_mark_outside)
                return;
            mt_panic_mark_outside = true;
        } else {
            if (block->panic_mark)
                return;
            const mt_vp *vp = mt_current_vp();
            if (vp && (vp->flags & MT_VP_PANIC)) {
                invoke_alarm(6, "MT", 5, text, nullptr, 0);
                nt_exit(1);
            }
            block->panic_mark = 1;
        }
    }
    invoke_alarm(6, "MT", 5, text, nullptr, 0);
    msglog_write("PANIC: Attempting to bring system down");

    if (mt_server_mode && mcb) {
        stop_other_vps();
        if (mt_tcb *self = mt_current_thread(); self && mt_server_mode == 1)
            mt_context_swap(self->context, self->context);
    }

    const char *set = std::getenv("DUMPDIR");
    const std::string directory = set ? set : ".";
    if (std::getenv("DUMPSHMEM") && mt_shm_global) {
        char path[400];
        std::snprintf(path, sizeof path, "%s/shmem.%d.ABORT", directory.c_str(),
                      static_cast<int>(nt_thread_id()));
        if (mt_shm_dump_abort(path) == 0)
            msglog_printf("shmem sent to %s. (Oltava Abort)", path);
        else
            msglog_printf("Error writing shmem to file %s. (Oltava Abort)", path);
    }
    if (std::getenv("GCORE"))
        write_core(directory);
    if (mt_shm_global)
        remove_segments();
    nt_exit(1);
}

int mt_run_abort_callbacks(struct mcb *block)
{
    if (!block)
        block = mcb;
    if (!block)
        return 0;
    shm_addr taken;
    {
        const mt_lock_guard guard(block->abort_lock);
        taken = block->abort_callbacks;
        block->abort_callbacks = 0;
    }
    int result = 0;
    for (uint32_t seen = 0; taken && mt_shm_extent(taken) && seen < mt_shm_walk_limit(); seen++) {
        const auto *entry = shm_at<mt_abort_callback>(taken);
        switch (entry->kind) {
        case MT_ABORT_FORK_CALL:
            result = nt_fork_call(shm_at<void()>(entry->target), 0, 0, 0);
            break;
        case MT_ABORT_REMOVE:
            result = std::remove(shm_at<const char>(entry->target));
            break;
        case MT_ABORT_CALL:
            result = shm_at<int()>(entry->target)();
            break;
        default:
            break;
        }
        taken = entry->next;
    }
    return result;
}

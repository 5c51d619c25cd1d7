// The scheduler of user-level threads: switching a VP to its next thread, ready queues, wake-ups
// and the end of a thread.
//
// Locks: a thread's before its VP's or the timed-wait list's; a VP's before the migration lock. The
// switching thread's lock is held across the swap and released by whichever thread runs next on
// that VP (mt_switch_complete), which is also where a finished thread is freed.
#include "belib/mt_thread.h"

#include "belib/msglog.h"
#include "belib/mt_ex.h"
#include "belib/mt_pool.h"
#include "belib/mt_report.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

// Moves a VP from thread to thread. A switch reads the running thread from the VP's thread-local
// block, chooses a successor under the VP's lock and swaps contexts in switch_to. Wake-ups feed
// the other end: mt_thread_wakeup marks a sleeper ready, mt_make_ready or mt_make_ready_local
// settles its VP, and enqueue links it into a priority queue that pick_ready searches later. A
// thread must hold its own lock when it asks for a switch, because complete_switch unlocks it.
constexpr char source_file[] = "r:\\belib\\mt.c";
constexpr uintptr_t wake_key = static_cast<uintptr_t>(-16);
constexpr int stack_check_line = 2119;

mt_pool *global_pool()
{
    return shm_at<mt_pool>(mcb->global_pool);
}

// Compares the address of a local variable with the low end of the stack. Stacks grow downwards,
// so a lower address means that the overflow has already happened.
void check_stack(const mt_tcb *thread)
{
    const mt_context *context = thread->context;
    const char here = 0;
    if (context && context->stack_low && &here < static_cast<const char *>(context->stack_low)) {
        char id[16];
        std::snprintf(id, sizeof id, "%ld", static_cast<long>(thread->id));
        assert_fail(MSG_STACK_OVERFLOW, id, nullptr, source_file, stack_check_line);
    }
}

// Ends the boost given by mt_thread_wakeup, which thus lasts until the thread's next switch; -1
// means no boost.
void restore_priority(mt_tcb *thread)
{
    if (thread->saved_priority != -1) {
        thread->priority = thread->saved_priority;
        thread->saved_priority = -1;
    }
}

void enqueue(mt_vp *vp, mt_tcb *thread, int front)
{
    // The priority is read from shared memory: it never indexes past the queues.
    mt_ready_queue &queue = vp->queues[std::clamp(thread->priority, 0, MT_TOP_PRIORITY)];
    thread->state = MT_READY;
    mt_ring_append(&queue.head, thread);
    // The thread was just linked in before the head of a circular ring, so moving the head onto it
    // makes it first.
    if (front)
        queue.head = thread;
    queue.count++;
    vp->ready_count++;
}

// With the VP's lock held, which it releases: wakes the VP when it was idle.
void unlock_and_wake(mt_vp *vp)
{
    // Both decisions are read from the flags before these are cleared, and acted on after the
    // unlock. For an idle VP, a wake already pending is used up instead of sending another.
    const mt_vp *current = mt_current_vp();
    const bool wake = vp->flags & MT_VP_IDLE && vp != current;
    const bool wake_pending = vp->flags & MT_VP_WAKE_PENDING;
    vp->flags &= ~MT_VP_IDLE;
    if (wake && wake_pending)
        vp->flags &= ~MT_VP_WAKE_PENDING;
    mt_unlock(&vp->lock);
    if (!wake || wake_pending)
        return;
    if (current && current->flags & MT_VP_WAKES_BY_RECORD) {
        vp->wake->wake(vp->wake->argument);
    } else if (vp->wake != &vp->own_wake || mt_wake_idle_vp(vp) != 0) {
        msglog_write("cannot wake idle processor");
    }
}

// The offsets come from shared memory: one outside the block names no slot.
bool slot_ok(uint32_t offset)
{
    return offset <= sizeof(tls_block_t) - 4;
}

// Keeps the listed 4-byte slots in the thread, so that restore_slots can put them into the block
// of whichever VP resumes it. MT_MAX_SLOTS bounds the count, which is in shared memory too.
void save_slots(mt_tcb *thread, const tls_block_t &block)
{
    const auto *base = reinterpret_cast<const char *>(&block);
    for (uint32_t i = 0; i < thread->slot_count && i < MT_MAX_SLOTS; i++)
        if (slot_ok(thread->slot_offsets[i]))
            std::memcpy(&thread->slot_values[i], base + thread->slot_offsets[i], 4);
}

void restore_slots(const mt_tcb *thread, tls_block_t &block)
{
    auto *base = reinterpret_cast<char *>(&block);
    for (uint32_t i = 0; i < thread->slot_count && i < MT_MAX_SLOTS; i++)
        if (slot_ok(thread->slot_offsets[i]))
            std::memcpy(base + thread->slot_offsets[i], &thread->slot_values[i], 4);
}

void complete_switch(tls_block_t &block)
{
    auto *previous = static_cast<mt_tcb *>(block.mt.previous);
    auto *current = static_cast<mt_tcb *>(block.mt.thread);
    current->vp_id = block.mt.vp_id;
    // Read before the unlock: afterwards another VP may pick the thread and change its state.
    const int32_t state = previous->state;
    mt_unlock(&previous->lock);
    current->start_time = mt_time();
    if (state == MT_FINISHED)
        mt_thread_free(previous);
}

// Steps 6 to 10 of a switch, once the next thread is chosen.
void switch_to(tls_block_t &block, mt_tcb *self, mt_tcb *next, uint32_t mt_thread_block::*mod7)
{
    block.mt.thread = next;
    next->state = MT_RUNNING;
    tls_block_t *now = &block;
    // A thread that chose itself needs no swap, yet complete_switch must still release its lock.
    if (next != self) {
        block.mt.real_switches++;
        save_slots(self, block);
        if (next->context->eip == reinterpret_cast<uint32_t>(&mt_context_boot))
            mt_context_start(self->context, next->context);
        else
            mt_context_swap(self->context, next->context);
        // Reached when this thread is switched to again, perhaps much later. From here on use
        // `now`, since `block` belongs to the VP that was left.
        now = &mt_tls(); // possibly another VP's block
        restore_slots(self, *now);
    }
    // After a swap, the previous thread in this block is the one that just gave way, not
    // necessarily the one chosen above.
    complete_switch(*now);
    const auto *vp = static_cast<const mt_vp *>(now->mt.vp);
    if (++(now->mt.*mod7) % 7 == 0)
        nt_stub_zero(reinterpret_cast<void *>(vp->port));
    auto *current = static_cast<mt_tcb *>(now->mt.thread);
    // The flag prevents recursion: should the poll lead to another switch by this thread, that
    // switch skips polling.
    if (kaio_outstanding() >= 1 && current != reinterpret_cast<mt_tcb *>(now->mt.scheduler) &&
        !(current->flags & MT_THREAD_POLLING)) {
        current->flags |= MT_THREAD_POLLING;
        kaio_poll(nullptr, 0);
        current->flags &= ~MT_THREAD_POLLING;
    }
}

// Searches from the top priority down, with the VP's lock held. The chosen thread is unlinked and
// its queue's count lowered, but vp->ready_count is left to the caller; for a migrated thread
// mt_migrate_thread lowers both. Null can still leave locked threads queued.
mt_tcb *pick_ready(tls_block_t &block, mt_ready_queue *queues)
{
    const auto *vp = static_cast<const mt_vp *>(block.mt.vp);
    const auto *previous = static_cast<const mt_tcb *>(block.mt.previous);
    for (int priority = MT_TOP_PRIORITY; priority >= 1; priority--) {
        mt_ready_queue &queue = queues[priority];
        mt_tcb *thread = queue.head;
        // The ring has no end, so the initial count limits the walk to one round.
        for (int32_t left = queue.count; left > 0 && thread; left--) {
            mt_tcb *const next = thread->link_next;
            // A held lock can mean that another VP is still saving this thread's context. The
            // previous thread is excepted, because its lock is held by this very switch.
            if (thread->lock.word != 0 && thread != previous) {
                thread = next;
                continue;
            }
            if (!(mcb->flags & 0x2000) || vp->flags & MT_VP_KEEPS_THREADS ||
                thread->flags & MT_THREAD_REPORTING) {
                mt_ring_remove(&queue.head, thread);
                queue.count--;
                return thread;
            }
            mt_migrate_thread(const_cast<mt_vp *>(vp), &queue, thread);
            thread = next;
        }
    }
    return nullptr;
}

void switch_other_from_step_4(tls_block_t &block);

// Chooses in this order: a handoff that is due, a ready thread, a handoff not yet due, the
// scheduler thread. When the ready threads are all locked it moves on instead of waiting.
void switch_kind_1(tls_block_t &block)
{
    auto *self = static_cast<mt_tcb *>(block.mt.thread);
    auto *vp = static_cast<mt_vp *>(block.mt.vp);
    block.mt.switch_calls++;
    restore_priority(self);
    check_stack(self);
    const auto *vpclass = static_cast<const mt_vpclass *>(block.mt.vpclass);
    // Enters the other path past its first steps, since the call is already counted and the
    // priority restored.
    if (!(vp->flags & MT_VP_KEEPS_THREADS) && vpclass && vpclass->shared_count >= 1)
        return switch_other_from_step_4(block);

    block.mt.previous = self;
    mt_lock(&vp->lock);
    mt_tcb *next = nullptr;
    // A handoff waits for a number of switches or a deadline. From a count of 3, with ready
    // threads at hand and time left, two switches lower it to 2 and 1 and run those threads; the
    // third runs the handoff thread.
    if (vp->handoff_count != 0) {
        if (--vp->handoff_count == 0 || vp->handoff_deadline <= mt_time()) {
            next = vp->handoff_thread;
            vp->handoff_count = 0;
            vp->handoffs++;
        }
    }
    if (!next && vp->ready_count > 0 && (next = pick_ready(block, vp->queues)))
        vp->ready_count--;
    // Nothing else can run, so the handoff happens early; it is not counted in handoffs.
    if (!next && vp->handoff_count != 0) {
        next = vp->handoff_thread;
        vp->handoff_count = 0;
    }
    if (!next)
        next = reinterpret_cast<mt_tcb *>(block.mt.scheduler);
    mt_unlock(&vp->lock);
    switch_to(block, self, next, &mt_thread_block::switch_mod7);
}

void switch_other(tls_block_t &block)
{
    block.mt.switch_calls++;
    restore_priority(static_cast<mt_tcb *>(block.mt.thread));
    switch_other_from_step_4(block);
}

void switch_other_from_step_4(tls_block_t &block)
{
    auto *self = static_cast<mt_tcb *>(block.mt.thread);
    auto *vp = static_cast<mt_vp *>(block.mt.vp);
    block.mt.previous = self;
    mt_lock(&vp->lock);
    mt_tcb *next = nullptr;
    // Threads are ready but all locked: another VP is still switching them out.
    while (vp->ready_count > 0 && !(next = pick_ready(block, vp->queues))) {
        // Dropping the lock lets others queue threads here meanwhile, so ready_count is read
        // afresh on each turn.
        mt_unlock(&vp->lock);
        mt_yield_poll(0);
        mt_lock(&vp->lock);
    }
    if (next)
        vp->ready_count--;
    else
        next = reinterpret_cast<mt_tcb *>(block.mt.scheduler);
    mt_unlock(&vp->lock);
    switch_to(block, self, next, &mt_thread_block::switch_other_mod7);
}

} // namespace

[[gnu::noinline]] tls_block_t &mt_tls()
{
    // The compiler may not reuse an earlier result: the thread may since run on another VP.
    asm volatile("" ::: "memory");
    return tls_block;
}

extern "C" void mt_thread_start_hook() {}

void mt_switch_complete()
{
    complete_switch(mt_tls());
}

void mt_switch()
{
    switch_kind_1(mt_tls());
}

void mt_switch_other()
{
    switch_other(mt_tls());
}

void mt_switch_any(tls_block_t &block)
{
    const auto *vpclass = static_cast<const mt_vpclass *>(block.mt.vpclass);
    if (!vpclass || vpclass->kind == 1)
        switch_kind_1(block);
    else
        switch_other(block);
}

void mt_switch_any()
{
    mt_switch_any(mt_tls());
}

mt_tcb *mt_pick_ready(mt_ready_queue *queues)
{
    return pick_ready(mt_tls(), queues);
}

void mt_migrate_thread(mt_vp *vp, mt_ready_queue *queue, mt_tcb *thread)
{
    mt_lock_guard guard(mcb->migrated_lock);
    // pick_ready tested the flag without this lock. If it has been cleared since, the thread stays
    // in its queue.
    if (!(mcb->flags & 0x2000))
        return;
    mt_ring_remove(&queue->head, thread);
    queue->count--;
    vp->ready_count--;
    auto *head = shm_at<mt_tcb>(mcb->migrated_head);
    mt_ring_append(&head, thread);
    mcb->migrated_head = shm_addr_of(head);
    mcb->migrated_count++;
    thread->state = MT_READY;
}

// Queues the thread on its bound VP, or on the first of its class if it has none. `placed` marks a
// binding made here, which may be given up again.
void mt_make_ready_local(mt_tcb *thread, int front)
{
    mt_vp *vp = thread->bound_vp;
    if (!vp) {
        vp = thread->vpclass->first_vp;
        thread->bound_vp = vp;
        thread->placed = 1;
    }
    mt_lock(&vp->lock);
    if (vp->flags & (MT_VP_STOPPING | MT_VP_REFUSES_BINDING)) {
        // The lock goes first because mt_make_ready takes VP locks itself; the cleared binding
        // makes it choose a VP anew.
        if (thread->placed) {
            mt_unlock(&vp->lock);
            thread->bound_vp = nullptr;
            return mt_make_ready(thread, front);
        }
        if (vp->flags & MT_VP_STOPPING)
            assert_fail(MSG_VP_STOPPING, nullptr, nullptr, source_file, 2177);
    }
    enqueue(vp, thread, front);
    unlock_and_wake(vp);
}

// Keeps an existing binding unless mt_make_ready_local merely placed the thread; otherwise it
// chooses a VP and clears `placed`, so later calls keep that choice.
void mt_make_ready(mt_tcb *thread, int front)
{
    mt_vp *vp = thread->placed ? nullptr : thread->bound_vp;
    if (!vp) {
        const mt_tcb *current = mt_current_thread();
        vp = mt_least_loaded_vp(current ? current->class_index : 0, thread->vpclass->first_vp);
        thread->bound_vp = vp;
        thread->placed = 0;
        if (thread->class_index == 0) {
            mt_lock_guard guard(vp->lock);
            vp->bound_class_0++;
        }
    }
    mt_lock(&vp->lock);
    if (vp->flags & MT_VP_STOPPING) {
        // A thread left out of every queue would never run again: it goes to another VP of its
        // class, or stays here after the report.
        mt_unlock(&vp->lock);
        mt_vp *const first = thread->vpclass->first_vp;
        mt_vp *other = nullptr;
        for (mt_vp *candidate = first; candidate && !other;) {
            if (!(candidate->flags & MT_VP_STOPPING))
                other = candidate;
            candidate = candidate->class_next == first ? nullptr : candidate->class_next;
        }
        if (other) {
            // mt_least_loaded_vp compares these counts, so they must follow the thread. The two VP
            // locks are taken in turn, not nested.
            if (thread->class_index == 0) {
                mt_lock(&vp->lock);
                vp->bound_class_0--;
                mt_unlock(&vp->lock);
                mt_lock(&other->lock);
                other->bound_class_0++;
                mt_unlock(&other->lock);
            }
            thread->bound_vp = vp = other;
        } else {
            assert_fail(MSG_VP_STOPPING, nullptr, nullptr, source_file, 2177);
        }
        mt_lock(&vp->lock);
    }
    enqueue(vp, thread, front);
    unlock_and_wake(vp);
}

void mt_wake_if_idle(mt_vp *vp)
{
    mt_lock(&vp->lock);
    unlock_and_wake(vp);
}

int mt_wake_idle_vp(mt_vp *vp)
{
    if (nt_completion_post(reinterpret_cast<void *>(vp->port), wake_key))
        return 0;
    msglog_write("Post Queued COmpletion Status Call Failed ");
    assert_fail(MSG_SYSTEM_ERROR, "PostQueuedCompletionStatus", nullptr, source_file, 1255);
    return -1;
}

// Finds the VP with the lowest bound_class_0 in the class ring; a nonzero `keep` returns the first
// unexamined. A later VP wins a tie: counts of 2, 1 and 1 give the third. The counts may change
// once each lock is released.
mt_vp *mt_least_loaded_vp(int keep, mt_vp *first)
{
    if (keep || !first)
        return first;
    mt_vp *best = first;
    int32_t fewest = INT32_MAX;
    mt_vp *vp = first;
    do {
        mt_lock(&vp->lock);
        const int32_t count = vp->bound_class_0;
        mt_unlock(&vp->lock);
        if (count <= fewest) {
            best = vp;
            fewest = count;
        }
        vp = vp->class_next;
    } while (vp && vp != first);
    return best;
}

int mt_thread_wakeup(mt_tcb *thread, int boost)
{
    mt_lock(&thread->lock);
    // A wake-up that finds the thread not asleep is noted in pending_wakeup, and nothing is
    // queued.
    if (thread->state != MT_SLEEPING) {
        thread->pending_wakeup = 1;
        mt_unlock(&thread->lock);
        return 0;
    }
    // Boosts do not add up: a priority of 3 below the top becomes 4 with 3 saved, and stays there
    // until restore_priority resets saved_priority.
    if (boost && thread->saved_priority == -1 && thread->priority < MT_TOP_PRIORITY) {
        thread->saved_priority = thread->priority;
        thread->priority++;
    }
    if (thread->deadline != -1) {
        mt_lock_guard guard(mcb->timed_wait_lock);
        mt_timed_remove(shm_at<mt_timed_list>(mcb->timed_wait_list), thread);
    }
    // Set before the unlock, so that a second wake-up no longer finds a sleeper and cannot queue
    // the thread twice.
    thread->state = MT_READY;
    mt_unlock(&thread->lock);
    mt_make_ready_by_kind(thread);
    return 0;
}

void mt_make_ready_by_kind(mt_tcb *thread)
{
    if (thread->vpclass->kind == 1)
        mt_make_ready_local(thread, 0);
    else
        mt_make_ready(thread, 0);
}

// Must not run on the stack of the thread being freed, as its contexts are destroyed here;
// complete_switch calls it from the next thread. The thread's own block goes last because the
// earlier steps read it.
void mt_thread_free(mt_tcb *thread)
{
    {
        mt_lock_guard guard(mcb->thread_list_lock);
        auto *head = shm_at<mt_tcb>(mcb->thread_list);
        if (thread->next == thread) {
            head = nullptr;
        } else {
            thread->next->previous = thread->previous;
            thread->previous->next = thread->next;
            if (head == thread)
                head = thread->next;
        }
        mcb->thread_list = shm_addr_of(head);
    }
    {
        mt_lock_guard guard(mcb->lock);
        mcb->thread_count--;
    }
    mt_pool *pool = global_pool();
    if (thread->name)
        mt_shm_free(pool, thread->name);
    for (mt_context *context = thread->context; context;) {
        mt_context *const older = context->older;
        mt_shm_pool_destroy(context);
        context = older;
    }
    mt_ex_stack_free(thread);
    mt_shm_free(pool, thread);
}

void mt_ex_stack_free(mt_tcb *thread)
{
    mt_pool *pool = global_pool();
    // The texts go first, because their addresses are in the frames that the loop below frees.
    if (thread->ex_base)
        for (uint32_t at = thread->ex_base; at < thread->ex_next; at += sizeof(mt_ex_frame))
            if (const uint32_t text = shm_at<mt_ex_frame>(at)->text)
                mt_shm_free(pool, shm_at(text));
    for (uint32_t *word : {&thread->ex_base, &thread->ex_text}) {
        if (*word)
            mt_shm_free(pool, shm_at(*word));
        *word = 0;
    }
}

void mt_suspend_self()
{
    mt_tcb *self = mt_current_thread();
    if (mcb && self)
        msglog_message(MSG_THREAD_SUSPENDED, static_cast<int>(self->id),
                       self->name ? self->name : "noname", 0, static_cast<int>(self->vp_id));
    msglog_message(MSG_OS_THREAD_SUSPENDED, nt_thread_id());
    if (mcb && mt_server_mode == 1 && self) {
        mt_context_swap(self->context, self->context);
        // The atomic OR keeps the word's other bits, such as 0x2000. The thread stays parked until
        // 0x4000 is cleared elsewhere, which it checks about every 100 ms.
        std::atomic_ref(mcb->flags).fetch_or(0x4000);
        // The VP is parked, yet still answers notices, which would otherwise wait out their time.
        while (std::atomic_ref(mcb->flags).load() & 0x4000) {
            nt_sleep_ms(100);
            mt_run_pending_signals();
        }
        return;
    }
    for (;;)
        nt_sleep_ms(0xFFFFFFFF);
}

int mt_vp_stop_stub(intptr_t *, intptr_t *)
{
    return 0;
}

// Links the thread in just before the head, which is the tail of a circular ring: with A and B
// queued, appending C gives A, B, C with the head still on A.
void mt_ring_append(mt_tcb **head, mt_tcb *thread)
{
    if (!*head) {
        thread->link_next = thread->link_previous = thread;
        *head = thread;
        return;
    }
    mt_tcb *const last = (*head)->link_previous;
    thread->link_next = *head;
    thread->link_previous = last;
    last->link_next = thread;
    (*head)->link_previous = thread;
}

// The thread must be on this ring. Its links are cleared, so a caller that is walking the ring
// must read link_next beforehand.
void mt_ring_remove(mt_tcb **head, mt_tcb *thread)
{
    if (thread->link_next == thread) {
        *head = nullptr;
    } else {
        thread->link_next->link_previous = thread->link_previous;
        thread->link_previous->link_next = thread->link_next;
        if (*head == thread)
            *head = thread->link_next;
    }
    thread->link_next = thread->link_previous = nullptr;
}

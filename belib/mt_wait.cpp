// Every voluntary stop of a thread (mt_wait), the delta-ordered list of timed sleepers, and binding
// a thread to a VP, a class or a dedicated VP of its own.
//
// Each sleeper's delay counts from the sleeper before it, so the list is kept ordered by deadline
// with one subtraction per member passed. Only mt_thread_wakeup ends a sleep; whoever watches the
// clock calls it.
#include "belib/mt_thread.h"

#include "belib/msglog.h"

namespace
{

// mt_bind holds the VP ring's lock from this search until it has finished with the VP. The walk
// ends where a link leads back to the first VP; an empty ring or an unknown id gives null.
mt_vp *find_vp(int id)
{
    mt_vp *const first = shm_at<mt_vp>(mcb->vp_ring);
    for (mt_vp *vp = first; vp;) {
        if (vp->id == id)
            return vp;
        vp = vp->next == first ? nullptr : vp->next;
    }
    return nullptr;
}

// With the class's spin lock held.
mt_vp *find_free_vp(mt_vpclass *vpclass)
{
    mt_vp *const first = vpclass->first_vp;
    for (mt_vp *vp = first; vp;) {
        if (!vp->owner)
            return vp;
        vp = vp->class_next == first ? nullptr : vp->class_next;
    }
    return nullptr;
}

} // namespace

void mt_profile_toggle()
{
    // Profiling buffers and their output come with the profiling reports.
}

// The thread comes with its full delay and loses that of each member it passes. Delays 5, 3, 4
// stand for 5, 8 and 12 seconds; inserting 10 leaves 2 after two members, and the third drops from
// 4 to 2, giving 5, 3, 2, 2. Of equal deadlines, the earlier arrival stays in front.
void mt_timed_insert(mt_timed_list *list, mt_tcb *thread)
{
    list->count++;
    mt_tcb *const head = list->head;
    if (!head) {
        mt_ring_append(&list->head, thread);
        return;
    }
    mt_tcb *member = head;
    do {
        if (thread->delay < member->delay) {
            member->delay -= thread->delay;
            mt_tcb *before = member;
            mt_ring_append(&before, thread); // in front of the member, at the end of its ring
            // Appending through a local head leaves the list's own head alone, which is right
            // except in front of the first member.
            if (member == head)
                list->head = thread;
            return;
        }
        thread->delay -= member->delay;
        member = member->link_next;
    } while (member != head);
    mt_ring_append(&list->head, thread);
}

// The following member takes over the delay of the one removed, so that later deadlines stay put:
// taking the 3 out of 5, 3, 2 leaves 5, 5.
void mt_timed_remove(mt_timed_list *list, mt_tcb *thread)
{
    // The last member's link leads back to the head, which is no member after it.
    mt_tcb *const next = thread->link_next;
    if (next != list->head && next != thread && thread->delay > 0)
        next->delay += thread->delay;
    mt_ring_remove(&list->head, thread);
    if (--list->count <= 0) {
        list->count = 0;
        list->head = nullptr;
    }
}

// Zero yields, a negative delay sleeps until a wake-up, a positive one is in seconds. The caller
// must be a user-level thread. Each path to the switch keeps the thread's lock, which the next
// thread to run releases.
void mt_wait(int delay)
{
    if (mt_profile_request) {
        mt_profile_toggle();
        mt_profile_request = 0;
    }
    tls_block_t &block = mt_tls();
    mt_run_pending_signals(block);
    auto *self = static_cast<mt_tcb *>(block.mt.thread);
    mt_lock(&self->lock);
    mt_thread_block &counters = block.mt;
    if (delay != 0) {
        // A wake-up that came before the sleep is used up here by returning at once; a yield
        // leaves it pending.
        if (self->pending_wakeup) {
            self->pending_wakeup = 0;
            mt_unlock(&self->lock);
            return;
        }
        self->state = MT_SLEEPING;
        if (delay < 0) {
            counters.untimed_waits++;
            self->deadline = -1;
        } else {
            counters.timed_waits++;
            self->delay = delay;
            // The absolute time is kept apart because the insertion turns delay into a difference
            // from the sleeper before.
            self->deadline = delay + mt_time();
            // The guard ends with this block, so the list is not locked across the switch.
            mt_lock_guard guard(mcb->timed_wait_lock);
            mt_timed_insert(shm_at<mt_timed_list>(mcb->timed_wait_list), self);
        }
    } else {
        counters.yields++;
        mt_make_ready_by_kind(self);
    }
    mt_switch_any(block);
}

int mt_bind(int vp_id)
{
    mt_tcb *self = mt_current_thread();
    mt_lock(&mcb->vp_ring_lock);
    mt_vp *vp = find_vp(vp_id);
    if (!vp || vp->flags & MT_VP_REFUSES_BINDING) {
        mt_unlock(&mcb->vp_ring_lock);
        msglog_message(MSG_BAD_BINDING, "mt_bind");
        return -1;
    }
    // A no-yield thread can be bound only to the VP it owns, so mt_claim_dedicated_vp sets the
    // owner before it calls mt_bind.
    if (self->flags & MT_THREAD_NO_YIELD && vp->owner != self) {
        mt_unlock(&mcb->vp_ring_lock);
        msglog_write("mt_bind: Attempting to bind no-yield thread to another VP.");
        return -1;
    }
    self->class_index = vp->class_index;
    self->vpclass = mt_class_at(vp->class_index);
    self->bound_vp = vp;
    self->placed = 0;
    if (vp->class_index == 0) {
        mt_lock_guard guard(vp->lock);
        vp->bound_class_0++;
    }
    // Released before the yield below, which may let other threads run on this VP.
    mt_unlock(&mcb->vp_ring_lock);
    mt_wait(0);
    return 0;
}

int mt_bind_class(int index)
{
    mt_vpclass *vpclass = mt_class_at(index);
    mt_tcb *self = mt_current_thread();
    if (!vpclass) {
        msglog_message(MSG_BAD_BINDING, "mt_bind_class");
        return -1;
    }
    const bool dedicated = vpclass->flags & MT_CLASS_DEDICATED;
    if (self->flags & MT_THREAD_NO_YIELD) {
        if (dedicated) {
            msglog_message(MSG_BAD_BINDING, "mt_bind_class");
            return -1;
        }
        self->flags &= ~MT_THREAD_NO_YIELD;
        if (mt_current_vp()->owner == self)
            mt_release_dedicated_vp();
    }
    self->class_index = index;
    self->vpclass = vpclass;
    self->bound_vp = nullptr;
    self->placed = 0;
    if (dedicated) {
        // The flag and the class are set before the claim, which searches the thread's new class
        // and ends in mt_bind's owner check.
        self->flags |= MT_THREAD_NO_YIELD;
        return mt_claim_dedicated_vp() == 0 ? 0 : -1;
    }
    if (vpclass != mt_class_at(mt_current_vp()->class_index))
        mt_wait(0);
    return 0;
}

int mt_claim_dedicated_vp()
{
    mt_tcb *self = mt_current_thread();
    mt_vpclass *vpclass = self->vpclass;
    mt_mutex_lock(vpclass->mutex);
    for (bool first_round = true;; first_round = false) {
        // A newcomer queues behind threads that already wait, even if a VP is free; once woken, it
        // searches whatever the count is.
        if (!first_round || vpclass->waiters == 0) {
            mt_lock(&vpclass->lock);
            if (mt_vp *vp = find_free_vp(vpclass)) {
                vp->owner = self;
                mt_unlock(&vpclass->lock);
                mt_mutex_unlock(vpclass->mutex);
                return mt_bind(vp->id);
            }
            mt_unlock(&vpclass->lock);
        }
        // Both changes of the count happen under the mutex, since the condition wait returns with
        // it locked again.
        vpclass->waiters++;
        mt_condition_wait(vpclass->condition, vpclass->mutex);
        vpclass->waiters--;
    }
}

void mt_release_dedicated_vp()
{
    mt_vp *vp = mt_current_vp();
    mt_vpclass *vpclass = mt_class_at(vp->class_index);
    mt_mutex_lock(vpclass->mutex);
    mt_lock(&vpclass->lock);
    vp->owner = nullptr;
    mt_unlock(&vpclass->lock);
    // Read under the mutex: a claimer is either counted by now or will find the VP free when it
    // searches. One freed VP needs one signal.
    const int32_t waiters = vpclass->waiters;
    mt_mutex_unlock(vpclass->mutex);
    if (waiters > 0)
        mt_condition_signal(vpclass->condition);
}

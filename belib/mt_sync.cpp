// Mutexes and conditions of user-level threads. A thread that has to wait gives its VP to another
// thread; every object is also in a ring of mcb, so that freed memory can be searched for them.
//
// Locks: a condition's before its mutex's; an object's before the waiting thread's. A waiter keeps
// its own lock across the switch, so a wake-up sent in the meantime finds it queued, never lost.
#include "belib/mt_thread.h"

#include "belib/msglog.h"
#include "belib/mt_pool.h"
#include "belib/mt_report.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

constexpr char source_file[] = "r:\\belib\\mt.c";
constexpr int32_t condition_pool_id = 38;
// The owner word of a mutex held by code that runs on no user-level thread.
constexpr shm_addr no_thread_owner = 1;

// The new object goes in last, which in a ring is just before the head; the head word changes only
// when the ring was empty. With A and B in the ring, appending C makes B's next and A's previous
// lead to C. The callers here hold the ring's lock.
template <typename Object> void ring_append(shm_addr &head, Object *object)
{
    const shm_addr self = shm_addr_of(object);
    if (!head) {
        object->next = object->previous = head = self;
        return;
    }
    Object *first = shm_at<Object>(head);
    object->next = head;
    object->previous = first->previous;
    // The old last member is reached through first->previous, so this store has to come before
    // that link is overwritten.
    shm_at<Object>(first->previous)->next = self;
    first->previous = self;
}

// Zero links mean that the object is in no ring, so removing one twice, or one set up while there
// was no mcb, changes nothing.
template <typename Object> void ring_remove(shm_addr &head, Object *object)
{
    const shm_addr self = shm_addr_of(object);
    if (!object->next)
        return; // in no ring
    if (object->next == self) {
        head = 0;
    } else {
        shm_at<Object>(object->next)->previous = object->previous;
        shm_at<Object>(object->previous)->next = object->next;
        if (head == self)
            head = object->next;
    }
    object->next = object->previous = 0;
}

// A ring of threads kept as a 32-bit address.
struct thread_ring {
    // A reference, so that a new first thread is stored in the waiters word of the mutex or
    // condition itself, even when the thread_ring is passed by value.
    shm_addr &head;
    void append(mt_tcb *thread)
    {
        mt_tcb *first = shm_at<mt_tcb>(head);
        mt_ring_append(&first, thread);
        head = shm_addr_of(first);
    }
    mt_tcb *take_first()
    {
        mt_tcb *first = shm_at<mt_tcb>(head);
        if (first) {
            mt_tcb *rest = first;
            mt_ring_remove(&rest, first);
            head = shm_addr_of(rest);
        }
        return first;
    }
};

void check_type(uint32_t type, uint32_t expected, int line)
{
    if (type != expected)
        assert_fail(expected == MT_MUTEX_TYPE ? MSG_NOT_A_MUTEX : MSG_NOT_A_CONDITION, nullptr,
                    nullptr, source_file, line);
}

// Non-zero for either kind of caller, because a zero owner word means that the mutex is free.
shm_addr owner_word()
{
    const mt_tcb *self = mt_current_thread();
    return self ? shm_addr_of(self) : no_thread_owner;
}

// Puts the current thread in a waiter ring with its lock held, releases the object's lock and
// gives the VP away.
void wait_in(thread_ring ring, mt_spinlock &object_lock, int32_t state)
{
    mt_tcb *self = mt_current_thread();
    mt_lock(&self->lock);
    self->state = state;
    ring.append(self);
    // Released only once the thread is in the ring, so that the next unlock or signal sees the
    // waiter. The object's lock is not held when the switch returns; callers that need it take it
    // again.
    mt_unlock(&object_lock);
    mt_switch_any();
}

} // namespace

void mt_mutex_init(mt_mutex *mutex, bool spin_only)
{
    *mutex = {};
    mutex->flags = spin_only ? 1 : 0;
    mutex->type = MT_MUTEX_TYPE;
    if (mcb) {
        mt_lock_guard guard(mcb->mutex_ring_lock);
        ring_append(mcb->mutex_ring, mutex);
    }
}

// For an ordinary mutex the spin lock covers just the owner word and the waiter ring, not the time
// the mutex is held. The mutex is not recursive: an owner that locks it again waits for itself.
int mt_mutex_lock(mt_mutex *mutex)
{
    mt_run_pending_signals();
    check_type(mutex->type, MT_MUTEX_TYPE, 6319);
    mt_lock(&mutex->lock);
    if (!(mutex->flags & 1)) {
        if (mutex->owner)
            mt_mutex_wait(mutex);
        mutex->owner = owner_word();
        mt_unlock(&mutex->lock);
        return 0;
    }
    // A spin-only mutex keeps its spin lock until mt_mutex_unlock, so contenders spin in mt_lock
    // and its waiter ring stays unused.
    mutex->owner = owner_word();
    return 0;
}

// Entered and left with the spin lock held; on return the owner word is zero. It loops because an
// unlock wakes a waiter without handing it the mutex: if A unlocks and wakes B, but C locks first,
// B finds an owner again and goes to the back of the ring.
void mt_mutex_wait(mt_mutex *mutex)
{
    mt_tls().mt.mutex_waits++;
    while (mutex->owner) {
        mt_run_pending_signals();
        // Without a user-level thread there is nothing to queue, so this caller drops the lock,
        // polls and looks again.
        if (!mt_current_thread()) {
            mt_unlock(&mutex->lock);
            mt_yield_poll(0);
        } else {
            mt_current_thread()->mutex = mutex;
            wait_in({mutex->waiters}, mutex->lock, MT_MUTEX_WAIT);
        }
        mt_lock(&mutex->lock);
    }
}

int mt_mutex_unlock(mt_mutex *mutex)
{
    check_type(mutex->type, MT_MUTEX_TYPE, 6419);
    if (mutex->flags & 1) {
        // The owner is cleared before the lock is released; afterwards the word belongs to the
        // next holder.
        mutex->owner = 0;
        mt_unlock(&mutex->lock);
        return 0;
    }
    mt_lock(&mutex->lock);
    mutex->owner = 0;
    // mt_mutex_wake_next releases the spin lock itself, hence the unlock in the other branch only.
    if (mutex->waiters)
        mt_mutex_wake_next(mutex);
    else
        mt_unlock(&mutex->lock);
    return 0;
}

// Needs the spin lock held and at least one waiter, since the thread taken from the ring is used
// without a null test.
void mt_mutex_wake_next(mt_mutex *mutex)
{
    mt_run_pending_signals();
    mt_tcb *waiter = thread_ring{mutex->waiters}.take_first();
    waiter->mutex = nullptr;
    mt_unlock(&mutex->lock);
    mt_make_ready_by_kind(waiter);
}

int mt_mutex_destroy(mt_mutex *mutex)
{
    if (mutex->owner)
        assert_fail(MSG_MUTEX_BUSY, nullptr, nullptr, source_file, 6184);
    if (mcb) {
        mt_lock_guard guard(mcb->mutex_ring_lock);
        ring_remove(mcb->mutex_ring, mutex);
    }
    return 0;
}

int mt_create_condition(mt_condition **out, const char *name)
{
    // Without mcb there is no global pool, which is reported like exhausted memory: a message, -1,
    // and *out left as it was.
    void *memory = mcb ? mt_shm_malloc(shm_at<mt_pool>(mcb->global_pool), sizeof(mt_condition),
                                       condition_pool_id)
                       : nullptr;
    if (!memory) {
        msglog_message(MSG_NO_MEMORY_FOR, "mt_create_condition");
        return -1;
    }
    *out = static_cast<mt_condition *>(memory);
    mt_condition_init(*out, name);
    return 0;
}

void mt_condition_init(mt_condition *condition, const char *name)
{
    *condition = {};
    condition->type = MT_CONDITION_TYPE;
    // The record was cleared above and the last byte is never written, so a name that is too long
    // is cut but still terminated.
    if (name)
        std::strncpy(condition->name, name, sizeof condition->name - 1);
    if (mcb) {
        mt_lock_guard guard(mcb->cond_ring_lock);
        // Counted under the ring's lock, so two conditions created at the same time get different
        // serials.
        condition->serial = ++mcb->cond_serial;
        ring_append(mcb->cond_ring, condition);
    }
}

int mt_condition_destroy(mt_condition *condition)
{
    if (condition->waiters)
        assert_fail(MSG_CONDITION_BUSY, nullptr, nullptr, source_file, 6704);
    if (mcb) {
        mt_lock_guard guard(mcb->cond_ring_lock);
        ring_remove(mcb->cond_ring, condition);
    }
    return 0;
}

// A signal with no waiter is not remembered. Threads must therefore test the awaited state under
// the mutex before they wait.
int mt_condition_signal(mt_condition *condition)
{
    check_type(condition->type, MT_CONDITION_TYPE, 6747);
    mt_lock(&condition->lock);
    mt_tcb *waiter = thread_ring{condition->waiters}.take_first();
    if (waiter)
        waiter->condition = nullptr;
    mt_unlock(&condition->lock);
    if (waiter)
        mt_make_ready_by_kind(waiter);
    return 0;
}

int mt_condition_broadcast(mt_condition *condition)
{
    check_type(condition->type, MT_CONDITION_TYPE, 6803);
    mt_lock(&condition->lock);
    // The whole ring is detached in one step; a thread that starts waiting after this needs
    // another signal.
    mt_tcb *const first = shm_at<mt_tcb>(std::exchange(condition->waiters, 0));
    mt_unlock(&condition->lock);
    for (mt_tcb *waiter = first; waiter;) {
        // Read before the thread is made ready, because the ready queues use the same links. In a
        // ring of A, B and C, the walk ends at C, whose link leads back to A.
        mt_tcb *const next = waiter->link_next == first ? nullptr : waiter->link_next;
        waiter->condition = nullptr;
        mt_make_ready_by_kind(waiter);
        waiter = next;
    }
    return 0;
}

int mt_condition_wait(mt_condition *condition, mt_mutex *mutex)
{
    // Taken before the mutex is released: a thread that then changes the state and signals has to
    // wait for this lock until the waiter is queued.
    mt_lock(&condition->lock);
    if (mutex) {
        if (const int result = mt_mutex_unlock(mutex); result != 0) {
            mt_unlock(&condition->lock);
            return result;
        }
    }
    mt_tcb *self = mt_current_thread();
    self->condition = condition;
    self->wait_start = mt_time();
    wait_in({condition->waiters}, condition->lock, MT_CONDITION_WAIT);
    // Other threads may lock the mutex before this one does, so the caller has to test its state
    // again after the return.
    if (mutex)
        mt_mutex_lock(mutex);
    return 0;
}

int mt_current_thread_id()
{
    const mt_tcb *self = mt_current_thread();
    return self ? self->id : -1;
}

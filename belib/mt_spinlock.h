// The lock inside every shared-memory object. It is held only briefly, has no owner and is not
// recursive; a waiter spins and yields instead of sleeping on a kernel object.
#pragma once

#include "oslib/nt_sig.h"

#include <cstddef>
#include <cstdint>

struct mt_spinlock {
    uint32_t word;        // 0 free, 1 held
    uint32_t contended;   // acquisitions that had to wait
    uint32_t total_spins; // polls over those waits
};
static_assert(sizeof(mt_spinlock) == 12);
static_assert(offsetof(mt_spinlock, contended) == 4 && offsetof(mt_spinlock, total_spins) == 8);

int mt_lock(mt_spinlock *lock);
int mt_unlock(mt_spinlock *lock);
void nt_spin_release(mt_spinlock *lock);
void mt_spin_wait(mt_spinlock *lock);

// Set for a thread (by tls_block.mt_signal_slot) when a signal has been posted to it.
inline volatile bool mt_signal_pending[256];

// Runs the handlers of the signals posted to the thread of that slot when its mark is set. The mark
// is cleared first: a signal posted meanwhile sets it again and is run at the next call.
inline void mt_dispatch_pending(uint8_t slot)
{
    if (!mt_signal_pending[slot])
        return;
    mt_signal_pending[slot] = false;
    nt_signal_dispatch();
}

// Gives up the time slice, then runs the handlers of the thread's pending signals.
void mt_yield_poll(int ignored);
void mt_block_signals();
void mt_unblock_signals();

class mt_lock_guard
{
public:
    explicit mt_lock_guard(mt_spinlock &lock) : lock_(lock) { mt_lock(&lock_); }
    mt_lock_guard(const mt_lock_guard &) = delete;
    mt_lock_guard &operator=(const mt_lock_guard &) = delete;
    ~mt_lock_guard() { mt_unlock(&lock_); }

private:
    mt_spinlock &lock_;
};

// Waiters poll with plain reads and try the exchange only on a lock that looks free. The statistics
// are written by the holder alone.
#include "belib/mt_spinlock.h"

#include "belib/mt_control.h"
#include "belib/mt_options.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr uint64_t min_spin_limit = 500;
constexpr uint64_t max_spin_limit = 5000;
constexpr uint64_t long_wait_polls = 10000;
constexpr int blocked_signals[] = {30, 4, 7};

bool try_lock(mt_spinlock *lock)
{
    return std::atomic_ref(lock->word).exchange(1, std::memory_order_acquire) == 0;
}

// How many polls a waiter makes for each yield.
uint32_t spin_limit(const mt_spinlock *lock)
{
    if (!(mt_options.flags & MT_OPTION_MULTIPROCESSOR))
        return 1; // the holder cannot run until the waiter yields
    const uint32_t contended = lock->contended;
    const uint64_t average = contended ? lock->total_spins / contended : 0;
    return std::clamp(average * 6 / 5, min_spin_limit, max_spin_limit);
}

} // namespace

int mt_lock(mt_spinlock *lock)
{
    if (!try_lock(lock))
        mt_spin_wait(lock);
    return 0;
}

int mt_unlock(mt_spinlock *lock)
{
    nt_spin_release(lock);
    return 0;
}

void nt_spin_release(mt_spinlock *lock)
{
    std::atomic_ref(lock->word).store(0, std::memory_order_release);
}

void mt_spin_wait(mt_spinlock *lock)
{
    uint64_t polls = 0;
    do {
        const uint32_t limit = spin_limit(lock);
        do {
            if (++polls % limit == 0)
                mt_yield_poll(0);
        } while (std::atomic_ref(lock->word).load(std::memory_order_relaxed) != 0);
    } while (!try_lock(lock));

    if (lock->total_spins + polls > INT32_MAX) {
        lock->contended = lock->total_spins = 1;
    } else {
        lock->contended++;
        lock->total_spins += polls;
    }
    if (polls > long_wait_polls && mcb)
        mcb->long_waits++;
}

void mt_yield_poll(int)
{
    nt_sleep_ms(0);
    mt_dispatch_pending(tls_block.mt_signal_slot);
}

void mt_block_signals()
{
    for (const int signal : blocked_signals)
        nt_sighold(signal);
}

void mt_unblock_signals()
{
    for (const int signal : blocked_signals)
        nt_sigrelse(signal);
}

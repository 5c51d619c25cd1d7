/*
 * Checks what the spin lock records about waiting, and that it keeps threads apart. The first test
 * builds a lock with chosen counts and passes it to acquire_contended, which makes the wait end at
 * its first yield, so the counts left behind are predictable. The second lets two real threads
 * compete for one lock.
 */
#include "belib/belib.h"
#include "oslib/oslib.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Waits for a held lock that a pending signal releases at the first yield.
void acquire_contended(mt_spinlock &lock)
{
    constexpr int signal = 10;
    // Static because the signal handler captures nothing and has no other way to reach the lock.
    static mt_spinlock *held;
    held = &lock;
    lock.word = 1;
    nt_signal_dispatch();
    nt_signal(signal, [](int) { mt_unlock(held); });
    nt_kill(nt_thread_id(), signal);
    mt_signal_pending[tls_block.mt_signal_slot] = true;
    mt_lock(&lock);
    mt_signal_pending[tls_block.mt_signal_slot] = false;
}

TEST(SpinLock, CountsWaitsAndPolls)
{
    // The counts start afresh once the spins would pass INT32_MAX. With several processors, 1000
    // spins over 10 waits average 100, and 120 is raised to 500; 10009 gives 1200; 100000 gives
    // 12000, lowered to 5000. Without earlier waits there is no average and the lower limit
    // applies.
    struct {
        uint32_t flags, contended, spins, contended_after, spins_after;
    } const cases[] = {
        {0, 0, 0, 1, 1},
        {0, 9, INT32_MAX - 1, 10, INT32_MAX},
        {0, 9, INT32_MAX, 1, 1},
        // On a multiprocessor the first yield comes after 1.2 times the average wait, within
        // limits.
        {MT_OPTION_MULTIPROCESSOR, 0, 0, 1, 500},
        {MT_OPTION_MULTIPROCESSOR, 10, 1000, 11, 1000 + 500},
        {MT_OPTION_MULTIPROCESSOR, 10, 10009, 11, 10009 + 1200},
        {MT_OPTION_MULTIPROCESSOR, 10, 100000, 11, 100000 + 5000},
    };
    for (const auto &c : cases) {
        mt_options.flags = c.flags;
        mt_spinlock lock{0, c.contended, c.spins};
        acquire_contended(lock);
        EXPECT_EQ(lock.word, 1u);
        EXPECT_EQ(lock.contended, c.contended_after) << c.spins;
        EXPECT_EQ(lock.total_spins, c.spins_after);
    }
    mt_options = {};
}

TEST(SpinLock, ExcludesOtherThreads)
{
    mt_spinlock lock{};
    mt_lock(&lock);
    mt_unlock(&lock);
    // Taking a free lock leaves both counts alone.
    EXPECT_EQ(lock.contended + lock.total_spins, 0u);

    volatile int count = 0;
    const auto work = [&] {
        for (int i = 0; i < 20000; i++) {
            const mt_lock_guard guard(lock);
            // Reading and writing are separate steps, so an overlap of the threads could lose an
            // increment and leave the total below 40000.
            count = count + 1;
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    EXPECT_EQ(count, 40000);
}

} // namespace

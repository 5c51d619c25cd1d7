// The shims in both builds: recursion, abandonment, conditions that really sleep, and memory.
#include "oslib/nt_api.h"
#include "oslib/thr_shim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// Fails instead of hanging when the call does not come back.
template <typename Call> auto within_seconds(Call call)
{
    // A thread of its own is needed, since the holder of a mutex could simply lock it again.
    auto result = std::async(std::launch::async, call);
    EXPECT_EQ(result.wait_for(10s), std::future_status::ready);
    return result.get();
}

class Shims : public testing::Test
{
protected:
    Shims()
    {
        EXPECT_EQ(thr_mutex_create(&mutex, "test", 0), 0);
        EXPECT_EQ(thr_cond_init(&condition, "test"), 0);
    }
    ~Shims() override
    {
        EXPECT_EQ(thr_cond_destroy(&condition), 0);
        EXPECT_EQ(condition, nullptr);
        EXPECT_EQ(thr_mutex_destroy(mutex), 0);
    }

    // Waits on the condition holding the mutex twice; true when it came back holding both levels.
    bool wait_twice_locked()
    {
        thr_mutex_lock(mutex);
        thr_mutex_lock(mutex);
        // Counted while the mutex is held, so whoever takes the mutex and reads this number knows
        // that those threads have let it go inside their waits.
        waiting++;
        const bool waited = thr_cond_wait(&condition, mutex) == 0;
        woken++;
        // Two unlocks that succeed and a third that fails mean that exactly two levels came back.
        return waited && thr_mutex_unlock(mutex) == 0 && thr_mutex_unlock(mutex) == 0 &&
               thr_mutex_unlock(mutex) == -1;
    }

    // Takes the mutex once all `count` waiters have let it go inside their waits.
    void lock_when_waiting(int count)
    {
        for (;;) {
            // On success this returns with the mutex held, and the caller must unlock it. The
            // unlock between polls lets the waiters in to be counted.
            ASSERT_EQ(thr_mutex_lock(mutex), 0);
            if (waiting == count)
                return;
            thr_mutex_unlock(mutex);
            std::this_thread::sleep_for(1ms);
        }
    }

    thr_mutex mutex = nullptr;
    thr_cond condition = nullptr;
    // Atomic because the tests also read woken without the mutex.
    std::atomic<int> waiting = 0, woken = 0;
};

TEST_F(Shims, ALockIsRecursiveForItsHolderAndFreeAfterTheLastUnlock)
{
    ASSERT_EQ(thr_mutex_lock(mutex), 0);
    ASSERT_EQ(thr_mutex_lock(mutex), 0);
    EXPECT_EQ(thr_mutex_unlock(mutex), 0);
    EXPECT_EQ(thr_mutex_unlock(mutex), 0);
    EXPECT_EQ(within_seconds([this] {
                  return thr_mutex_lock(mutex) == 0 && thr_mutex_unlock(mutex) == 0;
              }),
              true);
}

TEST_F(Shims, AnUnlockWithoutHoldingIsReported)
{
    tls_block.nt_errno = 0;
    EXPECT_EQ(thr_mutex_unlock(mutex), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EPERM);
    // A wait needs the mutex held too, and is refused at once rather than sleeping.
    EXPECT_EQ(thr_cond_wait(&condition, mutex), -1);

    ASSERT_EQ(thr_mutex_lock(mutex), 0);
    // The unlock has to come from the holder; the failed try leaves the holder's lock in place.
    EXPECT_EQ(within_seconds([this] { return thr_mutex_unlock(mutex); }), -1);
    EXPECT_EQ(thr_mutex_unlock(mutex), 0);
}

TEST_F(Shims, AnAbandonedMutexPassesToTheNextWaiter)
{
    std::promise<void> locked, finish;
    std::thread owner([&] {
        // The thread ends without unlocking either level.
        thr_mutex_lock(mutex), thr_mutex_lock(mutex);
        locked.set_value();
        finish.get_future().wait();
    });
    locked.get_future().wait();
    auto waiter = std::async(std::launch::async, [this] {
        // The abandoned depth of two is not inherited: one unlock frees the mutex and the next
        // fails.
        return thr_mutex_lock(mutex) == 0 && thr_mutex_unlock(mutex) == 0 &&
               thr_mutex_unlock(mutex) == -1;
    });
    // While the owner lives, the waiter stays blocked.
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
    finish.set_value();
    owner.join();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST_F(Shims, AWaiterSleepsUntilSignalledAndReturnsHoldingEveryLevel)
{
    ASSERT_EQ(thr_cond_signal(&condition), 0); // nobody waits: not kept
    auto waiter = std::async(std::launch::async, [this] { return wait_twice_locked(); });

    lock_when_waiting(1);
    std::this_thread::sleep_for(200ms); // others use the mutex meanwhile
    ASSERT_EQ(thr_mutex_unlock(mutex), 0);
    // Another thread's locking and unlocking must not wake the waiter; only the signal does.
    ASSERT_EQ(thr_mutex_lock(mutex), 0);
    ASSERT_EQ(thr_mutex_unlock(mutex), 0);
    EXPECT_EQ(waiter.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(woken, 0);

    ASSERT_EQ(thr_cond_signal(&condition), 0);
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST_F(Shims, OneSignalWakesOneWaiter)
{
    auto first = std::async(std::launch::async, [this] { return wait_twice_locked(); });
    auto second = std::async(std::launch::async, [this] { return wait_twice_locked(); });
    lock_when_waiting(2);
    // Both waiters are counted, so the destroy is refused and the condition stays usable for the
    // signals below.
    EXPECT_EQ(thr_cond_destroy(&condition), -1); // still waited on
    EXPECT_EQ(tls_block.nt_errno, NT_EBUSY);
    // Signalled with the mutex held, so the woken waiter can return only after the unlock.
    ASSERT_EQ(thr_cond_signal(&condition), 0);
    ASSERT_EQ(thr_mutex_unlock(mutex), 0);

    // Up to 10 seconds for the first to wake, then 200 ms in which a second would show itself if
    // the signal had woken both.
    for (int i = 0; i < 1000 && woken == 0; i++)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(woken, 1);

    ASSERT_EQ(thr_cond_signal(&condition), 0);
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(Memory, ZallocGivesZeroesAndFreeRefusesNull)
{
    auto *block = static_cast<unsigned char *>(mem_zalloc(2, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 4096, 0), 4096);
    EXPECT_EQ(mem_free(2, block), 0);
    // Unlike the standard free, which accepts null, this reports it.
    EXPECT_EQ(mem_free(0, nullptr), -1);
}

} // namespace

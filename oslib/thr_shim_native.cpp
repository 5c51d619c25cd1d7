// The threading and memory shims on the standard library's threads, for the native build of the
// portable code above them.
//
// The standard recursive mutex can neither say how deep its holder is nor be released on the
// holder's behalf, so a cell is a hand-made recursive mutex: a lock word (owner and depth) under a
// plain mutex. Each thread lists the cells it holds, and the list's destructor, which runs when the
// thread ends, abandons them to their next waiters as a Win32 mutex would be.
#include "oslib/thr_shim.h"

#include "oslib/nt_api.h"
#include "oslib/thr_shim_seam.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct thr_mutex_cell {
    std::mutex lock; // guards the two fields below
    std::condition_variable released;
    std::thread::id owner;
    unsigned depth = 0;
};

struct thr_cond_cell {
    std::mutex lock;
    std::condition_variable wake;
    unsigned waiters = 0;
    unsigned wakeups = 0; // signals that a waiter has not taken yet; never more than the waiters
};

namespace
{

void abandon(thr_mutex_cell *cell)
{
    const std::lock_guard guard(cell->lock);
    cell->owner = {};
    cell->depth = 0;
    cell->released.notify_one();
}

struct held_cells {
    std::vector<thr_mutex_cell *> cells;
    ~held_cells()
    {
        for (thr_mutex_cell *cell : cells)
            abandon(cell);
    }
    void drop(thr_mutex_cell *cell) { std::erase(cells, cell); }
};
thread_local held_cells held;

// Takes all `depth` levels at once.
void acquire(thr_mutex_cell *cell, unsigned depth)
{
    std::unique_lock guard(cell->lock);
    if (cell->depth && cell->owner == std::this_thread::get_id()) {
        cell->depth += depth;
        return;
    }
    cell->released.wait(guard, [cell] { return cell->depth == 0; });
    cell->owner = std::this_thread::get_id();
    cell->depth = depth;
    held.cells.push_back(cell);
}

// The levels given up, 0 when the thread does not hold the mutex.
unsigned release(thr_mutex_cell *cell, bool all)
{
    const std::lock_guard guard(cell->lock);
    if (!cell->depth || cell->owner != std::this_thread::get_id())
        return 0;
    const unsigned levels = all ? cell->depth : 1;
    cell->depth -= levels;
    if (!cell->depth) {
        cell->owner = {};
        held.drop(cell);
        cell->released.notify_one();
    }
    return levels;
}

} // namespace

void thr_sleep_real(uint32_t seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void (*thr_sleep_call)(uint32_t) = thr_sleep_real;

int thr_mutex_create(thr_mutex *mutex, const char *, int)
{
    auto *cell = new (std::nothrow) thr_mutex_cell;
    if (!cell)
        return nt_fail(NT_ENOMEM);
    *mutex = cell;
    return 0;
}

int thr_mutex_destroy(thr_mutex mutex)
{
    if (!mutex)
        return nt_fail(NT_EINVAL);
    held.drop(mutex);
    delete mutex;
    return 0;
}

int thr_mutex_lock(thr_mutex mutex)
{
    if (!mutex)
        return nt_fail(NT_EINVAL);
    acquire(mutex, 1);
    return 0;
}

int thr_mutex_unlock(thr_mutex mutex)
{
    if (!mutex)
        return nt_fail(NT_EINVAL);
    return release(mutex, false) ? 0 : nt_fail(NT_EPERM);
}

int thr_cond_init(thr_cond *condition, const char *)
{
    auto *cell = new (std::nothrow) thr_cond_cell;
    if (!cell)
        return nt_fail(NT_ENOMEM);
    *condition = cell;
    return 0;
}

int thr_cond_wait(thr_cond *condition, thr_mutex mutex)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell || !mutex)
        return nt_fail(NT_EINVAL);
    std::unique_lock guard(cell->lock);
    // Counted as a waiter before the mutex goes, so a signal from its next holder finds us.
    const unsigned depth = release(mutex, true);
    if (!depth)
        return nt_fail(NT_EPERM);
    cell->waiters++;
    cell->wake.wait(guard, [cell] { return cell->wakeups > 0; });
    cell->wakeups--;
    cell->waiters--;
    guard.unlock();
    acquire(mutex, depth);
    return 0;
}

int thr_cond_signal(thr_cond *condition)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell)
        return condition ? 0 : nt_fail(NT_EINVAL); // a condition never set up has no waiters
    const std::lock_guard guard(cell->lock);
    if (cell->waiters > cell->wakeups) {
        cell->wakeups++;
        cell->wake.notify_one();
    }
    return 0;
}

int thr_cond_destroy(thr_cond *condition)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell)
        return 0;
    {
        const std::lock_guard guard(cell->lock);
        if (cell->waiters)
            return nt_fail(NT_EBUSY);
    }
    delete cell;
    *condition = nullptr;
    return 0;
}

void *mem_zalloc(int, size_t size)
{
    return std::calloc(1, size ? size : 1);
}

int mem_free(int, void *block)
{
    if (!block)
        return -1;
    std::free(block);
    return 0;
}

int thr_sleep_sec(uint32_t seconds)
{
    thr_sleep_call(seconds);
    return 0;
}

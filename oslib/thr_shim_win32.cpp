// The threading and memory shims on Win32 mutexes, events and the process heap.
//
// A Win32 mutex keeps its recursion count to itself, so the cell counts the holder's levels too:
// a condition wait has to release all of them and take them back. Each waiter sleeps on an event
// of its own, queued under the condition's critical section before it lets the mutex go, so a
// signal that comes between the two is not lost.
#include "oslib/thr_shim.h"

#include "oslib/nt_api.h"
#include "oslib/thr_shim_seam.h"

#include <windows.h>

#include <atomic>
#include <new>

struct thr_mutex_cell {
    HANDLE mutex;
    std::atomic<DWORD> owner; // thread id of the holder, 0 when free
    unsigned depth;           // levels that the holder has taken; only the holder touches it
};

namespace
{

struct waiter {
    HANDLE wake;
    waiter *next;
};

int w32_failure()
{
    const int32_t error = nt_errno_from_w32(GetLastError());
    return nt_fail(error ? error : NT_EINVAL);
}

// Takes the mutex once more. An abandoned mutex is ours now, from its first level.
int acquire(thr_mutex mutex)
{
    const DWORD result = WaitForSingleObject(mutex->mutex, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
        return w32_failure();
    const DWORD self = GetCurrentThreadId();
    if (result == WAIT_OBJECT_0 && mutex->owner.load(std::memory_order_relaxed) == self) {
        mutex->depth++;
    } else {
        mutex->owner.store(self, std::memory_order_relaxed);
        mutex->depth = 1;
    }
    return 0;
}

bool holds(thr_mutex mutex)
{
    return mutex->owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

} // namespace

struct thr_cond_cell {
    CRITICAL_SECTION lock;
    waiter *first; // in the order they came
    waiter *last;
};

void thr_sleep_real(uint32_t seconds)
{
    nt_sleep_sec(seconds);
}

void (*thr_sleep_call)(uint32_t) = thr_sleep_real;

int thr_mutex_create(thr_mutex *mutex, const char *, int)
{
    auto *cell = new (std::nothrow) thr_mutex_cell{nullptr, {0}, 0};
    if (!cell)
        return nt_fail(NT_ENOMEM);
    cell->mutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (!cell->mutex) {
        delete cell;
        return w32_failure();
    }
    *mutex = cell;
    return 0;
}

int thr_mutex_destroy(thr_mutex mutex)
{
    if (!mutex)
        return nt_fail(NT_EINVAL);
    const BOOL closed = CloseHandle(mutex->mutex);
    delete mutex;
    return closed ? 0 : w32_failure();
}

int thr_mutex_lock(thr_mutex mutex)
{
    return mutex ? acquire(mutex) : nt_fail(NT_EINVAL);
}

int thr_mutex_unlock(thr_mutex mutex)
{
    if (!mutex)
        return nt_fail(NT_EINVAL);
    if (!holds(mutex)) {
        // Win32 decides; it refuses a thread that does not own the mutex.
        if (!ReleaseMutex(mutex->mutex))
            return GetLastError() == ERROR_NOT_OWNER ? nt_fail(NT_EPERM) : w32_failure();
        return 0;
    }
    const unsigned depth = mutex->depth--;
    if (depth == 1)
        mutex->owner.store(0, std::memory_order_relaxed);
    if (ReleaseMutex(mutex->mutex))
        return 0;
    mutex->depth = depth;
    mutex->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    return w32_failure();
}

int thr_cond_init(thr_cond *condition, const char *)
{
    auto *cell = new (std::nothrow) thr_cond_cell{{}, nullptr, nullptr};
    if (!cell)
        return nt_fail(NT_ENOMEM);
    InitializeCriticalSection(&cell->lock);
    *condition = cell;
    return 0;
}

int thr_cond_wait(thr_cond *condition, thr_mutex mutex)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell || !mutex)
        return nt_fail(NT_EINVAL);
    if (!holds(mutex))
        return nt_fail(NT_EPERM);
    waiter self{CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr};
    if (!self.wake)
        return w32_failure();

    EnterCriticalSection(&cell->lock);
    (cell->last ? cell->last->next : cell->first) = &self;
    cell->last = &self;
    LeaveCriticalSection(&cell->lock);

    const unsigned depth = mutex->depth;
    mutex->depth = 0;
    mutex->owner.store(0, std::memory_order_relaxed);
    for (unsigned level = 0; level < depth; level++)
        ReleaseMutex(mutex->mutex);

    // The signaller unlinks the waiter before it sets the event.
    const DWORD woken = WaitForSingleObject(self.wake, INFINITE);
    CloseHandle(self.wake);
    int result = woken == WAIT_OBJECT_0 ? 0 : w32_failure();
    for (unsigned level = 0; level < depth; level++)
        if (acquire(mutex) != 0)
            result = -1;
    return result;
}

int thr_cond_signal(thr_cond *condition)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell)
        return condition ? 0 : nt_fail(NT_EINVAL); // a condition never set up has no waiters
    EnterCriticalSection(&cell->lock);
    waiter *first = cell->first;
    if (first) {
        cell->first = first->next;
        if (!cell->first)
            cell->last = nullptr;
        SetEvent(first->wake);
    }
    LeaveCriticalSection(&cell->lock);
    return 0;
}

int thr_cond_destroy(thr_cond *condition)
{
    thr_cond_cell *cell = condition ? *condition : nullptr;
    if (!cell)
        return 0;
    EnterCriticalSection(&cell->lock);
    const bool waited_on = cell->first != nullptr;
    LeaveCriticalSection(&cell->lock);
    if (waited_on)
        return nt_fail(NT_EBUSY);
    DeleteCriticalSection(&cell->lock);
    delete cell;
    *condition = nullptr;
    return 0;
}

void *mem_zalloc(int, size_t size)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

int mem_free(int, void *block)
{
    if (!block || !HeapFree(GetProcessHeap(), 0, block))
        return -1;
    return 0;
}

int thr_sleep_sec(uint32_t seconds)
{
    thr_sleep_call(seconds);
    return 0;
}

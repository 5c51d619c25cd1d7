/*
 * Carries out the commands that exercise the server's user-level threads and returns each result
 * as text. Most commands spawn threads on the given runtime, wait for all of them to end and
 * report counts that the threads kept. Thread bodies refer to locals of the function that spawned
 * them, so that function must not return before await_ended(); mutexes and conditions are likewise
 * deleted only after it. The exception is hold(), which leaves its threads waiting, with their
 * objects in a global, until release() ends them.
 */
#include "testsupport/simserver/thread_commands.h"

#include <windows.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace test
{

namespace
{

// Gives raw memory from the global pool. No constructor runs, so the caller must initialise it,
// and it has to go back to the same pool.
template <typename T> T *pool_object()
{
    void *memory = mt_shm_malloc(shm_at<mt_pool>(mcb->global_pool), sizeof(T), 3);
    if (!memory)
        throw std::runtime_error("the global pool is full");
    return static_cast<T *>(memory);
}

mt_mutex *new_mutex()
{
    mt_mutex *mutex = pool_object<mt_mutex>();
    mt_mutex_init(mutex, false);
    return mutex;
}

// No thread may still hold the mutex or wait for it, which is why callers wait for their threads
// first.
void delete_mutex(mt_mutex *mutex)
{
    mt_mutex_destroy(mutex);
    mt_shm_free(shm_at<mt_pool>(mcb->global_pool), mutex);
}

mt_condition *new_condition(const char *name)
{
    mt_condition *condition;
    if (mt_create_condition(&condition, name) != 0)
        throw std::runtime_error("cannot create a condition");
    return condition;
}

void delete_condition(mt_condition *condition)
{
    mt_condition_destroy(condition);
    mt_shm_free(shm_at<mt_pool>(mcb->global_pool), condition);
}

void await_ended(VpRuntime &runtime)
{
    if (!runtime.wait_all())
        throw std::runtime_error("threads did not end");
}

// Round robin over the VPs of class 0.
int vp_of(const VpRuntime &runtime, int index)
{
    // VP ids start at 1. With three VPs in class 0, indices 0 to 3 give VPs 1, 2, 3 and 1.
    return index % runtime.class_0_vps() + 1;
}

// The total is a plain int that only the mutex protects, and each thread waits while holding it.
// Four workers of 100 rounds give 400 if the lock excludes the others across that wait; a smaller
// number means lost increments.
std::string workers(VpRuntime &runtime, int count, int rounds)
{
    mt_mutex *mutex = new_mutex();
    int total = 0;
    for (int i = 0; i < count; i++)
        runtime.spawn(
            "worker" + std::to_string(i),
            [=, &total] {
                for (int round = 0; round < rounds; round++) {
                    mt_mutex_lock(mutex);
                    total++;
                    mt_wait(0);
                    mt_mutex_unlock(mutex);
                }
            },
            0, vp_of(runtime, i));
    await_ended(runtime);
    delete_mutex(mutex);
    return std::to_string(total);
}

// Two threads take turns under one mutex, ping as side 0 and pong as side 1. Only pong's rounds
// add to the result, so 5 rounds give 5.
std::string pingpong(VpRuntime &runtime, int rounds)
{
    mt_mutex *mutex = new_mutex();
    mt_condition *turn_changed = new_condition("pingpong");
    int turn = 0, played = 0;
    for (int side = 0; side < 2; side++)
        runtime.spawn(
            side ? "pong" : "ping",
            [=, &turn, &played] {
                mt_mutex_lock(mutex);
                for (int round = 0; round < rounds; round++) {
                    // Tested again after each wakeup, because being woken does not by itself mean
                    // that the turn has changed.
                    while (turn != side)
                        mt_condition_wait(turn_changed, mutex);
                    turn = 1 - side;
                    played += side;
                    // One signal is enough: with two players, at most the other one is waiting.
                    mt_condition_signal(turn_changed);
                }
                mt_mutex_unlock(mutex);
            },
            0, vp_of(runtime, side));
    await_ended(runtime);
    delete_condition(turn_changed);
    delete_mutex(mutex);
    return std::to_string(played);
}

// Returns three numbers: how many different VPs served the threads, the most threads that were
// bound at once, and how many could not bind. For threads that had to take turns on a single VP
// this reads "1 1 0".
std::string dedicated(VpRuntime &runtime, int count)
{
    std::atomic<int> inside = 0, most = 0, used = 0, failed = 0;
    for (int i = 0; i < count; i++)
        runtime.spawn("dedicated" + std::to_string(i), [&] {
            if (mt_bind_class(VpRuntime::dedicated_class) != 0) {
                failed++;
                return;
            }
            const int now = ++inside;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange loads the current value into
            // seen, so the loop ends once this count is stored or a count at least as high is
            // there: with now 2, another thread's 3 ends it.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // One bit for each VP id, so threads served by the same VP count once.
            used |= 1 << mt_current_vp()->id;
            mt_wait(1);
            // Leaves the count before giving up the VP. The other way round, the next thread on
            // that VP could be counted together with this one.
            inside--;
            mt_release_dedicated_vp();
        });
    await_ended(runtime);
    int distinct = 0;
    // Each step clears the lowest set bit: 10100 becomes 10000 and then 0, which makes two VPs.
    for (int bits = used.load(); bits; bits &= bits - 1)
        distinct++;
    return std::to_string(distinct) + " " + std::to_string(most.load()) + " " +
           std::to_string(failed.load());
}

// The access violation of a null read is mended by pointing the register at a valid word.
int valid_word = 1;

// The handler notes where its own stack is in its registration, which belongs to the raising
// thread alone: raisers on other VPs take their exceptions at the same time.
struct seh_registration {
    // Windows follows the chain from fs:0 and expects these two words first, in this order. The
    // field after them is this code's own.
    seh_registration *previous;
    void *handler;
    uint32_t handler_stack_position;
};

// Windows passes the address of the registration as the frame, which is how the handler finds the
// field to fill. It mends only an access violation with a zero eax; any other exception goes on to
// the next handler in the chain.
EXCEPTION_DISPOSITION __cdecl mend_null_read(EXCEPTION_RECORD *record, void *frame,
                                             CONTEXT *context, void *)
{
    // The address of a local shows which stack the handler runs on.
    const char here = 0;
    static_cast<seh_registration *>(frame)->handler_stack_position = shm_addr_of(&here);
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || context->Eax != 0)
        return ExceptionContinueSearch;
    // Continuing runs the faulting instruction again, which now reads valid_word through eax.
    context->Eax = shm_addr_of(&valid_word);
    return ExceptionContinueExecution;
}

// 1 when a handler on this thread's own stack took the exception and the thread went on.
int raise_and_handle()
{
    // Volatile, because the compiler cannot see that Windows reads the registration and that the
    // handler writes to it.
    volatile seh_registration registration{nullptr, reinterpret_cast<void *>(&mend_null_read), 0};
    seh_registration *previous;
    asm volatile("movl %%fs:0, %0" : "=r"(previous));
    // The link must be in place before fs:0 points here, or the chain would break at this
    // registration.
    registration.previous = previous;
    asm volatile("movl %0, %%fs:0" : : "r"(&registration) : "memory");
    uint32_t value;
    // Clearing eax and reading through it stay in one statement, so that the fault is certain to
    // happen with eax as the address, as the handler requires.
    asm volatile("xorl %%eax, %%eax\n\tmovl (%%eax), %0" : "=r"(value) : : "eax", "memory");
    // Unlinks the registration before the function returns, since it lives in this stack frame.
    asm volatile("movl %0, %%fs:0" : : "r"(previous) : "memory");
    const mt_context *context = mt_current_thread()->context;
    const uint32_t at = registration.handler_stack_position;
    // The value 1 can only have come from valid_word, and the handler's position must lie between
    // the bounds of this thread's stack.
    return value == 1 && at >= shm_addr_of(context->stack_low) && at < context->stack_base;
}

// Each VP of class 0 gets one thread, which adds 1 for the mended read and 1 for a caught C++
// exception, so three VPs give "6".
std::string exceptions(VpRuntime &runtime)
{
    std::atomic<int> handled = 0;
    for (int i = 0; i < runtime.class_0_vps(); i++)
        runtime.spawn(
            "raiser" + std::to_string(i),
            [&] {
                handled += raise_and_handle();
                try {
                    throw std::runtime_error("thrown on a user-level thread");
                } catch (const std::runtime_error &) {
                    handled++;
                }
            },
            0, i + 1);
    await_ended(runtime);
    return std::to_string(handled.load());
}

// Each thread throws through nested regions while it moves between VPs: a kind-3 throw is caught
// by the inner any-kind frame, a kind-2 throw from a dedicated VP by the outer frame, which puts the
// thread back into class 0; a last throw finds no frame and returns. The counts of each outcome.
std::string frames(VpRuntime &runtime, int count)
{
    std::atomic<int> inner = 0, rebound = 0, returned = 0;
    for (int i = 0; i < count; i++)
        runtime.spawn(
            "frames" + std::to_string(i),
            [&] {
                mt_ex_frame *volatile outer_entered;
                // False on entry, so the else branch is the guarded body. A throw that this frame
                // catches comes back here with the condition true.
                if (MT_EX_ENTER(outer_entered, MT_EX_BE, 0)) {
                    // Both the thread and the VP it runs on must be in class 0 again, although the
                    // throw came from a dedicated VP.
                    if (mt_current_vp()->class_index == 0 && mt_current_thread()->class_index == 0)
                        rebound++;
                    mt_ex_end(MT_EX_BE);
                } else {
                    mt_wait(0);
                    mt_ex_frame *volatile inner_entered;
                    if (MT_EX_ENTER(inner_entered, MT_EX_ANY, 0)) {
                        // The frame takes any kind, so the kind is checked to be that of the throw
                        // below.
                        if (mt_ex_caught_kind() == MT_EX_USR)
                            inner++;
                        mt_ex_end(MT_EX_ANY);
                    } else {
                        mt_wait(0);
                        mt_ex_throw(MT_EX_USR, "inner", nullptr);
                    }
                    // Reached after the inner catch, with the outer frame still open. If the bind
                    // fails nothing is thrown, the frame ends normally and the second count falls
                    // short.
                    if (mt_bind_class(VpRuntime::dedicated_class) == 0)
                        mt_ex_throw(MT_EX_BE, "outer", nullptr);
                    mt_ex_end(MT_EX_BE);
                }
                // The outer frame has been ended on either path by now, so this throw comes back
                // to its caller. With 8 threads and every bind successful the result is "8 8 8".
                mt_ex_throw(MT_EX_USR, "nowhere", nullptr);
                returned++;
            },
            0, vp_of(runtime, i));
    await_ended(runtime);
    return std::to_string(inner.load()) + " " + std::to_string(rebound.load()) + " " +
           std::to_string(returned.load());
}

// A thread on each VP looks the address up in that VP's list of segments.
std::string known(VpRuntime &runtime, shm_addr address)
{
    std::atomic<int> count = 0;
    // Covers the VPs of all classes, so each thread is given the class of its VP together with the
    // id.
    for (int id = 1; id <= runtime.vp_count(); id++)
        runtime.spawn(
            "known" + std::to_string(id), [&] { count += mt_shm_extent(address) != 0; },
            runtime.vp(id)->class_index, id);
    await_ended(runtime);
    return std::to_string(count.load());
}

// Threads left sleeping, waiting on a mutex and waiting on a condition, until "release".
struct Held {
    // A non-null held also marks that threads are being held; hold() and release() both test it.
    mt_mutex *held = nullptr, *guard = nullptr;
    mt_condition *released_condition = nullptr;
    mt_tcb *sleeper = nullptr;
    // Read and written under guard while the waiter runs.
    bool released = false;
};
Held held;

// Returns only when all three threads are seen in their waiting states, so that whoever looks next
// finds one of each kind.
std::string hold(VpRuntime &runtime)
{
    if (held.held)
        throw std::runtime_error("threads are held already");
    held.held = new_mutex();
    held.guard = new_mutex();
    held.released_condition = new_condition("released");
    held.released = false;
    std::atomic<bool> locked = false;
    held.sleeper = runtime.spawn("sleeper", [&locked] {
        mt_mutex_lock(held.held);
        locked = true;
        // Sleeps on, with the mutex locked, until release() wakes it.
        mt_wait(-1);
        mt_mutex_unlock(held.held);
    });
    // The mutex must be taken before the next thread starts, or that one could get it and not
    // block. The loop also keeps the local flag alive until the sleeper has made its only use of
    // it.
    while (!locked || held.sleeper->state != MT_SLEEPING)
        Sleep(1);
    mt_tcb *blocked = runtime.spawn("blocked", [] {
        mt_mutex_lock(held.held);
        mt_mutex_unlock(held.held);
    });
    mt_tcb *waiter = runtime.spawn("waiter", [] {
        mt_mutex_lock(held.guard);
        // The threads outlive this function, so they use the global and no locals.
        while (!held.released)
            mt_condition_wait(held.released_condition, held.guard);
        mt_mutex_unlock(held.guard);
    });
    while (blocked->state != MT_MUTEX_WAIT || waiter->state != MT_CONDITION_WAIT)
        Sleep(1);
    return "";
}

std::string release(VpRuntime &runtime)
{
    if (!held.held)
        throw std::runtime_error("no threads are held");
    // The flag changes under the mutex, so the waiter cannot test it, find it false and then miss
    // the broadcast.
    mt_mutex_lock(held.guard);
    held.released = true;
    mt_mutex_unlock(held.guard);
    mt_condition_broadcast(held.released_condition);
    // The woken sleeper unlocks the mutex, which in turn lets the blocked thread through.
    mt_thread_wakeup(held.sleeper, 0);
    await_ended(runtime);
    delete_condition(held.released_condition);
    delete_mutex(held.guard);
    delete_mutex(held.held);
    // Clears the mark, so that threads can be held again.
    held = {};
    return "";
}

} // namespace

// Returns no value for a command it does not know, and an empty string for one that has nothing to
// report.
std::optional<std::string> thread_command(VpRuntime &runtime, const std::string &command,
                                          const std::string &operands)
{
    std::istringstream words(operands);
    int first = 0, second = 0;
    // An operand that is missing or not a number counts as 0.
    words >> first >> second;
    if (command == "workers")
        return workers(runtime, first, second);
    if (command == "pingpong")
        return pingpong(runtime, first);
    if (command == "sleep") {
        // Takes the duration by copy, as a value of its own.
        runtime.spawn("sleeper", [=] { mt_wait(first); });
        await_ended(runtime);
        return "";
    }
    if (command == "dedicated")
        return dedicated(runtime, first);
    if (command == "exceptions")
        return exceptions(runtime);
    if (command == "frames")
        return frames(runtime, first);
    if (command == "hold")
        return hold(runtime);
    if (command == "release")
        return release(runtime);
    if (command == "used")
        return std::to_string(shm_at<mt_pool>(mcb->global_pool)->used_bytes);
    if (command == "mcb")
        return std::to_string(shm_addr_of(mcb));
    if (command == "wakes")
        return std::to_string(runtime.wakes(first));
    // Reads the operand again with base 0, so that an address may be given in hexadecimal: the
    // extraction above would make 0 of "0x1000".
    if (command == "known")
        return known(runtime, static_cast<shm_addr>(std::stoul(operands, nullptr, 0)));
    return std::nullopt;
}

} // namespace test

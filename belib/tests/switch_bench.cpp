// The cost of one switch between two user-level threads against a switch between two fibers, the
// same number of switches each: a bare mt_context_swap between two contexts, and a yield
// (mt_wait(0)) from one thread to the other on one VP of the simulated server.
#include "belib/belib.h"
#include "testsupport/simserver/server_process.h"
#include "testsupport/simserver/vp_runtime.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

using clock_type = std::chrono::steady_clock;

// Takes the number of single switches, so callers double their round trips.
double nanoseconds_since(clock_type::time_point start, long switches)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / switches;
}

// Global because bounce takes no arguments and has to find both contexts by itself.
mt_context main_context, bouncer_context;

// Runs on its own stack: hands every switch straight back.
void bounce()
{
    for (;;)
        mt_context_swap(&bouncer_context, &main_context);
}

// Times round trips between the calling thread and a context built by hand. The bouncer is left
// suspended inside its loop at the end; the next call sets its context up afresh and reuses the
// same stack, so nothing has to be unwound.
double context_swaps(long round_trips)
{
    static std::vector<char> stack(64 * 1024);
    // Stacks grow downwards, so execution starts at the high end of the buffer, rounded down to a
    // multiple of 16.
    const uint32_t top = shm_addr_of(stack.data() + stack.size()) & ~15u;
    bouncer_context = {};
    bouncer_context.eip = reinterpret_cast<uint32_t>(&bounce);
    bouncer_context.esp = top - 16; // a return address of 0 on top
    *shm_at<uint32_t>(bouncer_context.esp) = 0;
    bouncer_context.eflags = 0x202;
    // The Win32 end marker of the exception handler chain: the new stack starts without handlers.
    bouncer_context.seh_chain = 0xFFFFFFFF;
    bouncer_context.stack_base = top;
    bouncer_context.stack_limit = shm_addr_of(stack.data());
    const auto start = clock_type::now();
    for (long i = 0; i < round_trips; i++)
        mt_context_swap(&main_context, &bouncer_context);
    return nanoseconds_since(start, 2 * round_trips);
}

// Both threads share the single VP, so each yield of one can hand it to the other, and together
// they make twice the given number of switches.
double yields(long each)
{
    const test::Installation site;
    test::SimulatedServer server({0x800000, 0x40000});
    test::VpRuntime runtime(server, 1);
    std::atomic<int> started = 0;
    double cost = 0;
    for (int side = 0; side < 2; side++)
        runtime.spawn("yielder", [&, side] {
            started++;
            // Waits by yielding, since the other thread could not start on the same VP if this one
            // just spun. Timing thus begins only once both threads are running.
            while (started < 2)
                mt_wait(0);
            const auto start = clock_type::now();
            for (long i = 0; i < each; i++)
                mt_wait(0);
            if (side == 0)
                cost = nanoseconds_since(start, 2 * each);
        });
    // The threads hold references to the locals above, and the cost is complete only after side 0
    // has ended, so it is read after this wait.
    if (!runtime.wait_all())
        throw std::runtime_error("the yielding threads did not end");
    return cost;
}

void *main_fiber, *bouncer_fiber;

// Never returns, because a fiber function that returns ends the thread running it.
void CALLBACK bounce_fiber(void *)
{
    for (;;)
        SwitchToFiber(main_fiber);
}

// Has to be called on the main fiber, as the bouncer always switches back to that one.
double fiber_switches(long round_trips)
{
    const auto start = clock_type::now();
    for (long i = 0; i < round_trips; i++)
        SwitchToFiber(bouncer_fiber);
    return nanoseconds_since(start, 2 * round_trips);
}

void report(const char *what, const char *row, double ours, double base)
{
    std::printf("%s: %.1f ns, fiber switch: %.1f ns, ratio %.2f\n", what, ours, base, ours / base);
    std::printf("ROW %s ours_ns %.1f base_ns %.1f ratio %.3f\n", row, ours, base, base / ours);
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const long round_trips = smoke ? 2000 : 2000000;
    try {
        // A thread must itself be a fiber before it may switch to another one.
        main_fiber = ConvertThreadToFiber(nullptr);
        bouncer_fiber = CreateFiber(64 * 1024, bounce_fiber, nullptr);
        if (!main_fiber || !bouncer_fiber)
            throw std::runtime_error("cannot create fibers");
        fiber_switches(round_trips / 10); // warms both up
        context_swaps(round_trips / 10);
        const double swap = context_swaps(round_trips);
        const double fiber = fiber_switches(round_trips);
        report("context swap", "belib_context_swap", swap, fiber);
        // A quarter of the round trips on both sides keeps the counts equal: 500,000 yields by
        // each of two threads against 500,000 fiber round trips, one million switches each.
        const double yield = yields(round_trips / 4);
        // Measured again right after the yields, so that each report compares two neighbouring
        // measurements.
        const double fiber_again = fiber_switches(round_trips / 4);
        report("yield", "belib_yield", yield, fiber_again);
        return 0;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "belib_switch_bench: %s\n", failure.what());
        return 1;
    }
}

// Allocation and free in a shared-memory pool against the process heap, side by side on one seeded
// sequence: about 1,000 live blocks of 16 to 4,096 bytes, replaced in random order. Trace points
// and pool checks are off; one thread.
#include "belib/belib.h"
#include "testsupport/simserver/server_process.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// Size of the live table and bound of the slot numbers, so each step's slot is a valid index into
// it.
constexpr int live_blocks = 1000;

struct Step {
    uint32_t slot;
    uint32_t size;
};

// The fixed seed gives the same steps on each run, so the pool and the heap replay identical work
// and separate runs can be compared.
std::vector<Step> sequence(int count)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<uint32_t> slot(0, live_blocks - 1), size(16, 4096);
    std::vector<Step> steps(count);
    // Braces evaluate their items from left to right, so the slot is drawn before the size and the
    // sequence stays fixed.
    for (Step &step : steps)
        step = {slot(random), size(random)};
    return steps;
}

// Nanoseconds for one free and one allocation.
template <typename Allocate, typename Release>
double measure(const std::vector<Step> &steps, Allocate allocate, Release release)
{
    std::vector<void *> live(live_blocks);
    // Restarted for each call, so both allocators begin with blocks of the same sizes: 16 plus 0
    // to 4,080 gives 16 to 4,096 bytes.
    std::mt19937 random(7);
    for (void *&block : live)
        block = allocate(16 + random() % 4081);
    // Filling the table and emptying it at the end stay outside the timed span; only the
    // replacements are counted.
    const auto start = std::chrono::steady_clock::now();
    for (const Step &step : steps) {
        release(live[step.slot]);
        // The slot was released just before, so the number of live blocks is back at 1,000 after
        // each step.
        live[step.slot] = allocate(step.size);
        if (!live[step.slot])
            throw std::runtime_error("out of memory");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    for (void *block : live)
        release(block);
    return std::chrono::duration<double, std::nano>(elapsed).count() / steps.size();
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    try {
        const test::Installation site;
        test::SimulatedServer server({0x40000, 0x1000000});
        mt_pool *pool = server.make_pool("bench", MT_SEG_VIRTUAL);
        const HANDLE heap = GetProcessHeap();
        const std::vector<Step> steps = sequence(smoke ? 2000 : 400000);

        const double ours = measure(
            steps, [&](uint32_t size) { return mt_shm_malloc(pool, size, 1); },
            [&](void *data) { mt_shm_free(pool, data); });
        const double base = measure(
            steps, [&](uint32_t size) { return HeapAlloc(heap, 0, size); },
            [&](void *data) { HeapFree(heap, 0, data); });
        std::printf("pool: %.0f ns, heap: %.0f ns, ratio %.2f\n", ours, base, ours / base);
        // The two ratios are inverse. With 50 ns for the pool and 100 ns for the heap, the line
        // above prints 0.50 and this row 2.000, where more than 1 means that the pool is faster.
        std::printf("ROW belib_pool ours_ns %.1f base_ns %.1f ratio %.3f\n", ours, base,
                    base / ours);
        return 0;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "belib_pool_bench: %s\n", failure.what());
        return 1;
    }
}

// `vortle -t view` against this program as the server: its processor time over idle seconds, the
// delay from writing a record to its line arriving, the highest rate at which it keeps up with a
// writer into a 10,000-slot buffer, and at twice that rate whether every line is well formed and
// every gap announced. Each row's baseline is the goal itself, so a ratio of 1 meets it.
//
//     vortle_tail_bench [--smoke] | --idle-loop THREAD
#include "testsupport/simserver/server_process.h"
#include "vortle/bench/bench_support.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{

constexpr char skip_line[] = "possible buffer overrun, skipping ahead";

// The server's main thread must take the viewer's probes off its queue, or the queue fills.
void serve_for(double seconds)
{
    const uint64_t end = bench::now_ns() + static_cast<uint64_t>(seconds * 1e9);
    for (MSG message; bench::now_ns() < end; Sleep(1))
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
}

// A running `vortle -t view` whose lines a thread collects with the time they arrive.
class follower
{
public:
    // By default `vortle -t view`; else this program's own loop of what an idle viewer does.
    explicit follower(const std::string &idle_loop_thread = "")
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write_end;
        CreatePipe(&read_end_, &write_end, &inherit, 1 << 16);
        SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
        if (idle_loop_thread.empty())
            bench::start_child("vortle.exe", {"-t", "view"}, write_end, process_);
        else
            bench::start_child("vortle_tail_bench.exe", {"--idle-loop", idle_loop_thread},
                               write_end, process_);
        CloseHandle(write_end);
        reader_ = std::thread([this] { read(); });
    }
    ~follower()
    {
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, INFINITE);
        reader_.join();
        CloseHandle(read_end_);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }

    double processor_ns() const
    {
        FILETIME times[4];
        GetProcessTimes(process_.hProcess, &times[0], &times[1], &times[2], &times[3]);
        const auto ns = [](FILETIME t) {
            return (uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) * 100.0;
        };
        return ns(times[2]) + ns(times[3]);
    }

    // The lines so far, with the time each arrived.
    std::vector<std::pair<std::string, uint64_t>> lines()
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear()
    {
        const std::lock_guard lock(mutex_);
        lines_.clear();
    }
    std::atomic<bool> paused = false; // stops reading, so that the viewer blocks in its writes

private:
    void read()
    {
        std::string partial;
        char buffer[65536];
        for (DWORD got; ReadFile(read_end_, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
            const uint64_t now = bench::now_ns();
            partial.append(buffer, got);
            {
                const std::lock_guard lock(mutex_);
                for (size_t end; (end = partial.find('\n')) != partial.npos;
                     partial.erase(0, end + 1))
                    lines_.emplace_back(
                        partial.substr(0, partial.find_last_not_of("\r\n", end) + 1), now);
            }
            while (paused)
                Sleep(1);
        }
    }

    HANDLE read_end_;
    PROCESS_INFORMATION process_{};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, uint64_t>> lines_;
};

// Waits, serving probes, until the follower has printed `count` lines or the time is up.
void await_lines(follower &view, size_t count, double seconds = 10)
{
    const uint64_t end = bench::now_ns() + static_cast<uint64_t>(seconds * 1e9);
    while (view.lines().size() < count && bench::now_ns() < end)
        serve_for(0.005);
}

// The record number of a line, or -1 for one that is not a record's.
long record_number(const std::string &line)
{
    const size_t at = line.rfind("record ");
    return at == line.npos ? -1 : std::atol(line.c_str() + at + 7);
}

struct rate_result {
    bool skipped = false;    // a skip line appeared
    bool well_formed = true; // every line a record's, the header's or a skip line
    size_t gaps = 0, announced = 0;
};

// Writes `total` records at `rate` a second and looks at what the follower printed.
rate_result write_at_rate(test::SimulatedServer &server, follower &view, double rate,
                          uint32_t total)
{
    view.clear();
    const uint64_t start = bench::now_ns();
    for (uint32_t written = 0; written < total;) {
        const double due = (bench::now_ns() - start) * 1e-9 * rate;
        if (due > written) {
            const uint32_t batch = std::min<uint32_t>(total - written, uint32_t(due) - written + 1);
            server.write_numbered(batch);
            written += batch;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    serve_for(0.5);
    rate_result result;
    long expected = -1;
    bool skip_before = false;
    for (const auto &[line, when] : view.lines()) {
        if (line == skip_line) {
            result.skipped = skip_before = true;
            continue;
        }
        const long number = record_number(line);
        if (number < 0 || line.compare(0, 24, "srv.c      42   7       ") != 0) {
            result.well_formed = false;
            continue;
        }
        if (expected >= 0 && number != expected) {
            result.gaps++;
            result.announced += skip_before;
        }
        skip_before = false;
        expected = number + 1;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--idle-loop") == 0) {
        const DWORD server_thread = std::strtoul(argv[2], nullptr, 10);
        for (std::puts("idle"), std::fflush(stdout);; Sleep(10))
            PostThreadMessageA(server_thread, WM_USER, 0, 0);
    }
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const test::Installation site;
    test::SimulatedServer server({test::SimulatedServer::default_segment_size, 0x1000000});
    server.resize_buffer(10000);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // a queue for the probes

    {
        follower view;
        await_lines(view, 1);
        serve_for(0.5);
        const double idle = smoke ? 1 : 10, before = view.processor_ns();
        serve_for(idle);
        // The goal: 1 % of one core.
        const double ours = (view.processor_ns() - before) / idle;
        bench::row("vortle_tail_idle_cpu", ours, 1e7, 1, "ns_cpu/s");
        // The floor: a program that only sleeps 10 ms and posts one message, round after round.
        follower floor(std::to_string(GetCurrentThreadId()));
        await_lines(floor, 1);
        serve_for(0.5);
        const double floor_before = floor.processor_ns();
        serve_for(idle);
        bench::row("vortle_tail_idle_cpu_floor", ours, (floor.processor_ns() - floor_before) / idle,
                   0, "ns_cpu/s");

        std::vector<double> delays;
        for (int i = 0; i < (smoke ? 5 : 200); i++) {
            const size_t seen = view.lines().size();
            const uint64_t sent = bench::now_ns();
            server.write_numbered(1);
            await_lines(view, seen + 1, 2);
            const auto lines = view.lines();
            if (lines.size() > seen)
                delays.push_back(static_cast<double>(lines.back().second - sent));
            serve_for(0.02);
        }
        bench::row("vortle_tail_delay", delays.empty() ? 0 : bench::median(delays), 20e6, 1,
                   "ns/record");
    }

    // The highest rate without a skip, among these.
    double kept_up = 0;
    for (const double rate :
         smoke ? std::vector<double>{1e4} : std::vector<double>{1e5, 2e5, 5e5, 1e6, 2e6}) {
        server.resize_buffer(10000);
        follower view;
        await_lines(view, 1);
        const rate_result result = write_at_rate(server, view, rate, smoke ? 2000 : uint32_t(rate));
        std::printf("TAIL %.0f records/s: %s, lines %s, %zu gaps, %zu announced\n", rate,
                    result.skipped ? "skip lines" : "no skip line",
                    result.well_formed ? "well formed" : "NOT well formed", result.gaps,
                    result.announced);
        if (!result.skipped && result.gaps == 0)
            kept_up = rate;
    }
    // The goal: 1,000,000 records a second.
    bench::row("vortle_tail_rate", kept_up > 0 ? 1e9 / kept_up : 0, 1000, 1, "ns/record");

    if (!smoke) { // what a viewer whose output is not read for 2 s loses
        server.resize_buffer(10000);
        follower view;
        await_lines(view, 1);
        view.paused = true;
        std::thread unpause([&] {
            Sleep(2000);
            view.paused = false;
        });
        const rate_result result = write_at_rate(server, view, 1e5, 300000);
        unpause.join();
        const size_t shown = view.lines().size();
        std::printf("TAIL output unread for 2 s at 100000 records/s: %zu of 300000 lines shown, "
                    "%zu gaps, %zu announced\n",
                    shown, result.gaps, result.announced);
    }
    return 0;
}

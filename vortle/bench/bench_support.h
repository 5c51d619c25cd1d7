// What the trace utility's benchmarks share: timing child processes under the same Wine as the
// program that they are compared with, medians, and the row format of scripts/bench.
#pragma once

#include "testsupport/process.h"

#include <psapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench
{

inline constexpr int runs = 3; // each row is the median of this many runs of each side

inline uint64_t now_ns()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(count.QuadPart * (1e9 / frequency.QuadPart));
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of the action, in nanoseconds.
inline double median_ns(const std::function<void()> &action, int count = runs)
{
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        const uint64_t start = now_ns();
        action();
        times.push_back(static_cast<double>(now_ns() - start));
    }
    return median(times);
}

// `target` is the smallest ratio that meets the goal; 0 for none.
inline void row(const std::string &name, double ours_ns, double base_ns, double target = 0,
                const char *unit = nullptr)
{
    std::printf("ROW %s ours_ns %.1f base_ns %.1f ratio %.3f", name.c_str(), ours_ns, base_ns,
                ours_ns > 0 ? base_ns / ours_ns : 0);
    if (target > 0)
        std::printf(" target %.3f", target);
    if (unit)
        std::printf(" unit %s", unit);
    std::printf("\n");
    std::fflush(stdout);
}

struct child_run {
    double ns; // from the start to the end of the process
    DWORD status;
    size_t peak_working_set;
};

// Starts a program of this build with its standard output on the handle; false when it cannot.
inline bool start_child(const std::string &program, const std::vector<std::string> &arguments,
                        HANDLE output, PROCESS_INFORMATION &process)
{
    std::string command_line = "\"" + test::built_file(program) + "\"";
    for (const std::string &argument : arguments)
        command_line += " \"" + argument + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    return CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process);
}

// Runs a program of this build with its standard output in a file (or nowhere), and waits. Only
// with `sample_memory` is its peak working set taken, since sampling disturbs it.
inline child_run run_child(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &output_path = "NUL", bool sample_memory = false)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    PROCESS_INFORMATION process{};
    const uint64_t start = now_ns();
    if (!start_child(program, arguments, output, process)) {
        CloseHandle(output);
        return {0, 255, 0};
    }
    // Wine forgets a process's counters when it ends, so they are sampled while it runs.
    size_t peak = 0;
    while (WaitForSingleObject(process.hProcess, sample_memory ? 2 : INFINITE) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
            peak = std::max<size_t>(peak, memory.PeakWorkingSetSize);
    }
    child_run result{static_cast<double>(now_ns() - start), 0, peak};
    GetExitCodeProcess(process.hProcess, &result.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(output);
    return result;
}

// The median of several runs of one command.
inline child_run median_child(const std::string &program, const std::vector<std::string> &arguments,
                              const std::string &output_path = "NUL", bool sample_memory = false)
{
    std::vector<child_run> results;
    for (int i = 0; i < runs; i++)
        results.push_back(run_child(program, arguments, output_path, sample_memory));
    std::sort(results.begin(), results.end(),
              [](const child_run &a, const child_run &b) { return a.ns < b.ns; });
    return results[results.size() / 2];
}

} // namespace bench

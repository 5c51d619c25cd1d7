// What the locale benchmarks share: timing, the result rows and the C library's own ISO 8859-1
// locale, which localedef generates into a scratch directory.
#pragma once

#include "testsupport/files.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace bench
{

// The best time of a few runs, in nanoseconds.
inline double best_ns(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

inline void row(const char *name, double ours, double base)
{
    std::printf("ROW %s ours_ns %.0f base_ns %.0f ratio %.2f\n", name, ours, base,
                base > 0 ? base / ours : 0.0);
}

// Sets the category to the C library's ISO 8859-1 locale, made with localedef; false when it
// cannot be made.
inline bool use_c_library_latin1(const test::TempDir &dir, int category)
{
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1") +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(category, "en_US.ISO-8859-1") != nullptr;
}

} // namespace bench

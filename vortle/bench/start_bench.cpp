// `vortle -V` against a program that prints one line (this program, run with --hello), under the
// same Wine: what vortle's start costs above the system's.
//
//     vortle_start_bench [--smoke] | --hello
#include "vortle/bench/bench_support.h"

#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hello") == 0)
        return std::puts("Delvanta Pellum Version 7.30.T    ") < 0;
    const int count = argc > 1 && std::strcmp(argv[1], "--smoke") == 0 ? 3 : 21;
    std::vector<double> ours, base;
    for (int i = 0; i < count; i++) { // side by side, so that both see the same machine
        ours.push_back(bench::run_child("vortle.exe", {"-V"}).ns);
        base.push_back(bench::run_child("vortle_start_bench.exe", {"--hello"}).ns);
    }
    bench::row("vortle_start", bench::median(ours), bench::median(base), 1 / 1.5, "ns/run");
    return 0;
}

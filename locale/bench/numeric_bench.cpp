// Numbers and money formatted and read by the library and by the C library, each under its own
// Latin-1 US locale: ours from the test description (with "+" as the positive sign, as the C
// library's exponents have it), the C library's generated into a scratch directory with localedef.
// Every row first checks that both sides give the same text or values for the inputs it times.
// Without the C library's locale the rows say so and are skipped.
//
//     locale_bench [--smoke]
#include "locale/bench/bench_support.h"
#include "locale/bench/time_bench.h"
#include "locale/locale.h"
#include "locale/zm_numeric.h"
#include "testsupport/files.h"
#include "testsupport/locale_fixture.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <monetary.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// The best time of a few runs, in nanoseconds for each of `count` items.
double best_ns(int runs, size_t count, const std::function<void()> &work)
{
    return bench::best_ns(runs, work) / static_cast<double>(count);
}

[[noreturn]] void fail(const std::string &what)
{
    std::printf("%s\n", what.c_str());
    std::exit(1);
}

const test::LocaleDescription &bench_locale()
{
    static const test::LocaleDescription description = [] {
        test::LocaleDescription copy = test::latin1_locale();
        copy.file_name = "en_us.bench";
        copy.numeric.positive_sign = "+";
        return copy;
    }();
    return description;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const size_t count = smoke ? 200 : 20000;
    const int runs = smoke ? 2 : 15;

    const test::TempDir dir;
    if (!bench::use_c_library_latin1(dir, LC_ALL)) {
        std::printf("no ISO 8859-1 US locale of the C library could be made: rows skipped\n");
        std::printf("ROW skipped ours_ns 0 base_ns 0 ratio 0\n");
        return 0;
    }
    const test::TestLocale ours(bench_locale());

    std::mt19937 random(2026);
    std::vector<int> ints(count);
    std::vector<double> doubles(count), amounts(count);
    std::uniform_real_distribution<double> magnitudes(-8, 8);
    for (size_t i = 0; i < count; i++) {
        ints[i] = static_cast<int>(random()) >> (random() % 31);
        doubles[i] = (random() & 1 ? -1 : 1) * std::pow(10.0, magnitudes(random));
        // Cents and a little more, so that no amount is an exact half.
        amounts[i] = (random() & 1 ? -1 : 1) * ((random() % 100000000) / 100.0 + 0.003);
    }
    char ours_text[256], base_text[256];
    const auto same = [&](const char *what, size_t i) {
        if (std::strcmp(ours_text, base_text) != 0)
            fail(std::string(what) + " differs at " + std::to_string(i) + ": " + ours_text +
                 " against " + base_text);
    };

    // Formatting: each format's inputs are checked once, then timed on both sides.
    const auto format_row = [&](const char *name, const char *format, const auto &values) {
        for (size_t i = 0; i < count; i++) {
            if (zm_mbsfnum(ours, ours_text, 255, format, values[i], values[i]) < 0)
                fail(std::string(name) + ": ours failed");
            std::snprintf(base_text, sizeof base_text, format, values[i], values[i]);
            same(name, i);
        }
        const double mine = best_ns(runs, count, [&] {
            for (size_t i = 0; i < count; i++)
                zm_mbsfnum(ours, ours_text, 255, format, values[i], values[i]);
        });
        const double theirs = best_ns(runs, count, [&] {
            for (size_t i = 0; i < count; i++)
                std::snprintf(base_text, sizeof base_text, format, values[i], values[i]);
        });
        bench::row(name, mine, theirs);
    };
    format_row("num_fmt_int", "%d %'d", ints);
    format_row("num_fmt_fixed", "%'.2f", doubles);
    format_row("num_fmt_exp", "%e", doubles);

    // Scanning the texts of "%d %f" back.
    std::vector<std::string> texts(count);
    for (size_t i = 0; i < count; i++) {
        std::snprintf(base_text, sizeof base_text, "%d %f", ints[i], doubles[i]);
        texts[i] = base_text;
        texts[i].append(4, '\0');
    }
    for (size_t i = 0; i < count; i++) {
        int a = 0, b = 0;
        double x = 0, y = 0;
        if (zm_mbspnum(ours, texts[i].c_str(), "%d %f", &a, &x) != 2 ||
            std::sscanf(texts[i].c_str(), "%d %lf", &b, &y) != 2 || a != b || x != y)
            fail("num_scan differs at " + std::to_string(i) + ": " + texts[i].c_str());
    }
    int a = 0;
    double x = 0;
    const double scan_ours = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            zm_mbspnum(ours, texts[i].c_str(), "%d %f", &a, &x);
    });
    const double scan_base = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            std::sscanf(texts[i].c_str(), "%d %lf", &a, &x);
    });
    bench::row("num_scan", scan_ours, scan_base);

    // strtod of decimal texts, exponents among them.
    std::vector<std::string> numbers(count);
    for (size_t i = 0; i < count; i++) {
        std::snprintf(base_text, sizeof base_text, i % 3 ? "%.*f" : "%.*e",
                      static_cast<int>(random() % 12), doubles[i]);
        numbers[i] = base_text;
        numbers[i].append(4, '\0');
        char *end_ours = nullptr, *end_base = nullptr;
        const char *text = numbers[i].c_str();
        if (zm_mbstod(ours, text, &end_ours, 0) != std::strtod(text, &end_base) ||
            end_ours != end_base)
            fail("strtod differs at " + std::to_string(i) + ": " + text);
    }
    volatile double sink = 0;
    const double strtod_ours = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            sink = zm_mbstod(ours, numbers[i].c_str(), nullptr, 0);
    });
    const double strtod_base = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            sink = std::strtod(numbers[i].c_str(), nullptr);
    });
    (void)sink;
    bench::row("strtod", strtod_ours, strtod_base);

    // Money: %n against strfmon.
    for (size_t i = 0; i < count; i++) {
        if (zm_mbsfmon(ours, ours_text, 255, "%n", amounts[i]) < 0)
            fail("mon_fmt: ours failed");
        strfmon(base_text, sizeof base_text, "%n", amounts[i]);
        same("mon_fmt", i);
    }
    const double money_ours = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            zm_mbsfmon(ours, ours_text, 255, "%n", amounts[i]);
    });
    const double money_base = best_ns(runs, count, [&] {
        for (size_t i = 0; i < count; i++)
            strfmon(base_text, sizeof base_text, "%n", amounts[i]);
    });
    bench::row("mon_fmt", money_ours, money_base);
    time_rows(count, runs);
    return 0;
}

// Sorts generated Latin-1 words through a loaded locale's compare dispatch and builds their keys
// through its key dispatch, beside the C library's strcoll and strxfrm under its own ISO 8859-1
// locale, which is generated into a scratch directory first. Without that locale it says so and
// times ours alone.
//
//     locale_collate_bench [--smoke]
#include "locale/bench/bench_support.h"
#include "locale/locale.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The load gets only the bare file name, so ZM_PATH must already name the directory the file was
// written to; main sets it before the first call. A locale that does not load ends the program
// with status 1, since there would be nothing to time. The caller owns the result and gives it to
// zm_lc_unload.
zm_locale *load(const test::TempDir &dir, const test::LocaleDescription &description,
                const std::string &name)
{
    test::write_file(dir / name, test::lco_text(description));
    zm_locale *locale = nullptr;
    if (zm_lc_load(&locale, name.c_str(), nullptr, nullptr) != 0) {
        std::printf("cannot load %s: error %d\n", name.c_str(), locale->error);
        std::exit(1);
    }
    return locale;
}

// The seed is fixed and its arithmetic wraps at 32 bits, so each run sorts the same words and
// figures can be compared between runs. The length comes from 3 + x % 8, which gives 3 to 10
// characters, and the letters include six accented Latin-1 bytes.
std::vector<std::string> words(size_t count)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE0\xE9\xE8\xF4\xFC\xC9";
    std::vector<std::string> result;
    uint32_t seed = 16;
    for (size_t i = 0; i < count; i++) {
        seed = seed * 1103515245 + 12345;
        std::string word;
        for (int n = 3 + (seed >> 16) % 8; n > 0; n--) {
            seed = seed * 1103515245 + 12345;
            word += letters[(seed >> 16) % letters.size()];
        }
        result.push_back(word);
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::vector<std::string> input = words(smoke ? 1000 : 100000);
    const int runs = smoke ? 1 : 5;

    const test::TempDir dir;
    setenv("ZM_PATH", dir.path().c_str(), 1);
    zm_locale *fast = load(dir, test::latin1_variant(test::CollationFeature::backward), "fast.lco");
    zm_locale *general = load(dir, test::latin1_locale(), "general.lco");
    // strcoll and strxfrm follow the process-wide locale, so this has to come before the base
    // timings. When it fails, each base time is passed to row as 0, and the ratio is printed as 0
    // too.
    const bool base = bench::use_c_library_latin1(dir, LC_COLLATE);
    if (!base)
        std::printf("no ISO 8859-1 locale of the C library could be made: our figures alone\n");

    // Each run sorts a fresh copy, because a second sort of the same vector would meet words
    // already in order. The copy is inside the timed work on both sides alike.
    const auto sort_by = [&](const std::function<bool(const std::string &, const std::string &)> &less) {
        std::vector<std::string> sorted = input;
        std::sort(sorted.begin(), sorted.end(), less);
    };
    const double base_sort = base ? bench::best_ns(runs, [&] {
        sort_by([](const std::string &a, const std::string &b) {
            return std::strcoll(a.c_str(), b.c_str()) < 0;
        });
    })
                                  : 0;
    for (const auto &[name, locale] : {std::pair{"sort_fast_compare", fast},
                                       std::pair{"sort_general_compare", general}}) {
        // The init-capture turns the structured binding into an ordinary variable, which the inner
        // lambda can then capture on its own.
        const double ours = bench::best_ns(runs, [&, locale = locale] {
            sort_by([locale](const std::string &a, const std::string &b) {
                return locale->dispatch.collate(locale, a.c_str(), b.c_str()) < 0;
            });
        });
        bench::row(name, ours, base_sort);
    }

    // One buffer is overwritten for each word. Only the time to build a key counts here, and the
    // keys themselves are not compared.
    char key[256];
    const double base_keys = base ? bench::best_ns(runs, [&] {
        for (const std::string &word : input)
            std::strxfrm(key, word.c_str(), sizeof key);
    })
                                  : 0;
    const double ours_keys = bench::best_ns(runs, [&] {
        for (const std::string &word : input)
            fast->dispatch.collation_key(fast, key, word.c_str(), sizeof key);
    });
    bench::row("collation_keys", ours_keys, base_keys);
    zm_lc_unload(fast);
    zm_lc_unload(general);
    return 0;
}

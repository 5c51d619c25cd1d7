// Converts a Latin-1 text to wide values and back, with the library's single-byte and general
// forms and with the C library's mbstowcs and wcstombs under its own ISO 8859-1 locale, which is
// generated into a scratch directory first. Without that locale it says so and times ours alone.
//
//     locale_convert_bench [--smoke]
#include "locale/bench/bench_support.h"
#include "locale/locale.h"
#include "testsupport/files.h"
#include "testsupport/locale_fixture.h"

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

// Ends the whole program with status 1, so a wrong conversion never gets as far as printing its
// row.
[[noreturn]] void fail(const char *what)
{
    std::printf("%s\n", what);
    std::exit(1);
}

} // namespace


int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const size_t size = smoke ? 4096 : 1 << 20;
    const int runs = smoke ? 3 : 20;

    std::string text(size, '\0');
    uint32_t seed = 12345;
    for (char &c : text) {
        seed = seed * 1103515245 + 12345;
        // The remainder is 0 to 254, so the bytes run from 1 to 255. A zero byte would end the
        // conversions early and leave most of the text untimed.
        c = static_cast<char>(1 + (seed >> 16) % 255);
    }
    // One more than the text, so that every conversion also has room to write the terminator.
    const int capacity = static_cast<int>(size) + 1;

    const test::TestLocale latin1(test::latin1_locale());
    std::vector<zm_wchar> ours(capacity);
    std::vector<wchar_t> theirs(capacity);
    std::string bytes(capacity, '\0');

    const test::TempDir dir;
    const bool base = bench::use_c_library_latin1(dir, LC_CTYPE);
    if (!base)
        std::printf("no ISO 8859-1 locale of the C library could be made: our figures alone\n");

    // mbstowcs returns the number of characters without the terminator, which for a single-byte
    // code set equals the number of bytes. Any other result, the error value included, stops the
    // benchmark.
    const auto c_widen = [&] {
        if (std::mbstowcs(theirs.data(), text.c_str(), capacity) != size)
            fail("mbstowcs failed");
    };
    const double base_widen = base ? bench::best_ns(runs, c_widen) : 0;
    // Index size is included, so the terminators are compared as well. Without the C library's
    // locale the loop ends at once, since theirs was never filled.
    const auto check_wide = [&] {
        for (size_t i = 0; base && i <= size; i++)
            if (ours[i] != static_cast<zm_wchar>(theirs[i]))
                fail("the values differ");
    };

    const double single = bench::best_ns(runs, [&] {
        _zm_is_mbstowcs(latin1, ours.data(), text.c_str(), capacity);
    });
    check_wide();
    bench::row("is_mbstowcs", single, base_widen);

    // Writes into the same buffer as the single-byte form, which is why that form's values are
    // checked before this one runs. What it leaves there is the input of the narrowing below.
    const double general = bench::best_ns(runs, [&] {
        _zm_im_mbstowcs(latin1, ours.data(), text.c_str(), capacity);
    });
    check_wide();
    bench::row("im_mbstowcs", general, base_widen);

    // Reads the wide values that c_widen left in theirs, so the widening has to be timed first.
    const double base_narrow = base ? bench::best_ns(runs, [&] {
        if (std::wcstombs(bytes.data(), theirs.data(), capacity) != size)
            fail("wcstombs failed");
    })
                                    : 0;
    const double narrow = bench::best_ns(runs, [&] {
        zm_full_wcstombs(latin1, bytes.data(), ours.data(), capacity);
    });
    // Compares with the source text and not with the C library's output, so the round trip is
    // checked even without a base. The length takes in the terminator.
    if (std::memcmp(bytes.data(), text.c_str(), capacity) != 0)
        fail("the bytes differ");
    bench::row("full_wcstombs", narrow, base_narrow);
    return 0;
}

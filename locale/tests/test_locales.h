// The test locales as the character and string tests and their fuzz targets take them.
#pragma once

#include "testsupport/locale_fixture.h"

#include <cstdlib>

namespace test
{

// The three, built for one test.
struct Locales {
    TestLocale latin1{latin1_locale()};
    TestLocale euc{euc_locale()};
    TestLocale fixed2{fixed2_locale()};
};

// For a fuzz target: the EUC-like locale, or the two-byte one for an odd selector, built once.
inline zm_locale *fuzz_locale(uint8_t selector)
{
    static const TestLocale euc(euc_locale());
    static const TestLocale fixed2(fixed2_locale());
    return selector & 1 ? fixed2.get() : euc.get();
}

// A fuzz target's check: a failure aborts, for the fuzzer to report.
inline void fuzz_require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace test

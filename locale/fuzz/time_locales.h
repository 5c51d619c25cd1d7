// The time test locales that the time fuzz targets pick from, built once.
#pragma once

#include "testsupport/locale_fixture.h"

#include <iterator>

// All seven locales are built at the first call and never deleted, so the returned pointer stays
// valid and later runs get the same objects. The selector wraps at the table size: 9 picks index
// 2, the Hebrew locale.
inline zm_locale *time_fuzz_locale(uint8_t selector)
{
    using test::TimeLocale;
    static const test::TestLocale *locales[] = {
        new test::TestLocale(test::time_locale(TimeLocale::english)),
        new test::TestLocale(test::time_locale(TimeLocale::eras)),
        new test::TestLocale(test::time_locale(TimeLocale::hebrew)),
        new test::TestLocale(test::time_locale(TimeLocale::islamic)),
        new test::TestLocale(test::time_locale(TimeLocale::arabic)),
        new test::TestLocale(test::time_locale(TimeLocale::one_digit)),
        new test::TestLocale(test::time_locale(TimeLocale::self_nested)),
    };
    return locales[selector % std::size(locales)]->get();
}

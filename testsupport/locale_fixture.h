// Locale objects built in memory from the test locales' descriptions, as the locale file reader
// would leave them: tables read by the library's own table reader, texts with their wide forms,
// category names, the single-byte flag and, if asked for, the single-byte fast arrays.
#pragma once

#include "locale/zm_locale.h"
#include "testsupport/locale_data.h"

namespace test
{

struct LocaleOptions {
    bool fast_tables = true; // only a single-byte code set gets them
    TableForm form = TableForm::tree;
};

// Fails the test when the description cannot be built. Build it before a test installs stream hooks
// of its own: it reads its tables through them.
class TestLocale
{
public:
    explicit TestLocale(const LocaleDescription &description, LocaleOptions options = {});
    TestLocale(const TestLocale &) = delete;
    TestLocale &operator=(const TestLocale &) = delete;
    ~TestLocale();

    zm_locale *get() const { return locale_; }
    operator zm_locale *() const { return locale_; }
    zm_locale *operator->() const { return locale_; }
    const LocaleDescription &description() const { return description_; }

private:
    const LocaleDescription &description_;
    zm_locale *locale_ = nullptr;
};

} // namespace test

// Locale objects read by the library's own reader from the locale object files of the test
// locales' descriptions, and derived as a load derives them; without the single-byte fast arrays
// if asked.
#pragma once

#include "locale/zm_locale.h"
#include "testsupport/locale_data.h"

namespace test
{

struct LocaleOptions {
    bool fast_tables = true; // only a single-byte code set gets them
    TableForm form = TableForm::tree;
};

// Fails the test when the file cannot be read. Build it before a test installs stream hooks of its
// own: it reads the file through them.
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

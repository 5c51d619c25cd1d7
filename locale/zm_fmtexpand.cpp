// The longest text that a time format can produce: the formatter in counting mode over an all-zero
// record.
#include "locale/zm_time.h"

#include "locale/zm_locale.h"

namespace
{

constexpr int LONGEST_TEXT = 1;

} // namespace

int ZM_API zm_mbsfmtexpand(zm_locale *locale, int selector, const char *format)
{
    if (selector != LONGEST_TEXT)
        return -1;
    const zm_time_internal zero = {};
    int columns = 0, bytes = 0;
    return zm_do_mbsftime(locale, nullptr, 0, format, &zero, &columns, &bytes) == -1 ? -1 : bytes;
}

int ZM_API zm_wcsfmtexpand(zm_locale *locale, int selector, const zm_wchar *format)
{
    if (selector != LONGEST_TEXT)
        return -1;
    const zm_time_internal zero = {};
    int columns = 0, bytes = 0;
    zm_do_wcsftime(locale, nullptr, 0, format, &zero, &columns, &bytes);
    return columns;
}

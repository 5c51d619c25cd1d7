// Answers nl_langinfo from the Windows locale settings.
#include "clientrt/registry/langinfo.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{

using locale_text = char[80];

bool read_setting(LCTYPE setting, locale_text &text)
{
    return GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, setting, text, sizeof text) != 0;
}

bool read_date_order(locale_text &result)
{
    locale_text date_separator, pattern;
    if (!read_setting(LOCALE_SDATE, date_separator) || !read_setting(LOCALE_SSHORTDATE, pattern))
        return false;

    char order[sizeof "DMY"] = "";
    char separator = '\0';
    for (const char *c = pattern; *c; c++) {
        if (std::strchr("dDmMyY", *c)) {
            const char letter = std::toupper(*c);
            if (!std::strchr(order, letter))
                order[std::strlen(order)] = letter;
        } else if (separator && separator != *c) {
            return false;
        } else {
            separator = *c;
        }
    }
    if (!separator || !order[2])
        return false;
    std::snprintf(result, sizeof result, "%c%c%c%c%c%c", date_separator[0], order[0], separator,
                  order[1], separator, order[2]);
    return true;
}

} // namespace

char *nl_langinfo(int32_t item)
{
    static locale_text result;
    const bool known =
        (item == LANGINFO_LANGUAGE && read_setting(LOCALE_SABBREVLANGNAME, result)) ||
        (item == LANGINFO_DATE_ORDER && read_date_order(result));
    if (!known)
        result[0] = '\0';
    return result;
}

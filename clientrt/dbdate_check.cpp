// The check of the date format setting DBDATE, the last step of the client locale set-up.
//
// A value is up to three fields (D, M, and Y with 2, 4 or Y for its digits, an era letter E, G
// or N before a Y), then a separator with an optional C or J era form and 1 or 2.
#include "clientrt/client_locale.h"

#include "clientrt/environment.h"
#include "clientrt/error_codes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

constexpr size_t WORK_AREA_SIZE = 18;

struct free_deleter {
    void operator()(void *block) const { std::free(block); }
};

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The fields and the separator, as the date routines take the format, into `format`.
bool parse(const char *value, char *format)
{
    int fields = 0;
    bool era = false;
    const char *at = value;
    while (fields < 3 && *at) {
        const char letter = upper(*at++);
        if (letter == 'D' || letter == 'M') {
            format[fields++] = letter;
        } else if (letter == 'Y') {
            const char digits = upper(*at);
            if (digits == '2' || digits == '4' || digits == 'Y')
                at++;
            else if (!era)
                return false; // else a two-digit year, and the character is read again
            format[fields++] = digits == '4' ? '4' : '2';
        } else if (letter == 'E' || letter == 'G' || letter == 'N') {
            if (upper(*at) != 'Y')
                return false;
            era = true;
        } else {
            return false;
        }
    }
    format[fields] = '\0';
    if (fields < 3 || !*at)
        return true;
    if (!std::strchr(",-./0", *at)) {
        format[fields] = '/'; // and the rest is not looked at
        return true;
    }
    format[fields] = *at++;
    if (!*at)
        return true;
    const char form = upper(*at++);
    return (form == 'C' || form == 'J') && (*at == '1' || *at == '2') && !at[1];
}

} // namespace

int32_t dbdate_check_value(const char *value)
{
    if (!*value)
        return ERR_DATE_FORMAT;
    const std::unique_ptr<char, free_deleter> format(static_cast<char *>(std::malloc(WORK_AREA_SIZE)));
    if (!format)
        return ERR_DATE_NO_MEMORY;
    std::memset(format.get(), 0, WORK_AREA_SIZE);
    return parse(value, format.get()) ? 0 : ERR_DATE_FORMAT;
}

int32_t dbdate_check()
{
    const char *value = env_get("DBDATE");
    return value ? dbdate_check_value(value) : 0;
}

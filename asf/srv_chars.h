// Whole-character steps through names in the client locale's code set. Without a client locale
// every byte is a character, as in a single-byte locale.
#pragma once

#include "clientrt/client_locale.h"
#include "locale/zm_mbnav.h"

#include <cstring>

// Bytes of the character at p: 0 at the terminator, -1 for an invalid character.
inline int asf_char_length(const char *p)
{
    if (!*p)
        return 0;
    zm_locale *locale = client_locale();
    if (!locale)
        return 1;
    const int length = zm_full_mblen(locale, p, static_cast<int>(std::strlen(p)));
    return length > 0 ? length : -1;
}

// The last character of the text that is one of the two bytes (the second may be 0), or null; an
// invalid character sets *invalid and ends the search.
inline const char *asf_last_char_of(const char *text, char a, char b, bool *invalid = nullptr)
{
    const char *found = nullptr;
    for (const char *p = text; *p;) {
        const int length = asf_char_length(p);
        if (length < 0) {
            if (invalid)
                *invalid = true;
            return found;
        }
        if (length == 1 && (*p == a || (b && *p == b)))
            found = p;
        p += length;
    }
    return found;
}

// What the string families share: the rules for their counts, the step from one character to the
// next within a count or up to the terminator, and the set searches.
#pragma once

#include "locale/zm_char_walk.h"
#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"

#include <algorithm>

// 0 when a count is usable: -1 (terminated) or not negative.
inline int32_t zm_check_count(int count)
{
    return count < -1 ? ZM_ERANGE : 0;
}

// Two counts must both be -1 or both be counts; a count below -1 is the worse fault.
inline int32_t zm_check_counts(int first, int second)
{
    if (first < -1 || second < -1)
        return ZM_ERANGE;
    return (first == -1) != (second == -1) ? ZM_ECOUNTS : 0;
}

// A search that found nothing says so with an error word of 0.
template <typename T> T *zm_not_found(zm_locale *locale)
{
    zm_set_error(locale, 0);
    return nullptr;
}

// The bytes of the character at text + at, with its wide value: within `bytes` (a zero byte is a
// character like any other), or, for -1, up to the terminator, where the result is 0. The result is
// also 0 at the end of the count, and -1 with ZM_EILSEQ or ZM_EINVAL (cut by the count).
inline int zm_string_char(zm_locale *locale, const char *text, int bytes, int at, zm_wchar *value)
{
    if (bytes >= 0 && at >= bytes)
        return 0;
    if (zm_is_single_byte(locale)) {
        const auto byte = static_cast<uint8_t>(text[at]);
        *value = byte;
        return bytes < 0 && byte == 0 ? 0 : 1;
    }
    const int left = bytes < 0 ? ZM_MAX_CHAR_BYTES : std::min(bytes - at, ZM_MAX_CHAR_BYTES);
    const zm_char c = zm_walk_char(locale, text + at, left);
    if (!c.ok())
        return zm_fail(locale, c.error);
    *value = c.value;
    return bytes < 0 && c.value == 0 ? 0 : c.length;
}

inline int zm_string_char(zm_locale *locale, const char *text, int bytes, int at)
{
    zm_wchar value;
    return zm_string_char(locale, text, bytes, at, &value);
}

// The bytes of the first n characters (n < 0: all) within the count or before the terminator; -1
// when one is invalid or cut by the count.
int zm_prefix_bytes(zm_locale *locale, const char *text, int bytes, int n);

// How far the string's leading characters stay in the set (spans) or out of it (the others).
enum class zm_set_search { span, complement };

// Walks the string of `bytes` (-1: terminated) while its characters are in the set of `set_bytes`
// (-1: terminated), or out of it. The characters walked, with the character that ended the walk in
// `stop` (null at the end of the string); -1 on an error.
int zm_set_walk(zm_locale *locale, const char *text, int bytes, const char *set, int set_bytes,
                zm_set_search search, const char **stop);

// The first character of the string that is in the set; null with the error word 0 when none is.
const char *zm_set_find(zm_locale *locale, const char *text, int bytes, const char *set,
                        int set_bytes);

// The first n characters of a terminated source (all for n < 0) at the destination, with a
// terminator, or at the terminator of s1; the bytes before the new terminator, or -1.
int zm_copy_characters(zm_locale *locale, char *dst, const char *src, int n);
int zm_append_characters(zm_locale *locale, char *s1, const char *s2, int n);

// The first (or last) character of the string that is byte-equal to the given one; both counts may
// be -1. Null with the error word 0 when there is none.
const char *zm_find_character(zm_locale *locale, const char *text, int bytes, const char *character,
                              int character_bytes, bool last);

// The first character start of the counted string where the sub-string's bytes, which are whole
// characters, follow within the count.
const char *zm_find_sub(zm_locale *locale, const char *text, int bytes, const char *sub,
                        int sub_bytes);

// Conversion between multibyte characters or strings and wide values. The string forms are the
// library's inner loops: one table access a byte in the general forms, none in the _is_ forms.
#include "locale/zm_mbwc.h"

#include "locale/zm_char_walk.h"
#include "locale/zm_mbnav.h"

#include <algorithm>

namespace
{

// Converts between encoded bytes and wide values, one character or one string at a time. Both
// mbtowc calls end in to_wide, which wants a real byte count, so the -1 form measures the string
// first. The string calls check their arguments, then loop until the count, the room or the
// terminator ends them; those without a count pass -1. The general loops go through the character
// table, the single-byte loops move values directly, and the general wcstombs hands over to the
// single-byte one when the code set allows it.
int to_wide(zm_locale *locale, zm_wchar *value, const char *text, int n)
{
    if (n <= 0)
        return zm_fail(locale, ZM_EINVAL);
    const zm_char c = zm_walk_char(locale, text, n);
    if (!c.ok())
        return zm_fail(locale, c.error);
    // A null value pointer is accepted and only measures the character.
    if (value)
        *value = c.value;
    // The terminator gives 0, not its byte length, so a caller that steps through text by this
    // result must test for 0 or it stops advancing.
    return c.value == 0 ? 0 : c.length;
}

// 0 when the arguments are usable, else the error.
int32_t check_string_arguments(const void *output, const void *text, int count)
{
    if (!output || !text)
        return ZM_ENULL;
    return count < -1 ? ZM_ERANGE : 0;
}

} // namespace

int ZM_API _dlv_zm_full_mbtowc(zm_locale *locale, zm_wchar *value, const char *text, int n)
{
    if (!text)
        return 0;
    if (n == -1) {
        const int bytes = zm_mbsbytes(locale, text);
        if (bytes <= 0)
            return -1;
        n = bytes - zm_min_length(locale);
    }
    return to_wide(locale, value, text, n);
}

int ZM_API zm_full_mbtowc(zm_locale *locale, zm_wchar *value, const char *text, int n)
{
    return text ? to_wide(locale, value, text, n) : 0;
}

int ZM_API zm_full_wctomb(zm_locale *locale, char *output, zm_wchar value)
{
    if (!output)
        return zm_fail(locale, ZM_ENULL);
    // No size is passed, so the output must already have room for the value's encoded length.
    const zm_char c = zm_walk_value(locale, value, output);
    return c.ok() ? c.length : zm_fail(locale, ZM_EILSEQ);
}

int ZM_API _dlv_zm_im_mbfstowcfs(zm_locale *locale, zm_wchar *output, const char *text, int bytes,
                                 int capacity)
{
    if (const int32_t error = check_string_arguments(output, text, bytes))
        return zm_fail(locale, error);
    const zm_table *table = zm_characters(locale);
    int stored = 0;
    if (bytes == -1) {
        for (; stored < capacity; stored++) {
            // The bytes left in a terminated string are unknown, so each step offers the walker
            // the longest character's length.
            const zm_char c = zm_walk_char(table, text, ZM_MAX_CHAR_BYTES);
            if (!c.ok())
                return zm_fail(locale, ZM_EILSEQ);
            output[stored] = c.value;
            // The 0 is stored but not counted, and only if it fits: "abc" returns 3 with a
            // capacity of 3 and of 4, but only the second output is terminated.
            if (c.value == 0)
                return stored;
            text += c.length;
        }
        return stored;
    }
    // A character cut off by the end of the bytes is as invalid as any other.
    for (int at = 0; stored < capacity && at < bytes; stored++) {
        // With a byte count, a 0 value is stored and counted like any other and does not end the
        // loop.
        const zm_char c = zm_walk_char(table, text + at, bytes - at);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        output[stored] = c.value;
        at += c.length;
    }
    return stored;
}

int ZM_API _zm_im_mbstowcs(zm_locale *locale, zm_wchar *output, const char *text, int capacity)
{
    return _dlv_zm_im_mbfstowcfs(locale, output, text, -1, capacity);
}

int ZM_API _dlv_zm_is_mbfstowcfs(zm_locale *locale, zm_wchar *output, const char *text, int bytes,
                                 int capacity)
{
    if (const int32_t error = check_string_arguments(output, text, bytes))
        return zm_fail(locale, error);
    const auto *in = reinterpret_cast<const uint8_t *>(text);
    // Clamped before the cast, because a negative capacity would turn into a huge unsigned limit.
    const auto limit = static_cast<size_t>(std::max(capacity, 0));
    if (bytes == -1) {
        for (size_t stored = 0; stored < limit; stored++)
            if ((output[stored] = in[stored]) == 0)
                return static_cast<int>(stored);
        return static_cast<int>(limit);
    }
    const auto count = std::min(static_cast<size_t>(bytes), limit);
    std::copy_n(in, count, output);
    return static_cast<int>(count);
}

int ZM_API _zm_is_mbstowcs(zm_locale *locale, zm_wchar *output, const char *text, int capacity)
{
    return _dlv_zm_is_mbfstowcfs(locale, output, text, -1, capacity);
}

int ZM_API _dlv_zm_full_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int count,
                                 int size)
{
    if (const int32_t error = check_string_arguments(output, text, count))
        return zm_fail(locale, error);
    if (zm_is_single_byte(locale))
        return _dlv_zm_is_wcstombs(locale, output, text, count, size);
    const zm_table *table = zm_characters(locale);
    const int min_length = table->min_bytes;
    int written = 0;
    for (int i = 0; count < 0 || i < count; i++) {
        const zm_wchar value = text[i];
        // The length is known before anything is written, so a character is never started without
        // room for all of it. Two 2-byte characters into 3 bytes give 2 with ZM_ETOOSMALL.
        const int length = zm_encoded_length(value, min_length);
        // A cut output is a result too, but the error word tells it from a whole one.
        if (written + length > size)
            return zm_fail_as(locale, ZM_ETOOSMALL, written);
        if (count < 0 && value == 0) {
            zm_write_terminator(locale, output + written);
            return written;
        }
        if (!zm_walk_value(table, value, output + written).ok())
            return zm_fail(locale, ZM_EILSEQ);
        written += length;
    }
    return written;
}

int ZM_API zm_full_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int size)
{
    return _dlv_zm_full_wcstombs(locale, output, text, -1, size);
}

int ZM_API _dlv_zm_is_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int count,
                               int size)
{
    if (const int32_t error = check_string_arguments(output, text, count))
        return zm_fail(locale, error);
    for (int written = 0;; written++) {
        // The count is tested before the size, so 3 values into exactly 3 bytes succeed. With -1
        // the same text needs a fourth byte for its terminator.
        if (count >= 0 && written == count)
            return written;
        if (written >= size)
            return zm_fail_as(locale, ZM_ETOOSMALL, written);
        const zm_wchar value = text[written];
        if (value > 0xFF)
            return zm_fail(locale, ZM_EILSEQ);
        output[written] = static_cast<char>(value);
        if (count < 0 && value == 0)
            return written;
    }
}

int ZM_API _zm_is_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int size)
{
    return _dlv_zm_is_wcstombs(locale, output, text, -1, size);
}

// Lengths of characters and strings, the terminator, and stepping through multibyte text.
#include "locale/zm_mbnav.h"

#include "locale/zm_char_walk.h"
#include "locale/zm_memory.h"

#include <cstring>

namespace
{

// The length of a character; 0 with the error stored when there is none.
int char_length(zm_locale *locale, const char *text, int count = ZM_MAX_CHAR_BYTES)
{
    // The byte itself is not looked at, so a terminator also has length 1. Callers that must stop
    // at the end of a string have to test for it themselves.
    if (zm_is_single_byte(locale))
        return count > 0 ? 1 : zm_fail_as(locale, ZM_EINVAL, 0);
    const zm_char c = zm_walk_char(locale, text, count);
    return c.ok() ? c.length : zm_fail_as(locale, c.error, 0);
}

// Serves both public length functions, which differ only in whether a zero character gives 0 or
// its own length. Null text gives 0 without an error, and is tested before n, so a bad n goes
// unreported then.
int measure(zm_locale *locale, const char *text, int n, bool zero_is_terminator)
{
    if (!text)
        return 0;
    if (n <= 0)
        return zm_fail(locale, ZM_EINVAL);
    if (zm_is_single_byte(locale))
        return zero_is_terminator && *text == 0 ? 0 : 1;
    const zm_char c = zm_walk_char(locale, text, n);
    if (!c.ok())
        return zm_fail(locale, c.error);
    return zero_is_terminator && c.value == 0 ? 0 : c.length;
}

// The bytes before the terminator; -1 on an invalid character.
int bytes_before_terminator(zm_locale *locale, const char *text)
{
    // With one byte per character the first zero byte is the terminator. In other code sets a zero
    // byte may be part of a character, so the text has to be walked.
    if (zm_is_single_byte(locale))
        return static_cast<int>(std::strlen(text));
    int bytes = 0;
    for (;;) {
        const zm_char c = zm_walk_char(locale, text + bytes);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        // The terminator is not counted: after a two-byte and a one-byte character, bytes has gone
        // 0, 2, 3 and the result is 3.
        if (c.value == 0)
            return bytes;
        bytes += c.length;
    }
}

} // namespace

// Null counts as an empty string.
int ZM_API zm_wcslen(const zm_wchar *text)
{
    int length = 0;
    while (text && text[length])
        length++;
    return length;
}

// Includes the closing zero, so two characters give 3 * sizeof(zm_wchar), and null gives the size
// of one.
int ZM_API zm_wcsbytes(const zm_wchar *text)
{
    return (zm_wcslen(text) + 1) * static_cast<int>(sizeof(zm_wchar));
}

int ZM_API zm_full_mblen(zm_locale *locale, const char *text, int n)
{
    return measure(locale, text, n, true);
}

int ZM_API _dlv_zm_full_mblen(zm_locale *locale, const char *text, int n)
{
    return measure(locale, text, n, false);
}

int ZM_API zm_wclen(zm_locale *locale, zm_wchar value)
{
    // In a single-byte code set the value is not checked: even one that the set lacks gives 1.
    if (zm_is_single_byte(locale))
        return 1;
    const zm_char c = zm_walk_value(locale, value);
    return c.ok() ? c.length : zm_fail(locale, ZM_EILSEQ);
}

// Counts the terminator too: with a one-byte terminator, "abc" gives 4. A result of 0 therefore
// means null or invalid text, not an empty string, and the functions below rely on that.
int ZM_API zm_mbsbytes(zm_locale *locale, const char *text)
{
    if (!text)
        return 0;
    const int bytes = bytes_before_terminator(locale, text);
    return bytes < 0 ? 0 : bytes + zm_min_length(locale);
}

int ZM_API _zm_im_mbslen(zm_locale *locale, const char *text)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    if (zm_is_single_byte(locale))
        return static_cast<int>(std::strlen(text));
    int characters = 0;
    for (;; characters++) {
        const zm_char c = zm_walk_char(locale, text);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        if (c.value == 0)
            return characters;
        text += c.length;
    }
}

int ZM_API _dlv_zm_im_mbfslen(zm_locale *locale, const char *text, int bytes)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    // Here -1 stands for "up to the terminator"; other negative counts are errors.
    if (bytes == -1) {
        bytes = zm_mbsbytes(locale, text) - zm_min_length(locale);
        // zm_mbsbytes gives 0 for invalid text, so with a one-byte terminator the difference is
        // -1, while an empty string gives 1 - 1 = 0. The error number is already stored.
        if (bytes < 0)
            return -1;
    } else if (bytes < -1) {
        return zm_fail(locale, ZM_ERANGE);
    }
    if (zm_is_single_byte(locale))
        return bytes;
    int characters = 0;
    for (int at = 0; at < bytes; characters++) {
        // Passes only the bytes that remain. A zero character does not end this loop; it is
        // counted like any other, because the byte count sets the end.
        const zm_char c = zm_walk_char(locale, text + at, bytes - at);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        at += c.length;
    }
    return characters;
}

int ZM_API zm_mbsterm(zm_locale *locale, char *buffer)
{
    if (!buffer)
        return zm_fail(locale, ZM_ENULL);
    return zm_write_terminator(locale, buffer);
}

// The result is the terminator's size in bytes, so it serves both as a yes and as the amount to
// skip.
int ZM_API zm_ismbsterm(zm_locale *locale, const char *text)
{
    return text && zm_at_terminator(locale, text) ? zm_min_length(locale) : 0;
}

const char *ZM_API zm_full_mbsnext(zm_locale *locale, const char *text)
{
    if (!text)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    const int length = char_length(locale, text);
    // Whatever error char_length stored is replaced by ZM_EILSEQ; the variant with a byte count
    // keeps the original number. Neither stops at the terminator.
    return length > 0 ? text + length : zm_fail_as<const char *>(locale, ZM_EILSEQ, nullptr);
}

const char *ZM_API _dlv_zm_full_mbsnext(zm_locale *locale, const char *text, int n)
{
    if (!text)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    const int length = char_length(locale, text, n);
    return length > 0 ? text + length : nullptr;
}

const char *ZM_API zm_full_mbsprev(zm_locale *locale, const char *start, const char *position)
{
    if (!start || !position)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    // Equal pointers are refused too, since no character lies before the start.
    if (position <= start)
        return zm_fail_as<const char *>(locale, ZM_EORDER, nullptr);
    if (zm_is_single_byte(locale))
        return position - 1;
    const char *last = start;
    // Multibyte text is read forwards only, so the walk begins at start, which must be a character
    // boundary, and the cost grows with the distance. With characters of 1, 2 and 1 bytes and
    // position at start + 3, last becomes 0 and then 1 byte in, and start + 1 is returned.
    for (const char *at = start; at < position;) {
        const int length = char_length(locale, at, static_cast<int>(position - at));
        if (length == 0)
            return nullptr;
        last = at;
        at += length;
    }
    return last;
}

// Tells how far position lies inside its character, and that character's length. With characters
// of 1 and 2 bytes and position at start + 2, the second one begins at 1 and reaches 3, so the
// result is 1 and the length 2.
int ZM_API zm_full_charoffset(zm_locale *locale, const char *start, const char *position,
                              int *length)
{
    int found = 0;
    int result = -1;
    if (!start || !position) {
        zm_set_error(locale, ZM_ENULL);
    } else if (position < start) {
        zm_set_error(locale, ZM_EINVAL);
    } else if (zm_is_single_byte(locale)) {
        found = 1;
        result = 0;
    } else {
        for (const char *at = start;;) {
            // No byte limit is given, so the text must be readable through the whole character
            // that contains position.
            const int taken = char_length(locale, at);
            if (taken == 0) {
                zm_set_error(locale, ZM_EILSEQ);
                break;
            }
            if (at + taken > position) {
                found = taken;
                result = static_cast<int>(position - at);
                break;
            }
            at += taken;
        }
    }
    // Written on failure as well, where it is 0 beside a result of -1.
    if (length)
        *length = found;
    return result;
}

// An n equal to the string's length is accepted and gives the terminator's address: for "abc", 3
// works and 4 fails with ZM_ERANGE. An n of 0 gives text itself.
const char *ZM_API zm_full_getmbsi(zm_locale *locale, const char *text, int n)
{
    if (n < 0)
        return zm_fail_as<const char *>(locale, ZM_ENEGATIVE, nullptr);
    if (!text)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    // Not beyond the terminator, whatever n is: what lies there is no part of the string.
    if (zm_is_single_byte(locale))
        return std::memchr(text, 0, n) ? zm_fail_as<const char *>(locale, ZM_ERANGE, nullptr)
                                       : text + n;
    for (; n > 0; n--) {
        const zm_char c = zm_walk_char(locale, text);
        if (!c.ok())
            return zm_fail_as<const char *>(locale, ZM_EILSEQ, nullptr);
        if (c.value == 0)
            return zm_fail_as<const char *>(locale, ZM_ERANGE, nullptr);
        text += c.length;
    }
    return text;
}

char *ZM_API zm_full_putmbsi(zm_locale *locale, char *text, int n, const char *character)
{
    char *old = const_cast<char *>(zm_full_getmbsi(locale, text, n));
    if (!old)
        return nullptr;
    if (!character)
        return zm_fail_as<char *>(locale, ZM_ENULL, nullptr);
    // zm_full_getmbsi may return the terminator, which cannot be replaced without losing the end
    // of the string.
    if (zm_at_terminator(locale, old))
        return zm_fail_as<char *>(locale, ZM_ERANGE, nullptr);
    const char *rest = zm_full_mbsnext(locale, old);
    const int length = char_length(locale, character);
    if (!rest || length == 0)
        return zm_fail_as<char *>(locale, ZM_EILSEQ, nullptr);
    // Includes the terminator, so moving this many bytes also moves the end of the string. A 0
    // means that the rest is invalid, with the error already stored.
    const int rest_bytes = zm_mbsbytes(locale, rest);
    if (rest_bytes == 0)
        return nullptr;
    // The new tail overlaps the old one when the lengths differ, and character may itself point
    // into text, so the result is put together elsewhere first.
    char *scratch = zm_new<char>(rest_bytes + ZM_MAX_CHAR_BYTES);
    if (!scratch)
        return zm_fail_as<char *>(locale, ZM_ENOMEM, nullptr);
    std::memcpy(scratch, character, length);
    std::memcpy(scratch + length, rest, rest_bytes);
    // Nothing is written to text before this point, so a failure leaves it unchanged. The buffer
    // needs room for growth: putting a two-byte character at index 1 of "abc" writes 2 + 2 bytes
    // there, and the string takes 5 bytes, not 4.
    std::memcpy(old, scratch, length + rest_bytes);
    zm_free(scratch);
    return old;
}

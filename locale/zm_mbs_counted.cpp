// The multibyte string family with explicit byte counts; a count of -1 takes the terminated form.
//
// A zero byte is an ordinary character here, and a character must end within its count. Copies of
// given byte counts are made first and checked after, so a copy that is not whole characters stays
// made and fails; copies of a number of characters take only whole ones.
#include "locale/zm_mbnav.h"
#include "locale/zm_strings.h"
#include "locale/zm_strings_internal.h"

#include <cstring>

namespace
{

// Moves the bytes first, then walks `checked` bytes from check_from, which for an append is the
// start of the whole result. A character whose first byte ends s1 and whose rest begins s2 is thus
// judged as one and passes.
int copy_and_check(zm_locale *locale, char *to, const char *check_from, const char *from, int bytes,
                   int checked)
{
    if (bytes > 0)
        std::memmove(to, from, bytes);
    return zm_prefix_bytes(locale, check_from, checked, -1) < 0 ? -1 : checked;
}

// Returns the error instead of reporting it, because some callers fail with -1 and others with a
// null pointer.
int32_t check_strings(const void *a, const void *b, int a_bytes, int b_bytes)
{
    return !a || !b ? ZM_ENULL : zm_check_counts(a_bytes, b_bytes);
}

} // namespace

// The terminated form counts the new terminator in its result, and the counted form writes none.
// In a code set with a two-byte terminator, joining 4 and 2 bytes gives 8 when terminated and 6
// when counted.
int ZM_API _dlv_zm_mbscat(zm_locale *locale, char *s1, int s1_bytes, const char *s2, int s2_bytes)
{
    if (const int32_t error = check_strings(s1, s2, s1_bytes, s2_bytes))
        return zm_fail(locale, error);
    if (s1_bytes == -1) {
        const int bytes = zm_append_characters(locale, s1, s2, -1);
        return bytes < 0 ? -1 : bytes + zm_min_length(locale);
    }
    return copy_and_check(locale, s1 + s1_bytes, s1, s2, s2_bytes, s1_bytes + s2_bytes);
}

// As with the append, the result includes the terminator only for n = -1. With n = 0 nothing is
// moved and the result is 0.
int ZM_API _dlv_zm_mbscpy(zm_locale *locale, char *dst, const char *src, int n)
{
    if (!dst || !src)
        return zm_fail(locale, ZM_ENULL);
    if (const int32_t error = zm_check_count(n))
        return zm_fail(locale, error);
    if (n == -1) {
        const int bytes = zm_copy_characters(locale, dst, src, -1);
        return bytes < 0 ? -1 : bytes + zm_min_length(locale);
    }
    return copy_and_check(locale, dst, dst, src, n, n);
}

int ZM_API _dlv_zm_mbsncpy(zm_locale *locale, char *dst, const char *src, int src_bytes, int n)
{
    if (!dst || !src)
        return zm_fail(locale, ZM_ENULL);
    if (const int32_t error = n < 0 ? ZM_ENEGATIVE : zm_check_count(src_bytes))
        return zm_fail(locale, error);
    // Here the terminator is written but not counted, unlike in _dlv_zm_mbscpy.
    if (src_bytes == -1)
        return zm_copy_characters(locale, dst, src, n);
    // Measuring comes before the move, so an invalid character among the first n leaves the
    // destination untouched. For characters of 2, 2 and 1 bytes and n = 2, 4 bytes are copied,
    // without a terminator.
    const int bytes = zm_prefix_bytes(locale, src, src_bytes, n);
    if (bytes > 0)
        std::memmove(dst, src, bytes);
    return bytes;
}

int ZM_API _dlv_zm_mbsncat(zm_locale *locale, char *s1, int s1_bytes, const char *s2, int s2_bytes,
                           int n)
{
    if (const int32_t error = check_strings(s1, s2, s1_bytes, s2_bytes))
        return zm_fail(locale, error);
    if (n < 0)
        return zm_fail(locale, ZM_ENEGATIVE);
    if (s1_bytes == -1)
        return zm_append_characters(locale, s1, s2, n);
    // The part to append is cut to whole characters before anything moves. The bytes of s1 are
    // checked only afterwards, together with the result, so an invalid s1 fails with the new bytes
    // already in place.
    const int appended = zm_prefix_bytes(locale, s2, s2_bytes, n);
    if (appended < 0)
        return -1;
    return copy_and_check(locale, s1 + s1_bytes, s1, s2, appended, s1_bytes + appended);
}

const char *ZM_API _dlv_zm_mbschr(zm_locale *locale, const char *text, int bytes,
                                  const char *character, int character_bytes)
{
    return zm_find_character(locale, text, bytes, character, character_bytes, false);
}

const char *ZM_API _dlv_zm_mbsrchr(zm_locale *locale, const char *text, int bytes,
                                   const char *character, int character_bytes)
{
    return zm_find_character(locale, text, bytes, character, character_bytes, true);
}

// With a byte count for the text, a set of 0 bytes fails with -1, whereas an empty terminated set
// lets the walk run to the end.
int ZM_API _dlv_zm_mbscspn(zm_locale *locale, const char *text, int bytes, const char *set,
                           int set_bytes)
{
    const char *stop;
    return zm_set_walk(locale, text, bytes, set, set_bytes, zm_set_search::complement, &stop);
}

int ZM_API _dlv_zm_mbsspn(zm_locale *locale, const char *text, int bytes, const char *set,
                          int set_bytes)
{
    const char *stop;
    return zm_set_walk(locale, text, bytes, set, set_bytes, zm_set_search::span, &stop);
}

// Null means either that no character of the set occurs or that the call failed; the locale's
// error tells which.
const char *ZM_API _dlv_zm_mbspbrk(zm_locale *locale, const char *text, int bytes, const char *set,
                                   int set_bytes)
{
    return zm_set_find(locale, text, bytes, set, set_bytes);
}

const char *ZM_API _dlv_zm_mbsmbs(zm_locale *locale, const char *text, int bytes, const char *sub,
                                  int sub_bytes)
{
    if (const int32_t error = check_strings(text, sub, bytes, sub_bytes))
        return zm_fail_as<const char *>(locale, error, nullptr);
    // The terminated form reads both strings up to their terminators, so sub_bytes is not used
    // beyond the check above.
    if (bytes == -1)
        return zm_full_mbsmbs(locale, text, sub);
    // Only the sub is checked whole. The text is checked as the search steps through it, so an
    // invalid character behind the match goes unnoticed, unlike in the terminated form.
    if (zm_prefix_bytes(locale, sub, sub_bytes, -1) < 0)
        return nullptr;
    return zm_find_sub(locale, text, bytes, sub, sub_bytes);
}

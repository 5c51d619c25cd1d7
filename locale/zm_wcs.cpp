// The wide string family: copies, character and set searches, sub-strings.
//
// The counted forms treat 0 as a value like any other and read nothing at or beyond their counts;
// the terminated forms stop at the 0. The copy forms take an optional locale, as the plain C-style
// functions over them have none.
#include "locale/zm_collate.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_strings.h"
#include "locale/zm_strings_internal.h"

#include <algorithm>
#include <cstring>

namespace
{

int length_of(const zm_wchar *text, int length)
{
    return length == -1 ? zm_wcslen(text) : length;
}

void copy_values(zm_wchar *to, const zm_wchar *from, int count)
{
    if (count > 0)
        std::memmove(to, from, static_cast<size_t>(count) * sizeof(zm_wchar));
}

// The values before the first 0 among at most n.
int terminated_prefix(const zm_wchar *text, int n)
{
    int length = 0;
    while (length < n && text[length] != 0)
        length++;
    return length;
}

template <typename Text>
int32_t check_pair(const Text *a, int a_length, const void *b, int b_length)
{
    if (!a || !b)
        return ZM_ENULL;
    return zm_check_counts(a_length, b_length);
}

// The leading values that are in the set (span) or out of it; -1 on an error.
int wide_span(zm_locale *locale, const zm_wchar *text, int length, const zm_wchar *set,
              int set_length, zm_set_search search)
{
    if (const int32_t error = check_pair(text, length, set, set_length))
        return zm_fail(locale, error);
    const int count = length_of(text, length);
    const zm_wchar *set_end = set + length_of(set, set_length);
    int at = 0;
    for (; at < count; at++) {
        const bool member = std::find(set, set_end, text[at]) != set_end;
        if (member != (search == zm_set_search::span))
            break;
    }
    return at;
}

} // namespace

int ZM_API _dlv_zm_wcscat(zm_locale *locale, zm_wchar *s1, int s1_length, const zm_wchar *s2,
                          int s2_length)
{
    if (const int32_t error = check_pair(s1, s1_length, s2, s2_length))
        return zm_fail(locale, error);
    const int a = length_of(s1, s1_length);
    const int b = length_of(s2, s2_length);
    copy_values(s1 + a, s2, b);
    if (s2_length == -1 && b > 0)
        s1[a + b] = 0;
    return a + b;
}

int ZM_API _dlv_zm_wcscpy(zm_locale *locale, zm_wchar *dst, const zm_wchar *src, int n)
{
    if (!dst || !src)
        return zm_fail(locale, ZM_ENULL);
    if (const int32_t error = zm_check_count(n))
        return zm_fail(locale, error);
    const int length = length_of(src, n);
    copy_values(dst, src, n == -1 ? length + 1 : length);
    return length;
}

int ZM_API _dlv_zm_wcsncpy(zm_locale *locale, zm_wchar *dst, const zm_wchar *src, int src_length,
                           int n)
{
    if (!dst || !src)
        return zm_fail(locale, ZM_ENULL);
    if (const int32_t error = zm_check_count(src_length))
        return zm_fail(locale, error);
    if (src_length != -1) {
        const int copied = std::clamp(n, 0, src_length);
        copy_values(dst, src, copied);
        return copied;
    }
    const int copied = terminated_prefix(src, n);
    copy_values(dst, src, copied);
    std::fill(dst + copied, dst + std::max(n, copied), 0);
    return copied;
}

int ZM_API _dlv_zm_wcsncat(zm_locale *locale, zm_wchar *s1, int s1_length, const zm_wchar *s2,
                           int s2_length, int n)
{
    if (const int32_t error = check_pair(s1, s1_length, s2, s2_length))
        return zm_fail(locale, error);
    const int a = length_of(s1, s1_length);
    const int appended = s2_length == -1 ? terminated_prefix(s2, n) : std::clamp(n, 0, s2_length);
    copy_values(s1 + a, s2, appended);
    if (s2_length == -1 && appended > 0)
        s1[a + appended] = 0;
    return a + appended;
}

zm_wchar *ZM_API zm_wcscat(zm_wchar *s1, const zm_wchar *s2)
{
    return _dlv_zm_wcscat(nullptr, s1, -1, s2, -1) < 0 ? nullptr : s1;
}

zm_wchar *ZM_API zm_wcscpy(zm_wchar *dst, const zm_wchar *src)
{
    return _dlv_zm_wcscpy(nullptr, dst, src, -1) < 0 ? nullptr : dst;
}

zm_wchar *ZM_API zm_wcsncpy(zm_wchar *dst, const zm_wchar *src, int n)
{
    return _dlv_zm_wcsncpy(nullptr, dst, src, -1, n) < 0 ? nullptr : dst;
}

zm_wchar *ZM_API zm_wcsncat(zm_wchar *s1, const zm_wchar *s2, int n)
{
    return _dlv_zm_wcsncat(nullptr, s1, -1, s2, -1, n) < 0 ? nullptr : s1;
}

const zm_wchar *ZM_API _dlv_zm_wcschr(zm_locale *locale, const zm_wchar *text, int length,
                                      zm_wchar value)
{
    if (!text)
        return zm_fail_as<const zm_wchar *>(locale, ZM_ENULL, nullptr);
    if (const int32_t error = zm_check_count(length))
        return zm_fail_as<const zm_wchar *>(locale, error, nullptr);
    // The terminated form takes in its 0, so that the value 0 finds it.
    const zm_wchar *end = text + (length == -1 ? zm_wcslen(text) + 1 : length);
    const zm_wchar *found = std::find(text, end, value);
    return found != end ? found : zm_not_found<const zm_wchar>(locale);
}

const zm_wchar *ZM_API zm_wcschr(zm_locale *locale, const zm_wchar *text, zm_wchar value)
{
    return _dlv_zm_wcschr(locale, text, -1, value);
}

const zm_wchar *ZM_API _dlv_zm_wcsrchr(zm_locale *locale, const zm_wchar *text, int length,
                                       zm_wchar value)
{
    if (!text)
        return zm_fail_as<const zm_wchar *>(locale, ZM_ENULL, nullptr);
    if (const int32_t error = zm_check_count(length))
        return zm_fail_as<const zm_wchar *>(locale, error, nullptr);
    for (int at = length == -1 ? zm_wcslen(text) : length - 1; at >= 0; at--)
        if (text[at] == value)
            return text + at;
    return zm_not_found<const zm_wchar>(locale);
}

const zm_wchar *ZM_API zm_wcsrchr(zm_locale *locale, const zm_wchar *text, zm_wchar value)
{
    return _dlv_zm_wcsrchr(locale, text, -1, value);
}

int ZM_API _dlv_zm_wcsspn(zm_locale *locale, const zm_wchar *text, int length, const zm_wchar *set,
                          int set_length)
{
    return wide_span(locale, text, length, set, set_length, zm_set_search::span);
}

int ZM_API zm_wcsspn(zm_locale *locale, const zm_wchar *text, const zm_wchar *set)
{
    return _dlv_zm_wcsspn(locale, text, -1, set, -1);
}

int ZM_API _dlv_zm_wcscspn(zm_locale *locale, const zm_wchar *text, int length, const zm_wchar *set,
                           int set_length)
{
    return wide_span(locale, text, length, set, set_length, zm_set_search::complement);
}

int ZM_API zm_wcscspn(zm_locale *locale, const zm_wchar *text, const zm_wchar *set)
{
    return _dlv_zm_wcscspn(locale, text, -1, set, -1);
}

const zm_wchar *ZM_API _dlv_zm_wcspbrk(zm_locale *locale, const zm_wchar *text, int length,
                                       const zm_wchar *set, int set_length)
{
    const int before = wide_span(locale, text, length, set, set_length, zm_set_search::complement);
    if (before < 0)
        return nullptr;
    return before < length_of(text, length) ? text + before : zm_not_found<const zm_wchar>(locale);
}

const zm_wchar *ZM_API zm_wcspbrk(zm_locale *locale, const zm_wchar *text, const zm_wchar *set)
{
    return _dlv_zm_wcspbrk(locale, text, -1, set, -1);
}

const zm_wchar *ZM_API _dlv_zm_wcswcs(zm_locale *locale, const zm_wchar *text, int length,
                                      const zm_wchar *sub, int sub_length)
{
    if (const int32_t error = check_pair(text, length, sub, sub_length))
        return zm_fail_as<const zm_wchar *>(locale, error, nullptr);
    const int count = length_of(text, length);
    const int sub_count = length_of(sub, sub_length);
    // Only where the whole sub-string fits, and over all of its values: a counted one may hold 0s,
    // at which zm_wcsncmp would stop as if they matched.
    for (int at = 0; at + sub_count <= count; at++) {
        const bool match = length == -1 ? zm_wcsncmp(text + at, sub, sub_count) == 0
                                        : std::equal(sub, sub + sub_count, text + at);
        if (match)
            return text + at;
    }
    return zm_not_found<const zm_wchar>(locale);
}

const zm_wchar *ZM_API zm_wcswcs(zm_locale *locale, const zm_wchar *text, const zm_wchar *sub)
{
    return _dlv_zm_wcswcs(locale, text, -1, sub, -1);
}

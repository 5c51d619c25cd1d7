// The terminated multibyte string family, and the set conversion and set walk that the counted
// family shares.
//
// A string is measured whole before anything is written, so an invalid character leaves the
// destination as it was. Sets become wide values in an array from zm_malloc that lives only for the
// call.
#include "locale/zm_mbnav.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"
#include "locale/zm_strings.h"
#include "locale/zm_strings_internal.h"

#include <cstring>

// Adds up the lengths of the first n characters, or of all of them when n is negative, and returns
// the sum in bytes. A length of 0 from zm_string_char is the end of the text, so an n beyond the
// end is no error and gives the whole text. With characters of 1, 2 and 1 bytes and n = 2, the
// offset goes 0, 1, 3 and the result is 3. An invalid character among those walked gives -1.
int zm_prefix_bytes(zm_locale *locale, const char *text, int bytes, int n)
{
    int at = 0;
    for (int taken = 0; n < 0 || taken < n; taken++) {
        const int length = zm_string_char(locale, text, bytes, at);
        if (length <= 0)
            return length < 0 ? -1 : at;
        at += length;
    }
    return at;
}

// The destination needs room for the copied bytes and the terminator after them, but the returned
// count leaves the terminator out. With n = 0 only the terminator is written.
int zm_copy_characters(zm_locale *locale, char *dst, const char *src, int n)
{
    if (!dst || !src)
        return zm_fail(locale, ZM_ENULL);
    const int bytes = zm_prefix_bytes(locale, src, -1, n);
    if (bytes < 0)
        return -1;
    // The length is already known and the move allows overlap, so source and destination may share
    // memory.
    std::memmove(dst, src, bytes);
    zm_write_terminator(locale, dst + bytes);
    return bytes;
}

// Finds the end of s1 by walking its characters, then lets the copy overwrite the old terminator
// and write a new one. If s2 turns out to be invalid, the copy has written nothing and s1 keeps
// its terminator. The result is the byte length of the joined string without its terminator.
int zm_append_characters(zm_locale *locale, char *s1, const char *s2, int n)
{
    if (!s1 || !s2)
        return zm_fail(locale, ZM_ENULL);
    const int before = zm_prefix_bytes(locale, s1, -1, -1);
    if (before < 0)
        return -1;
    const int appended = zm_copy_characters(locale, s1 + before, s2, n);
    return appended < 0 ? -1 : before + appended;
}

namespace
{

// Wide values of a set, freed with the object.
class wide_set
{
public:
    wide_set() = default;
    // The destructor frees the array, so a copy of the object would free it a second time.
    wide_set(const wide_set &) = delete;
    wide_set &operator=(const wide_set &) = delete;
    ~wide_set() { zm_free(values_); }

    // A terminated set, character by character into an array that doubles as it fills.
    bool widen(zm_locale *locale, const char *set);
    // A counted set through the locale's widening dispatch; a set without a character fails.
    bool widen_counted(zm_locale *locale, const char *set, int bytes);

    bool contains(zm_wchar value) const
    {
        return std::find(values_, values_ + count_, value) != values_ + count_;
    }

private:
    zm_wchar *values_ = nullptr;
    int count_ = 0;
};

bool wide_set::widen(zm_locale *locale, const char *set)
{
    int capacity = 1;
    values_ = zm_new<zm_wchar>(capacity);
    for (int at = 0;;) {
        // This one test covers both the first allocation and a failed growth below, which leaves
        // values_ null after freeing the old array.
        if (!values_)
            return zm_fail_as(locale, ZM_ENOMEM, false);
        zm_wchar value;
        const int length = zm_string_char(locale, set, -1, at, &value);
        // The end of the set is success even with no values stored, so an empty terminated set is
        // valid and contains nothing.
        if (length <= 0)
            return length == 0;
        values_[count_++] = value;
        at += length;
        // Growing right after the store keeps a free slot for the next value. A set of three
        // characters takes the capacity from 1 to 2 to 4.
        if (count_ == capacity) {
            capacity *= 2;
            zm_wchar *larger = zm_new<zm_wchar>(capacity);
            if (larger)
                std::memcpy(larger, values_, count_ * sizeof(zm_wchar));
            zm_free(values_);
            values_ = larger;
        }
    }
}

bool wide_set::widen_counted(zm_locale *locale, const char *set, int bytes)
{
    // Bytes without a character make no set to search by.
    if (bytes == 0)
        return zm_fail_as(locale, ZM_ERANGE, false);
    // A character takes at least one byte, so as many values as bytes is enough.
    values_ = zm_new<zm_wchar>(bytes);
    if (!values_)
        return zm_fail_as(locale, ZM_ENOMEM, false);
    const auto widen = locale->dispatch.widen_counted ? locale->dispatch.widen_counted
                       : zm_is_single_byte(locale)    ? _dlv_zm_is_mbfstowcfs
                                                      : _dlv_zm_im_mbfstowcfs;
    count_ = widen(locale, values_, set, bytes, bytes);
    // A failed conversion leaves a negative count here, so the caller must not search a set that
    // was not widened.
    return count_ > 0;
}

} // namespace

// Counts the characters before the first one that ends the search: one outside the set for span,
// one inside it for complement. For text "aab" and set "a", span stops at "b" with 2, and
// complement stops at once with 0. *stop stays null when the text runs out or the call fails,
// which lets callers tell a hit from the end.
int zm_set_walk(zm_locale *locale, const char *text, int bytes, const char *set, int set_bytes,
                zm_set_search search, const char **stop)
{
    *stop = nullptr;
    if (!text || !set)
        return zm_fail(locale, ZM_ENULL);
    if (const int32_t error = zm_check_counts(bytes, set_bytes))
        return zm_fail(locale, error);
    wide_set values;
    // The count of the text chooses the form of both strings: when it is -1, the set is read up to
    // its terminator and not by set_bytes. The set is widened before the text is read, so an
    // invalid set fails even for an empty text.
    if (!(bytes == -1 ? values.widen(locale, set) : values.widen_counted(locale, set, set_bytes)))
        return -1;
    int characters = 0;
    for (int at = 0;; characters++) {
        zm_wchar value;
        const int length = zm_string_char(locale, text, bytes, at, &value);
        if (length < 0)
            return -1;
        if (length == 0)
            return characters;
        if (values.contains(value) != (search == zm_set_search::span)) {
            *stop = text + at;
            return characters;
        }
        at += length;
    }
}

// A walk that succeeds without a stop has reached the end, which is reported as not found. A count
// of 0 is no failure, since the first character may be the hit.
const char *zm_set_find(zm_locale *locale, const char *text, int bytes, const char *set,
                        int set_bytes)
{
    const char *stop;
    if (zm_set_walk(locale, text, bytes, set, set_bytes, zm_set_search::complement, &stop) < 0)
        return nullptr;
    return stop ? stop : zm_not_found<const char>(locale);
}

const char *zm_find_character(zm_locale *locale, const char *text, int bytes, const char *character,
                              int character_bytes, bool last)
{
    if (!text || !character)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    if (const int32_t error = zm_check_count(std::min(bytes, character_bytes)))
        return zm_fail_as<const char *>(locale, error, nullptr);
    if (character_bytes == 0)
        return zm_fail_as<const char *>(locale, ZM_EINVAL, nullptr);
    // A terminator to find (0 bytes) matches no character of the string.
    const int wanted = zm_string_char(locale, character, character_bytes, 0);
    if (wanted < 0)
        return nullptr;
    const char *found = nullptr;
    for (int at = 0;;) {
        const int length = zm_string_char(locale, text, bytes, at);
        if (length < 0)
            return nullptr;
        if (length == 0)
            break;
        // Comparing only at character starts and with equal lengths keeps a single-byte character
        // from matching the second byte of a longer one.
        if (length == wanted && std::memcmp(text + at, character, length) == 0) {
            found = text + at;
            // A search for the last match goes on to the end, so an invalid character after a
            // match makes it fail, while a search for the first match never gets that far.
            if (!last)
                break;
        }
        at += length;
    }
    return found ? found : zm_not_found<const char>(locale);
}

// Needs real byte counts, not -1. Matches are tried only at character starts, up to the last place
// where the whole sub fits: with 5 bytes and a sub of 3, no start beyond offset 2. An empty sub
// matches at the start of a text that has bytes, but is not found in an empty one.
const char *zm_find_sub(zm_locale *locale, const char *text, int bytes, const char *sub,
                        int sub_bytes)
{
    for (int at = 0; at < bytes && at + sub_bytes <= bytes;) {
        if (std::memcmp(text + at, sub, sub_bytes) == 0)
            return text + at;
        const int length = zm_string_char(locale, text, bytes, at);
        if (length < 0)
            return nullptr;
        at += length;
    }
    return zm_not_found<const char>(locale);
}

char *ZM_API zm_full_mbscat(zm_locale *locale, char *s1, const char *s2)
{
    return zm_append_characters(locale, s1, s2, -1) < 0 ? nullptr : s1;
}

char *ZM_API zm_full_mbscpy(zm_locale *locale, char *dst, const char *src)
{
    return zm_copy_characters(locale, dst, src, -1) < 0 ? nullptr : dst;
}

char *ZM_API zm_mbsncpy(zm_locale *locale, char *dst, const char *src, int n)
{
    // The shared copy takes a negative n as the whole string, so it has to be refused here.
    if (n < 0)
        return zm_fail_as<char *>(locale, ZM_ENEGATIVE, nullptr);
    return zm_copy_characters(locale, dst, src, n) < 0 ? nullptr : dst;
}

char *ZM_API zm_mbsncat(zm_locale *locale, char *s1, const char *s2, int n)
{
    if (n < 0)
        return zm_fail_as<char *>(locale, ZM_ENEGATIVE, nullptr);
    return zm_append_characters(locale, s1, s2, n) < 0 ? nullptr : s1;
}

// Searching for the terminator reports not found, unlike strchr, which returns its position.
const char *ZM_API zm_full_mbschr(zm_locale *locale, const char *text, const char *character)
{
    return zm_find_character(locale, text, -1, character, -1, false);
}

const char *ZM_API zm_full_mbsrchr(zm_locale *locale, const char *text, const char *character)
{
    return zm_find_character(locale, text, -1, character, -1, true);
}

// The result is in characters, not bytes, and is the full length when no character of the set
// occurs.
int ZM_API zm_full_mbscspn(zm_locale *locale, const char *text, const char *set)
{
    const char *stop;
    return zm_set_walk(locale, text, -1, set, -1, zm_set_search::complement, &stop);
}

int ZM_API zm_full_mbsspn(zm_locale *locale, const char *text, const char *set)
{
    const char *stop;
    return zm_set_walk(locale, text, -1, set, -1, zm_set_search::span, &stop);
}

const char *ZM_API zm_full_mbspbrk(zm_locale *locale, const char *text, const char *set)
{
    return zm_set_find(locale, text, -1, set, -1);
}

const char *ZM_API zm_full_mbsmbs(zm_locale *locale, const char *text, const char *sub)
{
    if (!text || !sub)
        return zm_fail_as<const char *>(locale, ZM_ENULL, nullptr);
    // Both strings are measured to their ends because the search needs counts. An invalid
    // character anywhere in the text therefore fails the call, even one behind a match.
    const int sub_bytes = zm_prefix_bytes(locale, sub, -1, -1);
    const int bytes = zm_prefix_bytes(locale, text, -1, -1);
    if (sub_bytes < 0 || bytes < 0)
        return nullptr;
    return zm_find_sub(locale, text, bytes, sub, sub_bytes);
}

// The walk over a locale's character table that every character function is built on: one array
// access per byte, no search, no allocation.
//
// A walk never reads a byte at or after `count`, and no table is deeper than ZM_MAX_CHAR_BYTES, so a
// walk of a terminated text with that count stops inside the text.
#pragma once

#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"
#include "locale/zm_table.h"

#include <algorithm>
#include <cstring>

// Stores the error and gives the failure result of the caller.
template <typename T> T zm_fail_as(void *error_object, int32_t error, T result)
{
    zm_set_error(error_object, error);
    return result;
}

// One character, or why there is none.
struct zm_char {
    int length;    // bytes taken; on failure the bytes examined
    int32_t error; // 0, ZM_EILSEQ (no character) or ZM_EINVAL (the count ends inside one)
    zm_wchar value;
    const zm_table_node *node; // where the last byte completed the character
    uint8_t last;

    bool ok() const { return error == 0; }
};

inline zm_char zm_walk_char(const zm_table *table, const char *text, int count)
{
    const zm_table_node *node = &table->root;
    zm_wchar value = 0;
    for (int taken = 0; taken < count;) {
        const uint8_t byte = text[taken++];
        value = value << 8 | byte;
        const uint8_t kind = node->kind(byte);
        if (kind == ZM_KIND_PREFIX) {
            node = &node->child(byte);
            continue;
        }
        if (kind == ZM_KIND_CHARACTER)
            return {taken, 0, value, node, byte};
        return {taken, ZM_EILSEQ, 0, nullptr, 0};
    }
    return {std::max(count, 0), ZM_EINVAL, 0, nullptr, 0};
}

inline const zm_table *zm_characters(const zm_locale *locale)
{
    return locale->ctype.characters;
}

inline zm_char zm_walk_char(const zm_locale *locale, const char *text, int count = ZM_MAX_CHAR_BYTES)
{
    return zm_walk_char(zm_characters(locale), text, count);
}

inline int zm_min_length(const zm_locale *locale)
{
    return zm_characters(locale)->min_bytes;
}

inline int zm_max_length(const zm_locale *locale)
{
    return zm_characters(locale)->max_bytes;
}

inline bool zm_is_single_byte(const zm_locale *locale)
{
    return locale->single_byte != 0;
}

// A 16-bit element of a table, at whatever alignment.
inline uint16_t zm_u16_element(const void *element)
{
    uint16_t value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

inline uint16_t zm_class_of(const zm_locale *locale, const zm_char &c)
{
    return zm_u16_element(zm_characters(locale)->element(*c.node, c.last));
}

// Bytes that a wide value takes: the minimum length, or more for a larger value.
inline int zm_encoded_length(zm_wchar value, int min_length)
{
    const int significant = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFF ? 3 : 4;
    return std::max(significant, min_length);
}

// Walks the bytes of a wide value, most significant first, writing them to `output` unless it is
// null. Bytes that were checked before a failure stay written; `length` is 0 on failure.
inline zm_char zm_walk_value(const zm_table *table, zm_wchar value, char *output = nullptr)
{
    const int length = zm_encoded_length(value, table->min_bytes);
    const zm_table_node *node = &table->root;
    for (int rest = length - 1;; rest--) {
        const auto byte = static_cast<uint8_t>(value >> (8 * rest));
        if (node->kind(byte) != (rest > 0 ? ZM_KIND_PREFIX : ZM_KIND_CHARACTER))
            return {0, ZM_EILSEQ, 0, nullptr, 0};
        if (output)
            *output++ = static_cast<char>(byte);
        if (rest == 0)
            return {length, 0, value, node, byte};
        node = &node->child(byte);
    }
}

inline zm_char zm_walk_value(const zm_locale *locale, zm_wchar value, char *output = nullptr)
{
    return zm_walk_value(zm_characters(locale), value, output);
}

// Whether the text begins with the terminator: minimum-length zero bytes.
inline bool zm_at_terminator(const zm_locale *locale, const char *text)
{
    const int min_length = zm_min_length(locale);
    for (int i = 0; i < min_length; i++)
        if (text[i] != 0)
            return false;
    return true;
}

inline int zm_write_terminator(const zm_locale *locale, char *output)
{
    const int min_length = zm_min_length(locale);
    std::fill_n(output, min_length, '\0');
    return min_length;
}

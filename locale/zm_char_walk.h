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

// The class word of a byte in a single-byte code set: from the 256-entry array when the locale has
// it, else from the table.
inline uint16_t zm_byte_class(zm_locale *locale, uint8_t byte)
{
    if (locale->fast.classes)
        return locale->fast.classes[byte];
    const zm_char c = zm_walk_value(locale, byte);
    return c.ok() ? zm_class_of(locale, c) : zm_fail_as<uint16_t>(locale, ZM_EILSEQ, 0);
}

// The class word of a wide value; 0 with ZM_EILSEQ when it is no character.
inline uint16_t zm_wide_class(zm_locale *locale, zm_wchar value)
{
    if (zm_is_single_byte(locale) && locale->fast.classes)
        return value <= 0xFF ? locale->fast.classes[value]
                             : zm_fail_as<uint16_t>(locale, ZM_EILSEQ, 0);
    const zm_char c = zm_walk_value(locale, value);
    return c.ok() ? zm_class_of(locale, c) : zm_fail_as<uint16_t>(locale, ZM_EILSEQ, 0);
}

// The character at the text with its class word, within `count` bytes; in a single-byte code set
// one byte without a walk.
struct zm_classed_char {
    zm_char c;
    uint16_t classes;
};

inline zm_classed_char zm_classify_char(zm_locale *locale, const char *text,
                                        int count = ZM_MAX_CHAR_BYTES)
{
    if (zm_is_single_byte(locale)) {
        if (count <= 0)
            return {{0, ZM_EINVAL, 0, nullptr, 0}, 0};
        const auto byte = static_cast<uint8_t>(*text);
        return {{1, 0, byte, nullptr, byte}, zm_byte_class(locale, byte)};
    }
    const zm_char c = zm_walk_char(locale, text, count);
    return {c, c.ok() ? zm_class_of(locale, c) : uint16_t{0}};
}

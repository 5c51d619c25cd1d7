// A table maps the characters of a code set to elements of one size: class masks, case pairs,
// collation rows or conversion entries.
//
// It is a tree with one level for each byte of a character, so its shape also says which byte
// sequences are characters, and a look-up costs one array access a byte. Nodes only point to their
// pages. The table owns them, which is what lets the paged form share a page among many nodes.
#pragma once

#include "locale/zm_hooks.h"

inline constexpr int ZM_MAX_CHAR_BYTES = 4;
inline constexpr int ZM_PAGE_ENTRIES = 256;

// What a byte is at one node. A file may hold other values, which are all invalid.
enum : uint8_t {
    ZM_KIND_INVALID = 0,
    ZM_KIND_PREFIX = 1,    // the character goes on in a child node
    ZM_KIND_CHARACTER = 4, // the character is complete
};

enum : int32_t {
    ZM_TABLE_CREATED = 1,
    ZM_TABLE_PAGED = 2, // the file lists its pages first, and nodes refer to them by index
};

struct zm_kind_page {
    uint8_t kinds[ZM_PAGE_ENTRIES];
    uint8_t child_index[ZM_PAGE_ENTRIES]; // for a prefix byte, its place among the node's children
    int child_count;
};

inline constexpr zm_kind_page ZM_EMPTY_KIND_PAGE{};

struct zm_table_node {
    const zm_kind_page *kind_page = &ZM_EMPTY_KIND_PAGE;
    const uint8_t *leaf_page = nullptr; // 256 elements; null when all are the default
    zm_table_node *children = nullptr;  // one for each prefix byte, in byte order

    uint8_t kind(uint8_t byte) const { return kind_page->kinds[byte]; }
    const zm_table_node &child(uint8_t prefix) const
    {
        return children[kind_page->child_index[prefix]];
    }
};

// Allocations of one sort that a table owns, in the order in which they were made.
struct zm_table_blocks {
    void **blocks;
    size_t count;
    size_t capacity;
};

struct zm_table {
    int element_size;
    int max_bytes; // of a character; 0 until the table is read
    int min_bytes; // 4 until the table is read
    int32_t flags;
    int32_t error; // of the last read
    zm_table_node root;
    uint8_t *default_element; // of a character that has no element of its own
    int stride_shift;         // the elements of a leaf page lie 1 << stride_shift bytes apart
    zm_table_blocks kind_pages;
    zm_table_blocks leaf_pages;
    zm_table_blocks child_arrays;

    const void *element(const zm_table_node &node, uint8_t byte) const
    {
        return node.leaf_page ? node.leaf_page + (byte << stride_shift) : default_element;
    }
};

// A table without characters; null without memory.
zm_table *zm_table_create(int element_size, int32_t flags, const void *default_element);
void zm_table_free(zm_table *table); // null is ignored

// Reads one element from its text; false when the text is malformed.
using zm_element_reader = bool (*)(zm_stream stream, void *element, int element_size);

// The element reader of the tables of 16-bit elements: 4 hex digits.
bool zm_read_u16_element(zm_stream stream, void *element, int element_size);

// Fills an empty table from its text form (see zm_table_reader.cpp). On failure the result is -1,
// zm_table_error gives ZM_ETOODEEP, ZM_EBADFILE or ZM_ENOMEM, and the table is still to be freed.
int zm_table_read(zm_stream stream, zm_table *table, int max_bytes_limit,
                  zm_element_reader read_element);

inline int32_t zm_table_error(const zm_table *table)
{
    return table->error;
}

inline int zm_table_max_bytes(const zm_table *table)
{
    return table->max_bytes;
}

inline int zm_table_min_bytes(const zm_table *table)
{
    return table->min_bytes;
}

// Look-ups give the address of a character's element, or null with ZM_EILSEQ for bytes that are no
// character and ZM_EINVAL when the count ends inside one. `length` receives the number of bytes
// examined, on failure too.
const void *zm_table_lookup_mbs_len(const char *text, const zm_table *table, int *length,
                                    void *error_object);
const void *zm_table_lookup_mbs(const char *text, const zm_table *table, void *error_object);
const void *zm_table_lookup_mbsn(const char *bytes, const zm_table *table, int count, int *length,
                                 void *error_object);
const void *zm_table_lookup_mbsn_entry(const char *bytes, const zm_table *table, int count,
                                       void *error_object);
const void *zm_table_lookup_wc(void *error_object, zm_wchar value, const zm_table *table);

// For a 16-bit unit stored low byte first. Every unit has an element, if only the default.
const void *zm_table_lookup_2byte(const char *unit, const zm_table *table, int count,
                                  void *error_object);

// The length of the character at the text; 0 with ZM_EILSEQ when there is none.
int zm_table_mbs_charlen(const char *text, const zm_table *table, void *error_object);

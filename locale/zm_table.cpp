// Creating, freeing and walking tables.
#include "locale/zm_table.h"

#include "locale/zm_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

zm_table *zm_table_create(int element_size, int32_t flags, const void *default_element)
{
    zm_table *table = zm_new<zm_table>();
    if (!table)
        return nullptr;
    // The table keeps its own copy of the default element, so the caller's may go away after the
    // call. If this allocation fails, the table itself is released and null is returned.
    table->default_element = zm_new<uint8_t>(element_size);
    if (!table->default_element) {
        zm_free(table);
        return nullptr;
    }
    std::memcpy(table->default_element, default_element, element_size);
    table->element_size = element_size;
    // The distance between elements is the size rounded up to a power of two: size 12 gives 16, a
    // shift of 4.
    table->stride_shift = std::countr_zero(std::bit_ceil<unsigned>(element_size));
    table->min_bytes = ZM_MAX_CHAR_BYTES;
    table->flags = flags | ZM_TABLE_CREATED;
    return table;
}

void zm_table_free(zm_table *table)
{
    if (!table)
        return;
    for (const zm_table_blocks &owned :
         {table->kind_pages, table->leaf_pages, table->child_arrays}) {
        // Each list gives up its blocks first and then the array that holds their addresses, which
        // is still needed until then.
        std::for_each_n(owned.blocks, owned.count, zm_free);
        zm_free(owned.blocks);
    }
    zm_free(table->default_element);
    zm_free(table);
}

const void *zm_table_lookup_mbsn(const char *bytes, const zm_table *table, int count, int *length,
                                 void *error_object)
{
    const zm_table_node *node = &table->root;
    for (int examined = 0; examined < count;) {
        const uint8_t byte = bytes[examined++];
        const uint8_t kind = node->kind(byte);
        if (kind == ZM_KIND_PREFIX) {
            node = &node->child(byte);
            continue;
        }
        *length = examined;
        if (kind == ZM_KIND_CHARACTER)
            return table->element(*node, byte);
        zm_set_error(error_object, ZM_EILSEQ);
        return nullptr;
    }
    *length = std::max(count, 0);
    zm_set_error(error_object, ZM_EINVAL);
    return nullptr;
}

const void *zm_table_lookup_mbsn_entry(const char *bytes, const zm_table *table, int count,
                                       void *error_object)
{
    int length;
    return zm_table_lookup_mbsn(bytes, table, count, &length, error_object);
}

const void *zm_table_lookup_mbs_len(const char *text, const zm_table *table, int *length,
                                    void *error_object)
{
    // No table is deeper than this, so the count never runs out.
    return zm_table_lookup_mbsn(text, table, ZM_MAX_CHAR_BYTES, length, error_object);
}

const void *zm_table_lookup_mbs(const char *text, const zm_table *table, void *error_object)
{
    return zm_table_lookup_mbsn_entry(text, table, ZM_MAX_CHAR_BYTES, error_object);
}

int zm_table_mbs_charlen(const char *text, const zm_table *table, void *error_object)
{
    int length;
    // An invalid character gives 0, with the error set by the lookup.
    return zm_table_lookup_mbs_len(text, table, &length, error_object) ? length : 0;
}

const void *zm_table_lookup_2byte(const char *unit, const zm_table *table, int count,
                                  void *error_object)
{
    if (count < 2) {
        zm_set_error(error_object, ZM_EINVAL);
        return nullptr;
    }
    // The low byte comes first: the unit 42 30 (hex) looks up 30 in the root and 42 below it. A
    // high byte without a page gives the default element, not an error.
    const uint8_t low = unit[0];
    const uint8_t high = unit[1];
    if (table->root.kind(high) != ZM_KIND_PREFIX)
        return table->default_element;
    return table->element(table->root.child(high), low);
}

const void *zm_table_lookup_wc(void *error_object, zm_wchar value, const zm_table *table)
{
    // The value 3042 (hex) has 14 bits and so needs two bytes; a larger min_bytes puts zero bytes
    // in front. The value 0 needs none, so min_bytes must be at least 1.
    const int significant_bytes = (std::bit_width(value) + 7) / 8;
    const zm_table_node *node = &table->root;
    for (int rest = std::max(table->min_bytes, significant_bytes) - 1;; rest--) {
        const auto byte = static_cast<uint8_t>(value >> (8 * rest));
        // Each byte but the last must lead to a further node, and the last must be a character.
        if (node->kind(byte) != (rest > 0 ? ZM_KIND_PREFIX : ZM_KIND_CHARACTER)) {
            zm_set_error(error_object, ZM_EILSEQ);
            return nullptr;
        }
        if (rest == 0)
            return table->element(*node, byte);
        node = &node->child(byte);
    }
}

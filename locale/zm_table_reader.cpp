// Reads a table from its text form inside a data file. Numbers are decimal unless marked hex.
//
//   table       max-bytes min-bytes flags default-element, then a tree node or the paged form
//   paged form  kind-page-count leaf-page-count, the runs of each page, then a paged node
//   tree node   has-kinds has-leaf [kind runs] [leaf runs], then a node for each prefix byte
//   paged node  has-kinds has-leaf kind-page-index leaf-page-index, then the same children
//   run         SSLLLNNN in hex, then L entries, which are stored N times over from entry S;
//               a run with L = 0 ends the page
//
// The file is outside input. No count in it is trusted: memory is taken as the text arrives.
#include "locale/zm_memory.h"
#include "locale/zm_table.h"
#include "locale/zm_tokens.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr size_t FIRST_BLOCK_CAPACITY = 4;

bool read_kind(zm_stream stream, void *kind, int)
{
    const auto value = zm_tok_checked_hex(stream, 2);
    *static_cast<uint8_t *>(kind) = static_cast<uint8_t>(value.value_or(ZM_KIND_INVALID));
    return value.has_value();
}

bool make_room(zm_table_blocks &owned)
{
    if (owned.count < owned.capacity)
        return true;
    const size_t capacity = std::max(FIRST_BLOCK_CAPACITY, 2 * owned.capacity);
    void **blocks = zm_new<void *>(capacity);
    if (!blocks)
        return false;
    std::copy_n(owned.blocks, owned.count, blocks);
    zm_free(owned.blocks);
    owned.blocks = blocks;
    owned.capacity = capacity;
    return true;
}

// Each step gives false or null once it has stored the table's error.
class table_reader
{
public:
    table_reader(zm_stream stream, zm_table &table, zm_element_reader read_element)
        : stream_(stream), table_(table), read_element_(read_element)
    {
    }

    bool read(int max_bytes_limit)
    {
        return read_header(std::min(max_bytes_limit, ZM_MAX_CHAR_BYTES)) &&
               (!paged() || read_shared_pages()) && read_node(table_.root, 1);
    }

private:
    bool paged() const { return table_.flags & ZM_TABLE_PAGED; }

    bool require(bool condition, int32_t error = ZM_EBADFILE)
    {
        if (!condition)
            table_.error = error;
        return condition;
    }

    bool read_int(int32_t &value)
    {
        const auto number = zm_tok_checked_int(stream_);
        value = number.value_or(0);
        return require(number.has_value());
    }

    template <typename T> T *allocate(zm_table_blocks &owned, size_t count)
    {
        T *block = make_room(owned) ? zm_new<T>(count) : nullptr;
        if (require(block != nullptr, ZM_ENOMEM))
            owned.blocks[owned.count++] = block;
        return block;
    }

    bool read_header(int limit)
    {
        int32_t max_bytes, min_bytes;
        if (!read_int(max_bytes) || !read_int(min_bytes) || !read_int(table_.flags) ||
            !require(max_bytes <= limit && min_bytes <= limit, ZM_ETOODEEP) ||
            !require(max_bytes >= 0 && min_bytes >= 1))
            return false;
        table_.max_bytes = max_bytes;
        table_.min_bytes = min_bytes;
        zm_tok_skip_space(stream_);
        return require(read_element_(stream_, table_.default_element, table_.element_size));
    }

    bool read_entries(uint8_t *entries, size_t count, int shift, zm_element_reader read_entry)
    {
        for (size_t i = 0; i < count; i++)
            if (!require(read_entry(stream_, entries + (i << shift), table_.element_size)))
                return false;
        return true;
    }

    bool skip_entries(size_t count, int shift, zm_element_reader read_entry)
    {
        uint8_t *scratch = zm_new<uint8_t>(count << shift);
        const bool ok = require(scratch != nullptr, ZM_ENOMEM) &&
                        read_entries(scratch, count, shift, read_entry);
        zm_free(scratch);
        return ok;
    }

    bool read_runs(uint8_t *page, int shift, zm_element_reader read_entry)
    {
        for (;;) {
            zm_tok_skip_space(stream_);
            const auto header = zm_tok_checked_hex(stream_, 8);
            if (!require(header.has_value()))
                return false;
            const size_t start = *header >> 24;
            const size_t length = *header >> 12 & 0xFFF;
            const size_t repeat = *header & 0xFFF;
            if (length == 0)
                return true;
            if (!require(start + length * repeat <= ZM_PAGE_ENTRIES))
                return false;

            uint8_t *run = page + (start << shift);
            const size_t run_bytes = length << shift;
            if (!(repeat > 0 ? read_entries(run, length, shift, read_entry)
                             : skip_entries(length, shift, read_entry)))
                return false;
            for (size_t i = 1; i < repeat; i++)
                std::memcpy(run + i * run_bytes, run, run_bytes);
        }
    }

    bool read_kind_page()
    {
        auto *page = allocate<zm_kind_page>(table_.kind_pages, 1);
        if (!page || !read_runs(page->kinds, 0, read_kind))
            return false;
        for (int byte = 0; byte < ZM_PAGE_ENTRIES; byte++)
            if (page->kinds[byte] == ZM_KIND_PREFIX)
                page->child_index[byte] = static_cast<uint8_t>(page->child_count++);
        return true;
    }

    bool read_leaf_page()
    {
        const int shift = table_.stride_shift;
        auto *page = allocate<uint8_t>(table_.leaf_pages, ZM_PAGE_ENTRIES << shift);
        if (!page)
            return false;
        for (int byte = 0; byte < ZM_PAGE_ENTRIES; byte++)
            std::memcpy(page + (byte << shift), table_.default_element, table_.element_size);
        return read_runs(page, shift, read_element_);
    }

    bool read_shared_pages()
    {
        int32_t kind_pages, leaf_pages;
        bool ok = read_int(kind_pages) && read_int(leaf_pages) &&
                  require(kind_pages >= 0 && leaf_pages >= 0);
        while (ok && kind_pages-- > 0)
            ok = read_kind_page();
        while (ok && leaf_pages-- > 0)
            ok = read_leaf_page();
        return ok;
    }

    template <typename T>
    bool find_page(const zm_table_blocks &pages, int32_t index, const T *&page)
    {
        if (!require(index >= 0 && static_cast<size_t>(index) < pages.count))
            return false;
        page = static_cast<const T *>(pages.blocks[index]);
        return true;
    }

    bool read_node_pages(zm_table_node &node)
    {
        int32_t has_kinds, has_leaf;
        if (!read_int(has_kinds) || !read_int(has_leaf))
            return false;
        // A tree node brings its own pages, which become the table's next ones.
        auto kind_index = static_cast<int32_t>(table_.kind_pages.count);
        auto leaf_index = static_cast<int32_t>(table_.leaf_pages.count);
        const bool ok = paged()
                            ? read_int(kind_index) && read_int(leaf_index)
                            : (!has_kinds || read_kind_page()) && (!has_leaf || read_leaf_page());
        return ok && (!has_kinds || find_page(table_.kind_pages, kind_index, node.kind_page)) &&
               (!has_leaf || find_page(table_.leaf_pages, leaf_index, node.leaf_page));
    }

    // `slot` is filled only when the node is whole, so that a table that failed is safe to walk.
    bool read_node(zm_table_node &slot, int depth)
    {
        zm_table_node node;
        if (!read_node_pages(node))
            return false;
        const int child_count = node.kind_page->child_count;
        if (child_count > 0) {
            // Callers size their character buffers by the table's maximum length.
            if (!require(depth < table_.max_bytes, ZM_ETOODEEP))
                return false;
            node.children = allocate<zm_table_node>(table_.child_arrays, child_count);
            if (!node.children)
                return false;
        }
        for (int i = 0; i < child_count; i++)
            if (!read_node(node.children[i], depth + 1))
                return false;
        slot = node;
        return true;
    }

    zm_stream stream_;
    zm_table &table_;
    zm_element_reader read_element_;
};

} // namespace

bool zm_read_u16_element(zm_stream stream, void *element, int element_size)
{
    const auto value = zm_tok_checked_hex(stream, 4);
    if (!value || element_size != sizeof(uint16_t))
        return false;
    const auto element_value = static_cast<uint16_t>(*value);
    std::memcpy(element, &element_value, sizeof element_value);
    return true;
}

int zm_table_read(zm_stream stream, zm_table *table, int max_bytes_limit,
                  zm_element_reader read_element)
{
    table->error = 0;
    return table_reader(stream, *table, read_element).read(max_bytes_limit) ? 0 : -1;
}

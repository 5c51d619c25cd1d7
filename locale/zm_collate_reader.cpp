// Reads the LC_COLLATE section of a locale object file, and derives from it the arrays that the
// single-byte compares index and the ignorable and equivalence lists of callers.
//
// Every number of the section is checked against what it indexes before it is used, so the compares
// never read outside the weight arrays or the expansions.
#include "locale/zm_char_walk.h"
#include "locale/zm_lco.h"
#include "locale/zm_memory.h"
#include "locale/zm_table.h"
#include "locale/zm_tokens.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

namespace
{

// Rows are 16-bit, and an expansion reference has 14 bits.
constexpr int32_t MAX_HIGHEST_ROW = 0xFFFF;
constexpr int32_t MAX_EXPANSIONS = 0x4000;
constexpr int32_t MAX_ELEMENTS = 0xFFFF;


// Malformed content of the section is reported as ZM_EOPEN, while memory and character errors keep
// their own codes through direct zm_fail calls.
int fail_file(zm_locale *locale)
{
    return zm_fail(locale, ZM_EOPEN);
}

// On failure the value is set to 0, which is also a valid reading, so the callers have to go by
// the result.
bool read_hex_after_space(zm_stream stream, int digits, uint32_t &value)
{
    zm_tok_skip_space(stream);
    const auto read = zm_tok_checked_hex(stream, digits);
    value = read.value_or(0);
    return read.has_value();
}

// A character count (one hex digit, 1 to 15) and, for an element, its row; then the characters.
int read_characters(zm_stream stream, zm_locale *locale, int32_t &count, zm_wchar *characters,
                    uint16_t *row)
{
    uint32_t value = 0;
    // The one hex digit caps the count at 15, which bounds the loop below. A count of 0 is refused
    // because build_byte_arrays reads characters[0] of an element without looking at its count.
    if (!read_hex_after_space(stream, 1, value) || value == 0)
        return fail_file(locale);
    count = static_cast<int32_t>(value);
    if (row) {
        // No space is skipped between the count and the row. With a highest row of 0x20, row 0x20
        // is accepted and 0x21 refused, so an element's row can index the weight arrays unchecked
        // later.
        const auto read = zm_tok_checked_hex(stream, 4);
        if (!read || static_cast<int32_t>(*read) > locale->collate.highest_row)
            return fail_file(locale);
        *row = static_cast<uint16_t>(*read);
    }
    for (int32_t i = 0; i < count; i++)
        if (!read_hex_after_space(stream, 8, characters[i]))
            return fail_file(locale);
    // This keeps the largest count among the elements and expansions read so far; a shorter string
    // never lowers it.
    locale->collation_expansion = std::max(locale->collation_expansion, double(count));
    return 0;
}

// What the lists need to know of a row.
struct row_kind {
    // A group is named by the number of its lowest row, so the values sort and compare without a
    // table of groups.
    int32_t group;   // -1: in no equivalence group
    bool ignorable;
};

// Growing arrays of the strings found for the lists, from the malloc hook.
template <typename T> struct growing {
    // There is no destructor: the owner frees the items and whatever they point to, as
    // list_builder does.
    T *items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    bool push(const T &item)
    {
        // Capacity goes 0, 16, 32, 64. The larger array is filled before the old one is freed, so
        // a failed allocation leaves the items and the count as they were and only the new item is
        // not taken.
        if (count == capacity) {
            const size_t larger = std::max<size_t>(16, capacity * 2);
            T *moved = zm_new<T>(larger);
            if (!moved)
                return false;
            std::copy_n(items, count, moved);
            zm_free(items);
            items = moved;
            capacity = larger;
        }
        items[count++] = item;
        return true;
    }
};

// std::sort does not keep equal items in order, so `order` records the position at which the text
// was found and serves as the tie-break within a group.
struct grouped_text {
    int32_t group;
    size_t order;
    char *text;
};

// Builds the ignorable strings and the equivalence pairs from the weights. It owns each string it
// makes until finish() hands them to the locale, so any failure before that is cleaned up by the
// destructor and leaves the locale's lists untouched.
class list_builder
{
public:
    explicit list_builder(zm_locale *locale) : locale_(locale), collate_(locale->collate) {}
    list_builder(const list_builder &) = delete;

    ~list_builder()
    {
        // After a successful finish() both counts are 0, so the loops free no string that the
        // locale now holds; just the working arrays go.
        zm_free(kinds_);
        zm_free(order_);
        for (char *text : std::span(ignorable_.items, ignorable_.count))
            zm_free(text);
        for (const grouped_text &entry : std::span(grouped_.items, grouped_.count))
            zm_free(entry.text);
        zm_free(ignorable_.items);
        zm_free(grouped_.items);
    }

    int build()
    {
        // The rows have to be classified first because add() looks at their kinds. The order of
        // the other steps also matters: the last string found in a group becomes its
        // representative, so a character is preferred to an expansion, and an expansion to an
        // element.
        if (!classify_rows() || !add_elements() || !add_expansion_rows() ||
            !add_characters(collate_.rows->root, 0, 0))
            return zm_fail(locale_, error_);
        return finish() ? 0 : zm_fail(locale_, ZM_ENOMEM);
    }

private:
    uint16_t weight(int32_t row, int level) const { return collate_.weights[level][row]; }

    bool equal_rows(int32_t a, int32_t b) const
    {
        for (int level = 0; level < collate_.level_count; level++)
            if (weight(a, level) != weight(b, level))
                return false;
        return true;
    }

    // Sorts the rows into ignorable ones (ZM_WEIGHT_IGNORE at every level), grouped ones and the
    // rest. A row with a code value weight at some level stays out of the groups, even if its
    // weights equal those of another row.
    bool classify_rows()
    {
        const int32_t rows = collate_.highest_row + 1;
        kinds_ = zm_new<row_kind>(rows);
        order_ = zm_new<int32_t>(rows);
        if (!kinds_ || !order_)
            return false;
        size_t eligible = 0;
        for (int32_t row = 0; row < rows; row++) {
            bool ignorable = true, code_value = false;
            for (int level = 0; level < collate_.level_count; level++) {
                ignorable = ignorable && weight(row, level) == ZM_WEIGHT_IGNORE;
                code_value = code_value || (weight(row, level) & ZM_WEIGHT_CODE_VALUE);
            }
            kinds_[row] = {-1, ignorable};
            if (!ignorable && !code_value)
                order_[eligible++] = row;
        }
        // Equal rows next to each other, each run led by its first row.
        const auto less = [this](int32_t a, int32_t b) {
            // The first differing level decides, and the row number breaks ties, which gives
            // std::sort a strict order and puts the lowest row at the head of each run.
            for (int level = 0; level < collate_.level_count; level++)
                if (weight(a, level) != weight(b, level))
                    return weight(a, level) < weight(b, level);
            return a < b;
        };
        std::sort(order_, order_ + eligible, less);
        // If rows 5, 9 and 12 have the same weights they stand together here, and all three get
        // group 5.
        for (size_t i = 0; i < eligible;) {
            size_t end = i + 1;
            while (end < eligible && equal_rows(order_[i], order_[end]))
                end++;
            // A row equal to no other normally stays at -1. An expansion row is grouped even when
            // alone, because add_expansion_rows supplies a second string for it.
            for (size_t j = i; j < end; j++)
                if (end - i > 1 || expansion_row(order_[j]))
                    kinds_[order_[j]].group = order_[i];
            i = end;
        }
        return true;
    }

    // The same expansion at every level.
    bool expansion_row(int32_t row) const
    {
        const uint16_t first = weight(row, 0);
        // The flag is tested before the other levels are compared, so rows that merely have one
        // ordinary weight throughout do not count.
        if (!zm_is_expansion_weight(first))
            return false;
        for (int level = 1; level < collate_.level_count; level++)
            if (weight(row, level) != first)
                return false;
        return true;
    }

    // Rows of neither kind contribute to no list, and their strings are dropped before anything is
    // allocated for them.
    bool wanted(int32_t row) const { return kinds_[row].ignorable || kinds_[row].group >= 0; }

    bool add(int32_t row, const char *bytes, size_t length)
    {
        if (!wanted(row))
            return true;
        // The text is a copy because callers pass a stack buffer. The four bytes behind it are not
        // written here, so its terminator depends on zm_new returning zeroed memory.
        char *text = zm_new<char>(length + 4);
        if (!text)
            return false;
        std::memcpy(text, bytes, length);
        // The two lists exclude each other, since classify_rows gives no group to an ignorable
        // row. The current count of the grouped list serves as the text's order.
        const bool added = kinds_[row].ignorable
                               ? ignorable_.push(text)
                               : grouped_.push({kinds_[row].group, grouped_.count, text});
        // A failed push has not taken the pointer, so it is still this method's to free.
        if (!added)
            zm_free(text);
        return added;
    }

    // The characters' bytes through the collation table; false with the error to report.
    bool add_string(int32_t row, const zm_wchar *characters, int32_t count)
    {
        // Testing this before the conversion also means that a character without bytes in the
        // table fails the build only if its row is needed for a list.
        if (!wanted(row))
            return true;
        // Sized for the longest string with each character at its longest, which is why the loop
        // does not test the space left.
        char bytes[ZM_MAX_COLLATE_CHARS * ZM_MAX_CHAR_BYTES];
        size_t length = 0;
        for (int32_t i = 0; i < count; i++) {
            const int written = _zm_sl_wctomb(locale_, bytes + length, characters[i]);
            if (written < 0)
                return (error_ = ZM_EILSEQ), false;
            length += written;
        }
        // add() fails for lack of memory alone, so the error can be set here.
        return add(row, bytes, length) || ((error_ = ZM_ENOMEM), false);
    }

    bool add_elements()
    {
        for (const zm_coll_element &element :
             std::span(collate_.elements, collate_.element_count))
            if (!add_string(element.row, element.characters, element.count))
                return false;
        return true;
    }

    // Puts the spelled-out characters in the group of the row that expands to them. If row 40
    // expands to "ss" and one character has row 40, the group holds "ss" and then that character,
    // and finish() makes a pair that leads from "ss" to the character.
    bool add_expansion_rows()
    {
        for (int32_t row = 0; row <= collate_.highest_row; row++) {
            if (!expansion_row(row))
                continue;
            // read_weights refused references at or beyond the expansion count, so this index
            // needs no test.
            const zm_coll_expansion &expansion =
                collate_.expansions[weight(row, 0) & ~ZM_WEIGHT_EXPANSION];
            if (!add_string(row, expansion.characters, expansion.count))
                return false;
        }
        return true;
    }

    // Every character of the table, in byte order.
    bool add_characters(const zm_table_node &node, int depth, uint32_t prefix)
    {
        // The bytes that led to this node are unpacked from the prefix, highest first: at depth 2
        // a prefix of 0x8141 gives 0x81, 0x41. The loop then replaces only the byte at `depth`.
        char bytes[ZM_MAX_CHAR_BYTES];
        for (int i = 0; i < depth; i++)
            bytes[i] = static_cast<char>(prefix >> (8 * (depth - 1 - i)));
        for (int byte = 0; byte < ZM_PAGE_ENTRIES; byte++) {
            const uint32_t value = prefix << 8 | byte;
            const uint8_t kind = node.kind(static_cast<uint8_t>(byte));
            // The depth test keeps the recursion within the buffer. A prefix entry at the last
            // depth falls through to the next test and is skipped.
            if (kind == ZM_KIND_PREFIX && depth + 1 < ZM_MAX_CHAR_BYTES) {
                if (!add_characters(node.child(static_cast<uint8_t>(byte)), depth + 1, value))
                    return false;
                continue;
            }
            // Value 0 is left out because its text would be an empty string.
            if (kind != ZM_KIND_CHARACTER || value == 0)
                continue;
            const int32_t row =
                zm_u16_element(collate_.rows->element(node, static_cast<uint8_t>(byte)));
            bytes[depth] = static_cast<char>(byte);
            if (!add(row, bytes, depth + 1))
                return (error_ = ZM_ENOMEM), false;
        }
        return true;
    }

    // Sorts the groups together, turns each into pairs and gives the strings to the locale. Both
    // arrays are allocated before any ownership moves, so a failure leaves all strings to the
    // destructor.
    bool finish()
    {
        zm_collate_lists &lists = locale_->collate_lists;
        std::sort(grouped_.items, grouped_.items + grouped_.count,
                  [](const grouped_text &a, const grouped_text &b) {
                      return a.group != b.group ? a.group < b.group : a.order < b.order;
                  });
        // A group of n strings makes n - 1 pairs: groups of 3, 1 and 2 need 2 + 0 + 1 = 3.
        size_t pair_count = 0;
        for (size_t i = 0; i < grouped_.count;) {
            const size_t end = run_end(i);
            pair_count += end - i - 1;
            i = end;
        }
        // Each array has one entry more than it needs. That entry is not written here, and no
        // count is stored with the lists.
        char **ignorable = zm_new<char *>(ignorable_.count + 1);
        zm_equivalence *pairs = zm_new<zm_equivalence>(pair_count + 1);
        if (!ignorable || !pairs) {
            zm_free(ignorable);
            zm_free(pairs);
            return false;
        }
        std::copy_n(ignorable_.items, ignorable_.count, ignorable);
        // The strings now belong to the new array; the zero count stops the destructor from
        // freeing them.
        ignorable_.count = 0;
        size_t pair = 0;
        for (size_t i = 0; i < grouped_.count;) {
            const size_t end = run_end(i);
            // The last string of the run stands for the group. A run of a, b, c gives the pairs
            // (a, c) and (b, c), both pointing to the same c, so code that frees the pairs must
            // free c once.
            char *representative = grouped_.items[end - 1].text;
            // A group of one makes no pair, so nothing would point to its string any more. The
            // loop below does not run for it.
            if (end - i == 1)
                zm_free(representative);
            for (size_t j = i; j + 1 < end; j++)
                pairs[pair++] = {grouped_.items[j].text, representative};
            i = end;
        }
        grouped_.count = 0;
        lists.ignorable = ignorable;
        lists.equivalences = pairs;
        return true;
    }

    // Needs the sorted array and a start below the count. The result is at least start + 1, so the
    // loops that step by it always advance.
    size_t run_end(size_t start) const
    {
        size_t end = start + 1;
        while (end < grouped_.count && grouped_.items[end].group == grouped_.items[start].group)
            end++;
        return end;
    }

    zm_locale *locale_;
    const zm_collate_data &collate_;
    row_kind *kinds_ = nullptr;
    int32_t *order_ = nullptr;
    growing<char *> ignorable_;
    growing<grouped_text> grouped_;
    // Memory is the preset error, since classify_rows fails without setting one.
    int32_t error_ = ZM_ENOMEM;
};

// Fills the arrays indexed by a byte. The expansion pointers lead into collate.expansions, so that
// array must neither move nor be freed while they are in use.
int build_byte_arrays(zm_locale *locale)
{
    zm_collate_data &collate = locale->collate;
    for (int level = 0; level < collate.level_count; level++)
        if (!(collate.byte_expansions[level] = zm_new<const zm_coll_expansion *>(256)))
            return zm_fail(locale, ZM_ENOMEM);
    for (int byte = 0; byte < 256; byte++) {
        // The local error word keeps misses in the table from being stored in the locale as
        // errors.
        int32_t lookup_error = 0; // a value that is no character just has no pointer
        const void *element = zm_table_lookup_wc(&lookup_error, byte, collate.rows);
        if (!element)
            continue;
        const uint16_t row = zm_u16_element(element);
        // Levels are handled apart because a byte may expand at one level and have a plain weight
        // at another.
        for (int level = 0; level < collate.level_count; level++)
            if (const uint16_t weight = collate.weights[level][row]; zm_is_expansion_weight(weight))
                collate.byte_expansions[level][byte] =
                    &collate.expansions[weight & ~ZM_WEIGHT_EXPANSION];
    }
    if (collate.element_count > 0) {
        if (!(collate.element_starts = zm_new<uint8_t>(256)))
            return zm_fail(locale, ZM_ENOMEM);
        // Only the first character matters: the array tells whether an element can begin with a
        // byte. Characters of 256 and more have no slot in it.
        for (const zm_coll_element &element : std::span(collate.elements, collate.element_count))
            if (element.characters[0] < 256)
                collate.element_starts[element.characters[0]] = 1;
    }
    return 0;
}

// Every character's row, and the default, within the weight arrays.
bool rows_in_range(const zm_table &table, const zm_table_node &node, int depth, int32_t highest)
{
    if (zm_u16_element(table.default_element) > highest)
        return false;
    // The recursion has the same depth limit as add_characters, so each row which that method
    // reads has passed this check.
    for (int byte = 0; byte < ZM_PAGE_ENTRIES; byte++) {
        const auto b = static_cast<uint8_t>(byte);
        if (node.kind(b) == ZM_KIND_PREFIX && depth + 1 < ZM_MAX_CHAR_BYTES &&
            !rows_in_range(table, node.child(b), depth + 1, highest))
            return false;
        if (node.kind(b) == ZM_KIND_CHARACTER && zm_u16_element(table.element(node, b)) > highest)
            return false;
    }
    return true;
}

// The file goes row by row with the levels side by side, while the arrays are kept by level. With
// two levels, the third number read is therefore weights[0][1].
int read_weights(zm_stream stream, zm_locale *locale)
{
    zm_collate_data &collate = locale->collate;
    for (int32_t row = 0; row <= collate.highest_row; row++) {
        for (int level = 0; level < collate.level_count; level++) {
            uint32_t weight = 0;
            if (!read_hex_after_space(stream, 4, weight))
                return fail_file(locale);
            // An expansion that is not there, or a weight that is both kinds, is no weight.
            if ((weight & ZM_WEIGHT_EXPANSION) &&
                ((weight & ZM_WEIGHT_CODE_VALUE) ||
                 static_cast<int32_t>(weight & ~ZM_WEIGHT_EXPANSION) >= collate.expansion_count))
                return fail_file(locale);
            // What gets here is either no expansion or an existing one: with three expansions, a
            // reference to 2 is stored and one to 3 is refused.
            collate.weights[level][row] = static_cast<uint16_t>(weight);
        }
    }
    return 0;
}

// The numbers go to a local array first, so a section that fails here leaves the counts in the
// locale unchanged.
int read_numbers(zm_stream stream, zm_locale *locale)
{
    zm_collate_data &collate = locale->collate;
    int32_t numbers[6];
    for (int32_t &number : numbers) {
        const auto read = zm_tok_checked_int(stream);
        if (!read)
            return fail_file(locale);
        number = *read;
    }
    const auto [by_code_value, highest_row, levels, elements, expansions, highest_weight] =
        numbers;
    // The limits keep the numbers within their fields: the highest row fits 16 bits, and 0x4000
    // expansions have indexes up to 0x3FFF, which is 14 bits.
    if (levels < 1 || levels > ZM_MAX_COLLATE_LEVELS || highest_row < 0 ||
        highest_row > MAX_HIGHEST_ROW || elements < 0 || elements > MAX_ELEMENTS ||
        expansions < 0 || expansions > MAX_EXPANSIONS)
        return fail_file(locale);
    collate.by_code_value = by_code_value;
    collate.highest_row = highest_row;
    collate.level_count = levels;
    collate.element_count = elements;
    collate.expansion_count = expansions;
    collate.highest_weight = highest_weight;
    return 0;
}

} // namespace

// The bytes come from the collation table's own characters, so collate.rows must have been read.
// The result is the byte count, or the error result with ZM_EILSEQ for a value the table lacks.
int _zm_sl_wctomb(zm_locale *locale, char *output, zm_wchar value)
{
    const zm_char c = zm_walk_value(locale->collate.rows, value, output);
    return c.ok() ? c.length : zm_fail(locale, ZM_EILSEQ);
}

// The row is checked against highest_row, so read_numbers has to run before this.
int zm_read_coll_element(zm_stream stream, zm_locale *locale, zm_coll_element &element)
{
    return read_characters(stream, locale, element.count, element.characters, &element.row);
}

int zm_read_coll_expansion(zm_stream stream, zm_locale *locale, zm_coll_expansion &expansion)
{
    return read_characters(stream, locale, expansion.count, expansion.characters, nullptr);
}

// Reads the parts in file order: method name, row table, six numbers, level flags, elements,
// expansions, weights. On failure, arrays already allocated stay attached to the locale; nothing
// is freed here.
int zm_read_lc_collate(zm_stream stream, zm_locale *locale)
{
    zm_collate_data &collate = locale->collate;
    char line[ZM_LCO_LINE_SIZE];
    zm_read_lco_line(stream, line, sizeof line);
    // The Thai method takes nothing further from the section, so it returns without weights or
    // byte arrays.
    if (std::string_view(line) == "thai_smo") {
        collate.method = ZM_COLLATE_THAI_SMO;
        return 0;
    }
    // Set before the name is tested, so an unknown name leaves the locale with no method.
    collate.method = ZM_COLLATE_NONE;
    if (std::string_view(line) != "as_specified")
        return fail_file(locale);
    collate.method = ZM_COLLATE_AS_SPECIFIED;
    if (!collate.rows)
        return zm_fail(locale, ZM_ENOMEM);
    if (zm_table_read(stream, collate.rows, ZM_MAX_CHAR_BYTES, zm_read_u16_element) != 0)
        return zm_fail(locale, zm_table_error(collate.rows));
    if (read_numbers(stream, locale) != 0)
        return -1;
    // This has to come before list_builder and build_byte_arrays, which index the weights by these
    // rows unchecked.
    if (!rows_in_range(*collate.rows, collate.rows->root, 0, collate.highest_row))
        return fail_file(locale);
    zm_tok_skip_space(stream);
    for (int level = 0; level < collate.level_count; level++) {
        const auto flags = zm_tok_checked_hex(stream, 4);
        if (!flags)
            return fail_file(locale);
        collate.level_flags[level] = *flags;
        // Rows run from 0 to highest_row inclusive, hence the extra entry.
        if (!(collate.weights[level] = zm_new<uint16_t>(collate.highest_row + 1)))
            return zm_fail(locale, ZM_ENOMEM);
    }
    // A count of 0 allocates nothing, and the loops below then run over empty spans.
    if ((collate.element_count > 0 &&
         !(collate.elements = zm_new<zm_coll_element>(collate.element_count))) ||
        (collate.expansion_count > 0 &&
         !(collate.expansions = zm_new<zm_coll_expansion>(collate.expansion_count))))
        return zm_fail(locale, ZM_ENOMEM);
    for (zm_coll_element &element : std::span(collate.elements, collate.element_count))
        if (zm_read_coll_element(stream, locale, element) != 0)
            return -1;
    for (zm_coll_expansion &expansion : std::span(collate.expansions, collate.expansion_count))
        if (zm_read_coll_expansion(stream, locale, expansion) != 0)
            return -1;
    if (read_weights(stream, locale) != 0)
        return -1;
    // The lists need the elements, expansions and weights complete. The builder is a temporary, so
    // its working memory is freed before the byte arrays are allocated.
    if (collate.by_code_value != 1 && list_builder(locale).build() != 0)
        return -1;
    zm_tok_skip_space(stream);
    return build_byte_arrays(locale);
}

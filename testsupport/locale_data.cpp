// Shares no code with the library's readers, so that the two check each other.
#include "testsupport/locale_data.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>

namespace test
{

namespace
{

constexpr char kind_prefix[] = "01";
constexpr char kind_character[] = "04";

using Page = std::map<int, std::string>; // the entries that differ from the page's initial value

struct Node {
    Page kinds;
    Page leaf;
    std::map<int, Node> children;
};

struct ByteRange {
    int first;
    int last;
};

std::vector<ByteRange> parse_ranges(const std::string &text)
{
    std::vector<ByteRange> ranges;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        ranges.push_back({std::stoi(word, nullptr, 16),
                          std::stoi(word.substr(word.find('-') + 1), nullptr, 16)});
    return ranges;
}

void add_characters(Node &node, const std::vector<ByteRange> &bytes, size_t depth, uint32_t prefix,
                    const ElementOf &element)
{
    const bool last_byte = depth + 1 == bytes.size();
    for (int byte = bytes[depth].first; byte <= bytes[depth].last; byte++) {
        const uint32_t value = prefix << 8 | byte;
        node.kinds[byte] = last_byte ? kind_character : kind_prefix;
        node.leaf.erase(byte);
        if (!last_byte) {
            add_characters(node.children[byte], bytes, depth + 1, value, element);
            continue;
        }
        node.children.erase(byte);
        if (element)
            node.leaf[byte] = element(value);
    }
}

// One run for each stretch of adjacent entries: repeated if they are all equal, else spelled out.
std::string runs_text(const Page &page)
{
    std::string text;
    for (auto entry = page.begin(); entry != page.end();) {
        const auto [start, first] = *entry;
        std::string entries;
        int count = 0;
        bool all_equal = true;
        for (; entry != page.end() && entry->first == start + count; ++entry, ++count) {
            entries += entry->second;
            all_equal = all_equal && entry->second == first;
        }
        text += hex(start, 2);
        text += all_equal ? "001" + hex(count, 3) + first : hex(count, 3) + "001" + entries;
        text += "\n";
    }
    return text + "00000000\n";
}

class PageList
{
public:
    // As text; -1 for a page that a node does not have.
    std::string index_of(const Page &page)
    {
        if (page.empty())
            return "-1";
        const auto [known, is_new] = indexes_.emplace(page, indexes_.size());
        if (is_new)
            text_ += runs_text(page);
        return std::to_string(known->second);
    }
    std::string count() const { return std::to_string(indexes_.size()); }
    const std::string &text() const { return text_; }

private:
    std::map<Page, size_t> indexes_;
    std::string text_;
};

struct TableWriter {
    TableForm form;
    PageList kind_pages;
    PageList leaf_pages;
    std::string nodes;

    void write(const Node &node)
    {
        nodes += std::to_string(!node.kinds.empty()) + " " + std::to_string(!node.leaf.empty());
        nodes += "\n";
        if (form == TableForm::paged)
            nodes += kind_pages.index_of(node.kinds) + " " + leaf_pages.index_of(node.leaf) + "\n";
        else
            for (const Page *page : {&node.kinds, &node.leaf})
                nodes += page->empty() ? "" : runs_text(*page);
        for (const auto &[byte, child] : node.children)
            write(child);
    }
};

} // namespace

std::string hex(uint32_t value, int digits)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0') << std::setw(digits) << value;
    return text.str();
}

ElementOf always(std::string element)
{
    return [element](uint32_t) { return element; };
}

std::string table_text(const TableDescription &table, TableForm form)
{
    Node root;
    size_t max_bytes = 0;
    size_t min_bytes = 4;
    for (const CharacterRange &range : table.ranges) {
        const std::vector<ByteRange> bytes = parse_ranges(range.bytes);
        max_bytes = std::max(max_bytes, bytes.size());
        min_bytes = std::min(min_bytes, bytes.size());
        add_characters(root, bytes, 0, 0, range.element);
    }
    TableWriter writer{form, {}, {}, {}};
    writer.write(root);

    std::ostringstream text;
    text << max_bytes << " " << min_bytes << (form == TableForm::paged ? " 3\n" : " 1\n")
         << table.default_element << "\n";
    if (form == TableForm::paged)
        text << writer.kind_pages.count() << " " << writer.leaf_pages.count() << "\n"
             << writer.kind_pages.text() << writer.leaf_pages.text();
    return text.str() + writer.nodes;
}

std::string registry_text(const std::vector<CodeSetName> &names)
{
    std::string text = "# Code-set registry\n#\n# name\tnumber\n\n";
    for (const auto &[name, number] : names)
        text += name + "\t" + std::to_string(number) + "\t# 0x" + hex(number, 4) + "\n";
    return text;
}

} // namespace test

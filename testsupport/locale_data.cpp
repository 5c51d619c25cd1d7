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

void add_values(const std::vector<ByteRange> &bytes, size_t depth, const std::string &prefix,
                std::vector<std::string> &out)
{
    for (int byte = bytes[depth].first; byte <= bytes[depth].last; byte++) {
        const std::string next = prefix + static_cast<char>(byte);
        if (depth + 1 == bytes.size())
            out.push_back(next);
        else
            add_values(bytes, depth + 1, next, out);
    }
}

std::vector<std::string> characters_in(const std::string &range)
{
    std::vector<std::string> characters;
    add_values(parse_ranges(range), 0, "", characters);
    return characters;
}

// A table of the locale's shape whose elements come from a map by wide value (else the default 0).
std::string mapped_table_text(const LocaleDescription &locale,
                              const std::map<uint32_t, uint16_t> &elements, TableForm form)
{
    const ElementOf element = [&elements](uint32_t value) {
        const auto found = elements.find(value);
        return hex(found == elements.end() ? 0 : found->second, 4);
    };
    TableDescription table{"0000", {}};
    for (const std::string &range : locale.characters)
        table.ranges.push_back({range, element});
    return table_text(table, form);
}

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

uint32_t wide_value(std::string_view bytes)
{
    uint32_t value = 0;
    for (const char byte : bytes)
        value = value << 8 | static_cast<uint8_t>(byte);
    return value;
}

std::vector<std::string> characters_of(const LocaleDescription &locale)
{
    std::map<std::string, bool> all; // ordered by bytes
    for (const std::string &range : locale.characters)
        for (std::string &character : characters_in(range))
            all.emplace(std::move(character), true);
    std::vector<std::string> characters;
    for (const auto &[character, present] : all)
        characters.push_back(character);
    return characters;
}

std::map<uint32_t, uint16_t> class_masks(const LocaleDescription &locale)
{
    std::map<uint32_t, uint16_t> masks;
    for (const auto &[range, mask] : locale.classes)
        for (const std::string &character : characters_in(range))
            masks[wide_value(character)] |= mask;
    for (const LocaleClass &added : locale.locale_classes)
        for (const std::string &range : added.ranges)
            for (const std::string &character : characters_in(range))
                masks[wide_value(character)] |= locale_class_mask(added.number);
    return masks;
}

std::vector<std::array<uint32_t, 2>> case_pairs(const LocaleDescription &locale)
{
    std::vector<std::array<uint32_t, 2>> pairs;
    for (const auto &[upper, lower, count] : locale.case_ranges)
        for (int i = 0; i < count; i++)
            pairs.push_back({upper + i, lower + i});
    return pairs;
}

std::string class_table_text(const LocaleDescription &locale, TableForm form)
{
    return mapped_table_text(locale, class_masks(locale), form);
}

std::string case_table_text(const LocaleDescription &locale, TableForm form)
{
    std::map<uint32_t, uint16_t> indexes;
    const auto pairs = case_pairs(locale);
    for (size_t i = 0; i < pairs.size(); i++)
        for (const uint32_t value : pairs[i])
            indexes[value] = static_cast<uint16_t>(i + 1);
    return mapped_table_text(locale, indexes, form);
}

std::string two_byte_text(std::string_view ascii)
{
    std::string text;
    for (const char c : ascii)
        text += std::string(1, '\0') + c;
    return text;
}

std::string registry_text(const std::vector<CodeSetName> &names)
{
    std::string text = "# Code-set registry\n#\n# name\tnumber\n\n";
    for (const auto &[name, number] : names)
        text += name + "\t" + std::to_string(number) + "\t# 0x" + hex(number, 4) + "\n";
    return text;
}

} // namespace test

namespace test
{

namespace
{

std::string counted(const std::string &bytes)
{
    std::string text = std::to_string(bytes.size());
    if (!bytes.empty())
        text += " ";
    for (const char c : bytes)
        text += hex(static_cast<uint8_t>(c), 2);
    return text + "\n";
}

std::string counted_list(const std::vector<std::string> &texts)
{
    std::string text = std::to_string(texts.size()) + "\n";
    for (const std::string &each : texts)
        text += counted(each);
    return text;
}

std::string grouping_text(const std::vector<int> &sizes)
{
    std::string text = std::to_string(sizes.size());
    for (const int size : sizes)
        text += " " + std::to_string(size);
    return text + "\n";
}

std::string number_text(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string ctype_text(const LocaleDescription &locale, TableForm form)
{
    std::string text = class_table_text(locale, form);
    text += std::to_string(locale.locale_classes.size()) + "\n";
    for (const LocaleClass &added : locale.locale_classes)
        text += std::to_string(added.number) + " " + added.name + "\n";
    text += case_table_text(locale, form);
    const auto pairs = case_pairs(locale);
    text += std::to_string(pairs.size());
    for (const auto &[upper, lower] : pairs)
        text += "\n" + hex(upper, 8) + " " + hex(lower, 8);
    // The factor is the rest of the last pair's line; an empty rest means 4.
    if (locale.case_expansion != 4.0)
        text += " " + number_text(locale.case_expansion);
    return text + "\n";
}

std::string characters_text(const std::vector<uint32_t> &characters)
{
    std::string text = hex(static_cast<uint32_t>(characters.size()), 1);
    for (const uint32_t c : characters)
        text += " " + hex(c, 8);
    return text;
}

std::string time_text(const TimeTexts &time)
{
    std::string text = time.calendar + "\n";
    for (const auto *list : {&time.abbreviated_days, &time.days})
        for (const std::string &day : *list)
            text += counted(day);
    text += counted_list(time.abbreviated_months) + counted_list(time.months);
    for (const std::string *each : {&time.date_time_format, &time.date_format, &time.time_format,
                                    &time.am, &time.pm, &time.time_12_hour_format})
        text += counted(*each);
    text += counted_list(time.eras);
    for (const std::string *each :
         {&time.era_date_format, &time.era_time_format, &time.era_date_time_format})
        text += counted(*each);
    return text + counted_list(time.alternative_digits);
}

} // namespace

std::string collation_text(const LocaleDescription &locale)
{
    const CollationDescription &collation = locale.collation;
    if (collation.thai)
        return "thai_smo\n";
    const ElementOf row = [&collation](uint32_t value) {
        return hex(collation.row_of(value), 4);
    };
    TableDescription table{"0000", {}};
    for (const std::string &range : locale.characters)
        table.ranges.push_back({range, row});
    std::string text = "as_specified\n" + table_text(table, TableForm::tree);
    const size_t levels = collation.level_flags.size();
    text += std::to_string(collation.by_code_value) + " " +
            std::to_string(collation.weights.size() - 1) + " " + std::to_string(levels) + " " +
            std::to_string(collation.elements.size()) + " " +
            std::to_string(collation.expansions.size()) + " " +
            std::to_string(collation.highest_weight) + "\n";
    for (const uint16_t flags : collation.level_flags)
        text += hex(flags, 4);
    text += "\n";
    for (const auto &[characters, element_row] : collation.elements) {
        std::string entry = characters_text(characters);
        text += entry.substr(0, 1) + hex(element_row, 4) + entry.substr(1) + "\n";
    }
    for (const auto &characters : collation.expansions)
        text += characters_text(characters) + "\n";
    for (const auto &weights : collation.weights) {
        for (const uint16_t weight : weights)
            text += " " + hex(weight, 4);
        text += "\n";
    }
    return text;
}

std::string lco_text(const LocaleDescription &locale, TableForm form)
{
    std::string text = "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LINES=4\n"
                       "# " + locale.file_name + "\n" + locale.codeset + "\n";
    text += "### LC_CTYPE\n" + ctype_text(locale, form);
    text += "### LC_COLLATE\n" + collation_text(locale);
    const NumericTexts &numeric = locale.numeric;
    text += "### LC_NUMERIC\n" + counted(numeric.decimal_point) + counted(numeric.thousands) +
            grouping_text(numeric.grouping) + counted(numeric.positive_sign) +
            counted(numeric.negative_sign);
    const MonetaryTexts &money = locale.monetary;
    text += "### LC_MONETARY\n" + counted(money.international_symbol) + counted(money.symbol) +
            counted(money.decimal_point) + counted(money.thousands) +
            grouping_text(money.grouping) + counted(money.positive_sign) +
            counted(money.negative_sign);
    for (const int value : money.format)
        text += std::to_string(value) + " ";
    text += "\n### LC_TIME\n" + time_text(locale.time);
    const MessagesTexts &messages = locale.messages;
    text += "### LC_MESSAGES\n" + counted(messages.yes_expression) +
            counted(messages.no_expression) + counted(messages.yes) + counted(messages.no);
    return text;
}

} // namespace test

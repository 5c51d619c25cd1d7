// Shares no code with the library's reader, so that the two check each other. The tables go through
// the generator of locale tables, with each character's element as its text.
#include "testsupport/cvo_data.h"

#include <sstream>

namespace test
{

namespace
{

constexpr unsigned convertible = 0x10;

std::string bytes_text(const std::string &bytes)
{
    std::string text;
    for (const unsigned char byte : bytes)
        text += hex(byte, 2);
    return text;
}

std::string table_of(const CvoTable &table, TableForm form)
{
    TableDescription description{table.fallback ? cvo_element(*table.fallback) : "00", {}};
    for (const std::string &bytes : table.unmapped)
        description.ranges.push_back({bytes});
    for (const CvoEntry &entry : table.entries) {
        std::string range;
        for (const unsigned char byte : entry.source)
            range += (range.empty() ? "" : " ") + hex(byte, 2);
        description.ranges.push_back({range, always(cvo_element(entry))});
    }
    return table_text(description, form);
}

CvoEntry same(int byte, unsigned flags = 0)
{
    return {std::string(1, static_cast<char>(byte)), std::string(1, static_cast<char>(byte)),
            flags};
}

std::string pair(int first, int second)
{
    return {static_cast<char>(first), static_cast<char>(second)};
}

// The terminator and the rest of ASCII, unchanged.
std::vector<CvoEntry> ascii()
{
    std::vector<CvoEntry> entries{same(0, cvo_stop)};
    for (int byte = 1; byte < 0x80; byte++)
        entries.push_back(same(byte));
    return entries;
}

const CvoEntry question_mark{"", "?", cvo_substitute};

CvoFixture single_byte()
{
    CvoFixture fixture{"single_byte", {}, {}, "Caf\xE9 \xC0 la cr\xE8me: \xFF\xA0!"};
    CvoTable forward{ascii()}, backward{ascii()};
    for (int byte = 0xA0; byte <= 0xFF; byte++) {
        forward.entries.push_back({std::string(1, static_cast<char>(byte)),
                                   std::string(1, static_cast<char>(byte - 0x20))});
        backward.entries.push_back({std::string(1, static_cast<char>(byte - 0x20)),
                                    std::string(1, static_cast<char>(byte))});
    }
    forward.entries[0xA4 - 0xA0 + 0x80].target = "?"; // the currency sign has no place there
    forward.entries[0xA4 - 0xA0 + 0x80].flags = cvo_substitute;
    backward.unmapped = {"E0-FF"};
    backward.fallback = question_mark;
    fixture.forward.tables = {forward};
    fixture.backward.tables = {backward};
    return fixture;
}

// ISO 8859-1 and a 2-byte code set whose units are the 8859-1 values, stored low byte first.
CvoFixture two_byte()
{
    CvoFixture fixture{"two_byte",
                       {},
                       {},
                       "Gr\xFC\xDF"
                       "e \xA9 2024\x7F\x01"};
    CvoTable forward, backward;
    for (int byte = 0; byte <= 0xFF; byte++) {
        const unsigned flags = byte == 0 ? unsigned{cvo_stop} : 0u;
        forward.entries.push_back({std::string(1, static_cast<char>(byte)), pair(0, byte), flags});
        backward.entries.push_back({pair(0, byte), std::string(1, static_cast<char>(byte)), flags});
    }
    backward.entries.push_back({pair(0x20, 0xAC), "?", cvo_substitute});
    fixture.forward = CvoDescription{.target_min_len = 2,
                                     .target_max_len = 2,
                                     .expansion = 2,
                                     .tables = {forward},
                                     .form = TableForm::paged};
    fixture.backward = CvoDescription{.source_min_len = 2,
                                      .source_max_len = 2,
                                      .expansion = 0.5,
                                      .tables = {backward},
                                      .form = TableForm::paged};
    return fixture;
}

// JIS rows 0x30 and 0x31 in EUC form, A1 to FE twice, and as Shift-JIS computes them.
std::string shift_jis(int row, int cell)
{
    const int first = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const int second = cell + (row % 2 ? (cell < 0x60 ? 0x1F : 0x20) : 0x7E);
    return pair(first, second);
}

constexpr int first_row = 0x30, last_row = 0x31;

CvoFixture multibyte()
{
    CvoFixture fixture{"multibyte",
                       {},
                       {},
                       "x\xB0\xA1\x8E\xB1 \xB1\xFE\xB0\xDF"
                       "end\x8E\xDF"};
    CvoTable forward{ascii(), {"A1-FE A1-FE", "8E A1-DF"}}, backward{ascii(), {"81-9F 40-FC"}};
    for (int kana = 0xA1; kana <= 0xDF; kana++) {
        forward.entries.push_back({pair(0x8E, kana), std::string(1, static_cast<char>(kana))});
        backward.entries.push_back({std::string(1, static_cast<char>(kana)), pair(0x8E, kana)});
    }
    for (int row = first_row; row <= last_row; row++)
        for (int cell = 0x21; cell <= 0x7E; cell++) {
            forward.entries.push_back({pair(row | 0x80, cell | 0x80), shift_jis(row, cell)});
            backward.entries.push_back({shift_jis(row, cell), pair(row | 0x80, cell | 0x80)});
        }
    fixture.forward = CvoDescription{.target_max_len = 2,
                                     .source_max_len = 2,
                                     .tables = {forward},
                                     .form = TableForm::paged,
                                     .more_header_lines = {"SOURCE=euc-like", "TARGET=sjis-like"}};
    fixture.backward = CvoDescription{
        .target_max_len = 2, .source_max_len = 2, .expansion = 2, .tables = {backward}};
    return fixture;
}

// The EUC-like code set, and one that shifts out with SO for its 7-bit 2-byte characters.
CvoFixture stateful()
{
    CvoFixture fixture{"stateful", {}, {}, "A\xB0\xA1\xB0\xA2z \xB1\xFE"};
    CvoTable forward{ascii(), {"A1-FE A1-FE"}}, unshifted{ascii()}, shifted{{same(0, cvo_stop)}};
    unshifted.entries.push_back({"\x0E", "", cvo_switch});
    shifted.entries.push_back({"\x0F", "", cvo_switch});
    for (int row = first_row; row <= last_row; row++)
        for (int cell = 0x21; cell <= 0x7E; cell++) {
            forward.entries.push_back({pair(row | 0x80, cell | 0x80), pair(row, cell), cvo_shift});
            shifted.entries.push_back({pair(row, cell), pair(row | 0x80, cell | 0x80)});
        }
    fixture.forward = CvoDescription{.output_stateful = true,
                                     .shift_sequences = {"\x0E", "\x0F"},
                                     .target_max_len = 2,
                                     .source_max_len = 2,
                                     .expansion = 2,
                                     .tables = {forward}};
    fixture.backward = CvoDescription{.target_max_len = 2,
                                      .source_max_len = 2,
                                      .tables = {unshifted, shifted},
                                      .form = TableForm::paged};
    return fixture;
}

} // namespace

std::string cvo_element(const CvoEntry &entry)
{
    const unsigned leaf = entry.leaf.value_or(entry.target.size() | convertible | entry.flags);
    return hex(leaf, 2) + bytes_text(entry.target);
}

std::string cvo_text(const CvoDescription &d)
{
    std::ostringstream text;
    text << "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\n"
         << "HEADER_LINES=" << 3 + d.more_header_lines.size() << "\n";
    for (const std::string &line : d.more_header_lines)
        text << line << "\n";
    text << (d.tables.size() > 1) << " " << d.output_stateful << "\n";
    for (const std::string &sequence : d.shift_sequences)
        text << hex(sequence.size(), 1) << bytes_text(sequence);
    text << "\n"
         << d.target_min_len << " " << d.target_max_len << " 0 0 " << d.source_min_len << " "
         << d.source_max_len << " 0\n"
         << d.expansion << "\n";
    for (const CvoTable &table : d.tables)
        text << table_of(table, d.form);
    return text.str();
}

std::vector<CvoFixture> cvo_fixtures()
{
    return {single_byte(), two_byte(), multibyte(), stateful()};
}

} // namespace test

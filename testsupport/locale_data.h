// Writes the locale library's data files, which outside tools compile, from readable descriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test
{

// Upper-case hex with leading zeros, as the data files have it.
std::string hex(uint32_t value, int digits);

// Gives the text of a character's element from the character's wide value.
using ElementOf = std::function<std::string(uint32_t)>;

// The same element for every character.
ElementOf always(std::string element);

struct CharacterRange {
    // The values of each byte in turn, in hex: "00-7F", or "81-FE 40-FE" for two-byte characters.
    std::string bytes;
    ElementOf element = nullptr; // null: the table's default
};

struct TableDescription {
    std::string default_element;        // as text, such as "0000"
    std::vector<CharacterRange> ranges; // a later range overrides an earlier one
};

enum class TableForm { tree, paged };

// The text form of a zm_table. The paged form lists equal pages once.
std::string table_text(const TableDescription &table, TableForm form);

struct CodeSetName {
    std::string name;
    uint32_t number;
};

// A code-set registry file.
std::string registry_text(const std::vector<CodeSetName> &names);

} // namespace test

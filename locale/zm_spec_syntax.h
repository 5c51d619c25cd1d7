// The syntax that specifiers and locale file names share. Nothing here consults the registry, and
// the parsers accept the widest form; each operation adds its own limits.
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_text.h"

#include <optional>
#include <span>

inline constexpr zm_per_category<std::string_view> ZM_CATEGORY_NAMES = {
    {"ZM_CTYPE", "ZM_COLLATE", "ZM_NUMERIC", "ZM_MONETARY", "ZM_TIME", "ZM_MESSAGES"}};
inline constexpr std::string_view ZM_ENTRY_EQUALS = " = ";
inline constexpr std::string_view ZM_ENTRY_SEPARATOR = " ; ";
inline constexpr std::string_view ZM_LOCALE_FILE_SUFFIX = ".lco";

inline constexpr size_t ZM_LANGUAGE_TERRITORY_LENGTH = 5; // "en_US"
inline constexpr size_t ZM_CODESET_HEX_DIGITS = 4;
inline constexpr size_t ZM_MAX_MODIFIER_LENGTH = 4;
inline constexpr size_t ZM_MAX_SPEC_LENGTH = 32;
inline constexpr size_t ZM_MAX_SPEC_LIST_LENGTH = 285; // six entries of that length

using zm_spec_text = zm_text<ZM_MAX_SPEC_LIST_LENGTH>;

// Which category's name begins the text: 1 ZM_CTYPE, 2 ZM_COLLATE, 3 ZM_TIME, 4 ZM_MONETARY,
// 5 ZM_NUMERIC, 6 ZM_MESSAGES, or 0 for none. This index is not the category's number.
int zm_category_from_name(std::string_view text, size_t *length);

bool zm_is_language_territory(std::string_view text);

// ll_tt[.codeset[@modifier]]
struct zm_simple_spec {
    std::string_view language_territory;
    std::string_view codeset;  // empty when there is none
    std::string_view modifier; // without the "@"
};
std::optional<zm_simple_spec> zm_parse_simple_spec(std::string_view text);

// The same where no file name is made of it: such a code set may not hold a ";".
std::optional<zm_simple_spec> zm_parse_entry_spec(std::string_view text);

// What names one locale file.
struct zm_locale_id {
    std::string_view language_territory;
    uint16_t codeset;
    std::string_view modifier;
};

// ll_tt, a backslash or slash, up to 4 hex digits, and as the modifier whatever precedes a ".".
std::optional<zm_locale_id> zm_parse_locale_file_name(std::string_view name);

// en_us\0333euro.lco
zm_spec_text zm_locale_file_name(const zm_locale_id &id);

// Appends what follows the territory in a specifier that has the code set as a number: .819@euro
void zm_add_codeset_and_modifier(zm_spec_text &text, const zm_locale_id &id);

// CATEGORY = value[ ; ]
struct zm_spec_entry {
    int category;
    std::string_view value;     // a specifier or a file name, not examined
    std::string_view separator; // ZM_ENTRY_SEPARATOR, or empty
};

// The per-category form, in the text's own order.
struct zm_spec_list {
    zm_spec_entry storage[ZM_CATEGORY_COUNT];
    size_t count;
    std::string_view rest; // what follows the last entry that could be taken

    std::span<const zm_spec_entry> entries() const { return {storage, count}; }
    bool is_whole_text() const { return count > 0 && rest.empty(); }
};

// Takes entries from the front of the text until one is malformed or repeats a category.
zm_spec_list zm_split_spec_list(std::string_view text);

// Appends "CATEGORY = ".
zm_spec_text &zm_start_entry(zm_spec_text &text, int category);

// A component as the component list keeps it, and how one is read from a line that the record
// matcher filled with the component file's fixed layout:
//
//     type,name,description,compact,custom,typical,include_size,size,special_flags,comment,hidden
//
// followed by the values of the extra fields, in the order of the extra-field name list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t component_tag_size = 256;   // name, description and comment tags
inline constexpr size_t component_flags_size = 512; // special flags and extra fields

enum component_level { level_top = 0, level_sub = 1, level_subsub = 2 };

enum component_flag : uint32_t {
    flag_compact = 1,
    flag_custom = 2,
    flag_typical = 4,
    flag_include_size = 8, // its size counts into its parent's
};

struct ComponentEntry {
    ComponentEntry *prev;
    ComponentEntry *next;
    int level;                                // a component_level
    bool selected;                            // 1 after reading
    bool visible;                             // 0 when the record says hidden
    bool returned;                            // by the current selected walk
    uint32_t flags;                           // component_flag bits
    char name[component_tag_size];            // the component's tag
    char description[component_tag_size];     // tag of its description, or empty
    char special_flags[component_flags_size]; // free text, or empty
    int32_t size;                             // bytes
    char comment[component_tag_size];         // tag of its comment, or empty
    char extra[component_flags_size];         // name=value pairs of the extra fields, by commas
};

// Fills a zeroed entry. Every comma separates, so an empty value keeps its place. Values beyond
// the layout are paired with the same-numbered names of `extra_names`, a comma-separated list;
// those without a name, and those that are "<none>", are left out.
void parse_component_line(ComponentEntry &entry, std::string_view line,
                          std::string_view extra_names);

// Leading decimal digits, held at `limit` instead of wrapping; 0 when there are none.
int64_t leading_decimal(std::string_view text, int64_t limit);

// The n-th item (from 1) of a comma-separated list, or empty when it has fewer.
std::string_view list_item(std::string_view list, size_t n);

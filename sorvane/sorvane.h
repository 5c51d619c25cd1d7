// sorvane.dll is a resource-only library: its entry point accepts every notification and it exports
// nothing. What resources it holds is stated once, in sorvane.manifest; this header reads that
// table, for the generator that writes the resource script at build time and for the tests that
// check the built library against it. Portable: the generator runs on the build machine.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane
{

constexpr uint16_t english_us = 1033;
constexpr uint16_t english_canada = 4105;

// A resource type or name: a number, or a name when `name` is not empty.
struct ResourceId {
    uint16_t number = 0;
    std::string name;

    auto operator<=>(const ResourceId &) const = default;
    std::string text() const { return name.empty() ? std::to_string(number) : name; }
};

enum class Kind {
    dialog,
    helpmap, // pairs {control, help context}, under the dialog's identifier
    dlginit, // combo-box entries of a dialog
    string,  // one string; the library holds the blocks of 16
    menu,
    accelerator,
    bitmap,
    dib,    // a packed device-independent bitmap, of a type of its own
    cursor, // one cursor image
    cursor_group,
    icon, // one icon image
    icon_group,
    rcdata,
    wave,
    textinclude,
    version,
    toolbar,
    toolbar_config,
    table,
    messagetable,
};

struct KindInfo {
    Kind kind;
    const char *keyword; // in the manifest
    ResourceId type;     // in the library
    bool may_be_named;
};

// Every kind, in the order of Kind.
const std::vector<KindInfo> &kinds();
const KindInfo &info(Kind kind);

// Resource types that the platform's headers name; the generator does not include them.
namespace type
{
constexpr uint16_t cursor = 1, bitmap = 2, icon = 3, menu = 4, dialog = 5, string = 6,
                   accelerator = 9, rcdata = 10, messagetable = 11, group_cursor = 12,
                   group_icon = 14, version = 16;
// The class library's own types, and the application's.
constexpr uint16_t dlginit = 240, toolbar = 241, helpmap = 4096, toolbar_config = 21504,
                   table = 27917;
} // namespace type

struct Row {
    int line; // in the manifest
    Kind kind;
    uint16_t language;
    unsigned images_each;        // group kinds: images in every group; else 0
    std::vector<ResourceId> ids; // the row's count of identifiers, expanded
    std::string family;
};

struct Manifest {
    std::vector<Row> rows;

    // The rows of one kind, in manifest order.
    std::vector<const Row *> rows_of(Kind kind) const;
};

// Reads the manifest's text. Returns what is wrong ("line 12: ..."), or an empty text.
std::string read_manifest(std::string_view text, Manifest &manifest);

// The string table block that holds a string.
constexpr uint16_t string_block(uint16_t id)
{
    return static_cast<uint16_t>(id / 16 + 1);
}

// One resource of the library as the platform enumerates it.
struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language;

    auto operator<=>(const Resource &) const = default;
};

// Every resource that the library holds; the strings give their blocks.
std::vector<Resource> resources(const Manifest &manifest);

// What the placeholder content of the library is made of.
constexpr char version_text[] = "3.00.0278";
constexpr uint16_t version_numbers[4] = {3, 0, 0, 278};
constexpr uint16_t button_width = 16, button_height = 15;
constexpr uint16_t first_command = 32771, commands = 17; // of the toolbar, menus and shortcuts
constexpr unsigned table_bytes = 4663;

} // namespace sorvane

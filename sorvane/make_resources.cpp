// make_resources MANIFEST DIRECTORY
//
// Runs on the build machine and writes DIRECTORY/sorvane.rc with the pictures, cursors, icons,
// sound and binary records that it names, all from the manifest. The content is placeholder: a
// dialog shows its family, a string names its identifier. Cursor and icon images and their
// groups are written as raw resources of their numbered types, because the resource compiler
// would number the images itself, cursors and icons from 1 each, and they must not collide.
#include "sorvane/resource_layouts.h"
#include "sorvane/sorvane.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace
{

using namespace sorvane;

using bytes = std::string;

// The layouts are copied out of memory as they are.
static_assert(std::endian::native == std::endian::little);

template <typename T> void append(bytes &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void append16(bytes &out, uint16_t value)
{
    append(out, value);
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

class Generator
{
public:
    Generator(const Manifest &manifest, std::string directory)
        : manifest_(manifest), directory_(std::move(directory))
    {
    }

    bool write();

private:
    // Writes a file beside the script; the script names it by its full path.
    std::string file(const std::string &name, const bytes &content);
    void language(uint16_t id);
    void raw(const ResourceId &type, const ResourceId &name, const std::string &path);

    void dialog(const Row &row, const ResourceId &id);
    void strings(const Row &row);
    void menu(const ResourceId &id, unsigned index);
    void accelerators(const ResourceId &id, unsigned index);
    void version(const ResourceId &id, uint16_t language);
    bool images(Kind image_kind, Kind group_kind);

    bool has(Kind kind, const ResourceId &id) const;

    const Manifest &manifest_;
    std::string directory_;
    std::ostringstream script_;
    bool failed_ = false;
};

std::string Generator::file(const std::string &name, const bytes &content)
{
    const std::string path = directory_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        failed_ = true;
    }
    return path;
}

void Generator::language(uint16_t id)
{
    script_ << "LANGUAGE " << (id & 0x3FF) << ", " << (id >> 10) << "\n";
}

void Generator::raw(const ResourceId &type, const ResourceId &name, const std::string &path)
{
    script_ << name.text() << " " << type.text() << " " << quoted(path) << "\n";
}

bool Generator::has(Kind kind, const ResourceId &id) const
{
    for (const Row *row : manifest_.rows_of(kind))
        for (const ResourceId &other : row->ids)
            if (other == id)
                return true;
    return false;
}

// A placeholder picture: one colour, in 4 bits a pixel, without the file header when packed.
bytes picture(int width, int height, uint8_t colour, bool packed)
{
    const uint32_t stride = (width * 4 + 31) / 32 * 4;
    const uint32_t bits_size = stride * height;
    const uint32_t bits_offset = sizeof(BitmapFileHeader) + sizeof(BitmapInfoHeader) + 16 * 4;
    bytes out;
    if (!packed)
        append(out, BitmapFileHeader{0x4D42, bits_offset + bits_size, {0, 0}, bits_offset});
    append(out, BitmapInfoHeader{40, width, height, 1, 4, 0, bits_size, 0, 0, 0, 0});
    for (unsigned i = 0; i < 16; i++) {
        const uint8_t level = i & 8 ? 255 : 128;
        append(out, Rgbquad{uint8_t(i & 1 ? level : 0), uint8_t(i & 2 ? level : 0),
                            uint8_t(i & 4 ? level : 0), 0});
    }
    out.append(bits_size, static_cast<char>(colour << 4 | colour));
    return out;
}

// An image of a cursor (with its hot spot, monochrome) or an icon (16 colours): a black cross
// on a transparent square.
bytes cursor_or_icon_image(bool cursor, int size)
{
    const int bits = cursor ? 1 : 4;
    const uint32_t colour_stride = (size * bits + 31) / 32 * 4;
    const uint32_t mask_stride = (size + 31) / 32 * 4;
    bytes out;
    if (cursor)
        append(out, CursorHotspot{uint16_t(size / 2), uint16_t(size / 2)});
    append(out, BitmapInfoHeader{40, size, size * 2, 1, uint16_t(bits), 0,
                                 (colour_stride + mask_stride) * size, 0, 0, 0, 0});
    for (unsigned i = 0; i < (1u << bits); i++)
        append(out, Rgbquad{uint8_t(i ? 255 : 0), uint8_t(i ? 255 : 0), uint8_t(i ? 255 : 0), 0});
    out.append(colour_stride * size, '\0');
    for (int y = 0; y < size; y++)
        for (uint32_t x = 0; x < mask_stride; x++) {
            uint8_t mask = 0xFF;
            if (y == size / 2)
                mask = 0;
            else if (x == uint32_t(size / 16))
                mask = 0x7F; // the middle column
            out += static_cast<char>(x * 8 < uint32_t(size) ? mask : 0xFF);
        }
    return out;
}

void Generator::dialog(const Row &row, const ResourceId &id)
{
    const bool help = has(Kind::helpmap, id);
    const bool combo = has(Kind::dlginit, id);
    // DS_MODALFRAME, WS_POPUP, WS_CAPTION and WS_SYSMENU: the script has no header for names.
    script_ << id.text() << " DIALOG 0, 0, 220, 90\n"
            << "STYLE 0x80C80080\nCAPTION " << quoted(row.family) << "\n"
            << "FONT 8, \"MS Sans Serif\"\nBEGIN\n"
            << "    LTEXT \"Dialog " << id.text() << "\", 1000, 7, 7, 206, 8\n";
    if (combo) // CBS_DROPDOWNLIST, WS_VSCROLL and WS_TABSTOP
        script_ << "    COMBOBOX 1001, 7, 20, 120, 60, 0x00210003\n";
    script_ << "    DEFPUSHBUTTON \"OK\", 1, 49, 69, 50, 14\n"
            << "    PUSHBUTTON \"Cancel\", 2, 105, 69, 50, 14\n";
    if (help)
        script_ << "    PUSHBUTTON \"&Help\", 9, 161, 69, 50, 14\n";
    script_ << "END\n";

    if (help) {
        bytes map;
        for (uint32_t control : {1000u, 1001u, 1u, 2u, 9u})
            if (control != 1001 || combo)
                append(map, HelpPair{control, uint32_t(id.number) << 16 | control});
        append(map, HelpPair{0, 0});
        language(row.language);
        raw(info(Kind::helpmap).type, id, file("help_" + id.text() + ".bin", map));
    }
    if (combo) {
        bytes init;
        for (int entry = 1; entry <= 3; entry++) {
            const std::string text = "Choice " + std::to_string(entry);
            append(init, DlgInitRecord{1001, dlginit_add_string, uint32_t(text.size() + 1)});
            init.append(text.c_str(), text.size() + 1);
        }
        append16(init, 0);
        language(row.language);
        raw(info(Kind::dlginit).type, id, file("dlginit_" + id.text() + ".bin", init));
    }
}

void Generator::strings(const Row &row)
{
    script_ << "STRINGTABLE\nBEGIN\n";
    for (const ResourceId &id : row.ids)
        script_ << "    " << id.number << ", \"String " << id.number << "\"\n";
    script_ << "END\n";
}

// Every menu and shortcut table holds three of the toolbar's commands, all of them together.
uint16_t command(unsigned index, unsigned item)
{
    return static_cast<uint16_t>(first_command + (index * 3 + item) % commands);
}

void Generator::menu(const ResourceId &id, unsigned index)
{
    script_ << id.text() << " MENU\nBEGIN\n    POPUP \"Menu " << id.text() << "\"\n    BEGIN\n";
    for (unsigned item = 0; item < 3; item++)
        script_ << "        MENUITEM \"Command " << command(index, item) << "\", "
                << command(index, item) << "\n";
    script_ << "    END\nEND\n";
}

void Generator::accelerators(const ResourceId &id, unsigned index)
{
    script_ << id.text() << " ACCELERATORS\nBEGIN\n";
    for (unsigned item = 0; item < 3; item++)
        script_ << "    \"" << item + 1 << "\", " << command(index, item) << ", VIRTKEY, CONTROL\n";
    script_ << "END\n";
}

// The texts are in the resource's own language, in the Windows Latin 1 code page.
void Generator::version(const ResourceId &id, uint16_t language)
{
    char block[9];
    std::snprintf(block, sizeof block, "%04X04E4", language);
    const auto *n = version_numbers;
    script_ << id.text() << " VERSIONINFO\n"
            << "FILEVERSION " << n[0] << ", " << n[1] << ", " << n[2] << ", " << n[3] << "\n"
            << "PRODUCTVERSION " << n[0] << ", " << n[1] << ", " << n[2] << ", " << n[3] << "\n"
            << "FILEFLAGSMASK 0x3F\nFILEFLAGS 0\nFILEOS 0x40004\nFILETYPE 2\nFILESUBTYPE 0\n"
            << "BEGIN\n    BLOCK \"StringFileInfo\"\n    BEGIN\n        BLOCK \"" << block << "\"\n"
            << "        BEGIN\n"
            << "            VALUE \"FileDescription\", \"Resource library\"\n"
            << "            VALUE \"FileVersion\", " << quoted(version_text) << "\n"
            << "            VALUE \"InternalName\", \"sorvane\"\n"
            << "            VALUE \"OriginalFilename\", \"sorvane.dll\"\n"
            << "            VALUE \"ProductVersion\", " << quoted(version_text) << "\n"
            << "        END\n    END\n"
            << "    BLOCK \"VarFileInfo\"\n    BEGIN\n"
            << "        VALUE \"Translation\", " << language << ", 1252\n    END\nEND\n";
}

// The images go to the groups in manifest order; a group of two has a large and a small one.
bool Generator::images(Kind image_kind, Kind group_kind)
{
    const bool cursor = image_kind == Kind::cursor;
    std::vector<std::pair<const Row *, ResourceId>> free_images;
    for (const Row *row : manifest_.rows_of(image_kind))
        for (const ResourceId &id : row->ids)
            free_images.emplace_back(row, id);
    auto next = free_images.begin();
    std::map<int, std::string> paths;
    for (const Row *group_row : manifest_.rows_of(group_kind))
        for (const ResourceId &group : group_row->ids) {
            bytes directory;
            append(directory,
                   GroupHeader{0, uint16_t(cursor ? 2 : 1), uint16_t(group_row->images_each)});
            for (unsigned i = 0; i < group_row->images_each; i++, next++) {
                if (next == free_images.end())
                    return false;
                const int size = i == 0 ? 32 : 16;
                const bytes image = cursor_or_icon_image(cursor, size);
                auto &path = paths[size];
                if (path.empty())
                    path =
                        file(std::string(info(image_kind).keyword) + std::to_string(size) + ".bin",
                             image);
                language(next->first->language);
                raw(info(image_kind).type, next->second, path);
                const auto bytes_in_image = uint32_t(image.size());
                if (cursor)
                    append(directory, CursorGroupEntry{uint16_t(size), uint16_t(size * 2), 1, 1,
                                                       bytes_in_image, next->second.number});
                else
                    append(directory, IconGroupEntry{uint8_t(size), uint8_t(size), 16, 0, 1, 4,
                                                     bytes_in_image, next->second.number});
            }
            language(group_row->language);
            raw(info(group_kind).type, group,
                file(std::string(info(group_kind).keyword) + "_" + group.text() + ".bin",
                     directory));
        }
    return next == free_images.end();
}

bytes counted(std::string_view text)
{
    return static_cast<char>(text.size()) + std::string(text);
}

bool Generator::write()
{
    script_ << "// Generated by make_resources from sorvane.manifest.\n";
    unsigned menus = 0, tables = 0, row_number = 0;
    std::map<std::pair<int, uint8_t>, std::string> pictures; // by width and colour
    // The second names the class library's resource header.
    const char *const editor_texts[] = {"resource.h", "#include \"afxres.h\"\r\n", "\r\n"};
    for (const Row &row : manifest_.rows) {
        const ResourceId &type = info(row.kind).type;
        if (row.kind == Kind::string) {
            language(row.language);
            strings(row);
            continue;
        }
        row_number++;
        for (const ResourceId &id : row.ids) {
            const std::string name = std::string(info(row.kind).keyword) + "_" + id.text();
            language(row.language);
            switch (row.kind) {
            case Kind::dialog:
                dialog(row, id);
                break;
            case Kind::menu:
                menu(id, menus++);
                break;
            case Kind::accelerator:
                accelerators(id, tables++);
                break;
            case Kind::bitmap: {
                // A toolbar's buttons are one strip under the toolbar's identifier.
                const int width = has(Kind::toolbar, id) ? button_width * commands : button_width;
                const auto colour = uint8_t(1 + row_number % 15);
                auto &path = pictures[{width, colour}];
                if (path.empty())
                    path = file("picture_" + std::to_string(width) + "_" + std::to_string(colour) +
                                    ".bmp",
                                picture(width, button_height, colour, false));
                script_ << id.text() << " BITMAP " << quoted(path) << "\n";
                break;
            }
            case Kind::dib:
                raw(type, id, file(name + ".bin", picture(48, 48, uint8_t(id.number % 15), true)));
                break;
            case Kind::rcdata: {
                bytes item = "Raw data " + id.text();
                item.resize(16, '\0');
                raw(type, id, file(name + ".bin", item));
                break;
            }
            case Kind::wave: {
                // A tenth of a second of a square wave, 11,025 8-bit samples a second, mono.
                const uint32_t samples = 1102;
                bytes wave = "RIFF";
                append(wave, uint32_t(4 + 24 + 8 + samples));
                wave += "WAVEfmt ";
                append(wave, uint32_t(16));
                for (uint16_t field : {1, 1})
                    append16(wave, field);
                for (uint32_t field : {11025, 11025})
                    append(wave, field);
                for (uint16_t field : {1, 8})
                    append16(wave, field);
                wave += "data";
                append(wave, samples);
                for (uint32_t i = 0; i < samples; i++)
                    wave += static_cast<char>(i / 12 % 2 ? 0xA0 : 0x60);
                raw(type, id, file(name + ".bin", wave));
                break;
            }
            case Kind::textinclude:
                if (id.number > 3) {
                    std::fprintf(stderr, "line %d: the resource editor has three texts\n",
                                 row.line);
                    return false;
                }
                raw(type, id,
                    file(name + ".bin", bytes(editor_texts[id.number - 1],
                                              std::strlen(editor_texts[id.number - 1]) + 1)));
                break;
            case Kind::version:
                version(id, row.language);
                break;
            case Kind::toolbar: {
                bytes toolbar;
                append(toolbar, ToolbarHeader{1, button_width, button_height, commands});
                for (uint16_t i = 0; i < commands; i++)
                    append16(toolbar, uint16_t(first_command + i));
                raw(type, id, file(name + ".bin", toolbar));
                break;
            }
            case Kind::toolbar_config: {
                // Counted texts, then the number of bars and each bar: its identifier, 1 when
                // shown, and its buttons.
                bytes set =
                    counted("Sorvane") + counted("3.00") + counted("Toolbar Configuration File");
                const auto toolbars = manifest_.rows_of(Kind::toolbar);
                uint16_t bars = 0;
                for (const Row *toolbar : toolbars)
                    bars = uint16_t(bars + toolbar->ids.size());
                append16(set, bars);
                for (const Row *toolbar : toolbars)
                    for (const ResourceId &bar : toolbar->ids) {
                        for (uint16_t field : {bar.number, uint16_t(1), commands})
                            append16(set, field);
                        for (uint16_t i = 0; i < commands; i++)
                            append16(set, uint16_t(first_command + i));
                    }
                raw(type, id, file(name + ".bin", set));
                break;
            }
            case Kind::table: {
                bytes table;
                for (unsigned i = 0; i < table_bytes; i++)
                    table += static_cast<char>((i * 7 + id.number) & 0xFF);
                raw(type, id, file(name + ".bin", table));
                break;
            }
            case Kind::messagetable: {
                const uint32_t lines = 5;
                bytes table;
                append(table, uint32_t(1));
                append(table, MessageTableBlock{1, lines, 4 + sizeof(MessageTableBlock)});
                for (uint32_t line = 1; line <= lines; line++) {
                    std::string text = "Module " + std::to_string(line) + "\r\n";
                    text.resize((text.size() + 4) / 4 * 4, '\0');
                    append(table, MessageEntryHeader{uint16_t(4 + text.size()), 0});
                    table += text;
                }
                raw(type, id, file(name + ".bin", table));
                break;
            }
            case Kind::helpmap: // with their dialogs
            case Kind::dlginit:
            case Kind::cursor: // with their groups
            case Kind::icon:
            case Kind::cursor_group:
            case Kind::icon_group:
            case Kind::string:
                break;
            }
        }
    }
    if (!images(Kind::cursor, Kind::cursor_group) || !images(Kind::icon, Kind::icon_group)) {
        std::fprintf(stderr, "the cursor or icon groups do not take all images\n");
        return false;
    }
    file("sorvane.rc", script_.str());
    return !failed_;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_resources MANIFEST DIRECTORY\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    Manifest manifest;
    if (const std::string problem = read_manifest(text, manifest); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    return Generator(manifest, argv[2]).write() ? 0 : 1;
}

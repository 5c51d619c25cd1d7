// A host of sorvane.dll: loads it as a library and as a data file, finds its resources through the
// platform's calls, and holds them against the manifest that they were generated from, and the
// manifest against the totals that the library is meant to have.
#include "sorvane/sorvane.h"

#include "common/win_handle.h"
#include "testsupport/desktop.h"
#include "testsupport/files.h"
#include "testsupport/pe_exports.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{

using sorvane::Kind;
using sorvane::Resource;
using sorvane::ResourceId;
using testing::ElementsAre;
using testing::IsEmpty;

const sorvane::Manifest &manifest()
{
    static const sorvane::Manifest read = [] {
        sorvane::Manifest manifest;
        const std::string problem = read_manifest(test::read_file(SORVANE_MANIFEST), manifest);
        if (!problem.empty())
            ADD_FAILURE() << SORVANE_MANIFEST << ": " << problem;
        return manifest;
    }();
    return read;
}

ResourceId id_of(LPCSTR text)
{
    return IS_INTRESOURCE(text) ? ResourceId{LOWORD(reinterpret_cast<ULONG_PTR>(text)), ""}
                                : ResourceId{0, text};
}

LPCSTR win(const ResourceId &id)
{
    return id.name.empty() ? MAKEINTRESOURCEA(id.number) : id.name.c_str();
}

ResourceId numbered(uint16_t type)
{
    return {type, ""};
}

struct Enumeration {
    std::vector<Resource> resources;
    ResourceId type, name;
};

BOOL CALLBACK add_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param)
{
    auto &found = *reinterpret_cast<Enumeration *>(param);
    found.resources.push_back({found.type, found.name, language});
    return TRUE;
}

BOOL CALLBACK add_name(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    reinterpret_cast<Enumeration *>(param)->name = id_of(name);
    return EnumResourceLanguagesA(module, type, name, add_language, param);
}

BOOL CALLBACK add_type(HMODULE module, LPSTR type, LONG_PTR param)
{
    reinterpret_cast<Enumeration *>(param)->type = id_of(type);
    return EnumResourceNamesA(module, type, add_name, param);
}

std::vector<Resource> enumerate(HMODULE module)
{
    Enumeration found;
    EnumResourceTypesA(module, add_type, reinterpret_cast<LONG_PTR>(&found));
    std::sort(found.resources.begin(), found.resources.end());
    return found.resources;
}

// The identifiers of one kind in the manifest, and the row of each.
std::map<ResourceId, const sorvane::Row *> manifest_ids(Kind kind)
{
    std::map<ResourceId, const sorvane::Row *> ids;
    for (const sorvane::Row *row : manifest().rows_of(kind))
        for (const ResourceId &id : row->ids)
            ids[id] = row;
    return ids;
}

template <typename T> T field(std::string_view data, size_t offset)
{
    T value{};
    if (offset + sizeof value <= data.size())
        std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

// A dialog template, as far as the checks need it.
struct Template {
    DWORD style = 0;
    std::string caption;
    struct Control {
        uint16_t id;
        uint16_t atom; // of the predefined class
        std::string text;
    };
    std::vector<Control> controls;
    bool whole = false; // every part was read, and nothing is left over
};

// Reads a name or ordinal field of a template: null, 0xFFFF and a number, or a wide text.
size_t read_name(std::string_view data, size_t at, std::string &text, uint16_t &ordinal)
{
    ordinal = 0;
    if (field<uint16_t>(data, at) == 0xFFFF) {
        ordinal = field<uint16_t>(data, at + 2);
        return at + 4;
    }
    for (; at + 2 <= data.size(); at += 2) {
        const auto c = field<uint16_t>(data, at);
        if (c == 0)
            return at + 2;
        text += static_cast<char>(c);
    }
    return data.size() + 1;
}

Template read_template(std::string_view data)
{
    Template read;
    read.style = field<DWORD>(data, 0);
    const auto count = field<uint16_t>(data, 8);
    std::string menu, window_class, font;
    uint16_t ordinal;
    size_t at = read_name(data, 18, menu, ordinal);
    at = read_name(data, at, window_class, ordinal);
    at = read_name(data, at, read.caption, ordinal);
    if (read.style & DS_SETFONT)
        at = read_name(data, at + 2, font, ordinal);
    for (int i = 0; i < count && at <= data.size(); i++) {
        at = (at + 3) & ~size_t(3);
        Template::Control control{field<uint16_t>(data, at + 16), 0, ""};
        std::string class_name;
        at = read_name(data, at + 18, class_name, control.atom);
        at = read_name(data, at, control.text, ordinal);
        at += 2 + field<uint16_t>(data, at);
        read.controls.push_back(control);
    }
    read.whole = at == data.size();
    return read;
}

class Host : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(manifest().rows.empty()); }

    explicit Host(bool as_data = false)
        : module_(as_data ? LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)
                          : LoadLibraryA(path_.c_str()))
    {
    }

    void SetUp() override { ASSERT_TRUE(module_) << path_ << ": " << GetLastError(); }

    HMODULE module() const { return module_.get(); }

    // The resource's bytes; empty when it is missing.
    std::string_view data(const ResourceId &type, const ResourceId &name) const
    {
        const HRSRC found = FindResourceA(module(), win(name), win(type));
        const HGLOBAL loaded = found ? LoadResource(module(), found) : nullptr;
        if (!loaded)
            return {};
        return {static_cast<const char *>(LockResource(loaded)), SizeofResource(module(), found)};
    }

    std::string_view data(Kind kind, const ResourceId &name) const
    {
        return data(sorvane::info(kind).type, name);
    }

    std::string path_ = test::built_file("sorvane.dll");
    module_handle module_;
};

class Library : public Host, public testing::WithParamInterface<bool>
{
protected:
    Library() : Host(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Loaded, Library, testing::Values(false, true),
                         [](const auto &loaded) { return loaded.param ? "AsData" : "AsLibrary"; });

TEST_P(Library, EnumeratesExactlyTheManifestsResources)
{
    EXPECT_EQ(enumerate(module()), sorvane::resources(manifest()));
}

TEST_P(Library, FindsEveryResourceByTypeAndIdentifier)
{
    for (const Resource &resource : sorvane::resources(manifest()))
        EXPECT_FALSE(data(resource.type, resource.name).empty())
            << resource.type.text() << " " << resource.name.text();
    EXPECT_TRUE(data(numbered(sorvane::type::dialog), {0, "NOSUCHDIALOG"}).empty());
}

TEST_P(Library, LoadsEveryStringAndNoOther)
{
    const auto strings = manifest_ids(Kind::string);
    std::set<uint16_t> blocks;
    for (const auto &[id, row] : strings)
        blocks.insert(sorvane::string_block(id.number));
    for (uint16_t block : blocks)
        for (unsigned id = (block - 1) * 16u; id < block * 16u; id++) {
            char text[64] = "";
            const int length = LoadStringA(module(), id, text, sizeof text);
            if (strings.count({uint16_t(id), ""}))
                EXPECT_STREQ(text, ("String " + std::to_string(id)).c_str());
            else
                EXPECT_EQ(length, 0) << id;
        }
}

struct Summary {
    size_t count = 0, named = 0;
    std::set<uint16_t> numbers;
    std::set<uint16_t> languages;

    uint16_t first() const { return numbers.empty() ? 0 : *numbers.begin(); }
    uint16_t last() const { return numbers.empty() ? 0 : *numbers.rbegin(); }
};

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

// How many of the numbers fall into each range; the last count is of those in none.
std::vector<size_t> count_in(const std::set<uint16_t> &numbers, const Ranges &ranges)
{
    std::vector<size_t> counts(ranges.size() + 1);
    for (uint16_t number : numbers) {
        const auto range = std::find_if(ranges.begin(), ranges.end(), [&](const auto &range) {
            return range.first <= number && number <= range.second;
        });
        counts[range - ranges.begin()]++;
    }
    return counts;
}

class Totals : public Host
{
protected:
    Totals()
    {
        std::set<std::pair<ResourceId, ResourceId>> resources;
        for (const Resource &resource : enumerate(module())) {
            Summary &summary = of_type_[resource.type];
            summary.count++;
            summary.languages.insert(resource.language);
            if (resource.name.name.empty())
                summary.numbers.insert(resource.name.number);
            else
                summary.named++;
            if (!resources.insert({resource.type, resource.name}).second)
                twice_.push_back(resource.type.text() + " " + resource.name.text());
        }
    }

    const Summary &of(uint16_t type) { return of_type_[numbered(type)]; }
    const Summary &of(const char *type) { return of_type_[{0, type}]; }

    std::map<ResourceId, Summary> of_type_;
    std::vector<std::string> twice_; // resources in more than one language
};

TEST_F(Totals, AreThoseOfTheLibrarysDescription)
{
    namespace type = sorvane::type;
    struct Expected {
        uint16_t type;
        size_t count, named;
        uint16_t first, last; // 0: any
    };
    const Expected expected[] = {
        {type::menu, 45, 0, 123, 25602},
        {type::accelerator, 3, 0, 0, 0},
        {type::bitmap, 333, 4, 0, 0},
        {type::cursor, 107, 0, 0, 0},
        {type::group_cursor, 90, 0, 5421, 30988},
        {type::icon, 20, 0, 0, 0},
        {type::group_icon, 16, 0, 1, 20497},
        {type::rcdata, 3, 0, 0, 0},
        {type::version, 1, 0, 1, 1},
        {type::dlginit, 4, 0, 0, 0},
        {type::toolbar, 1, 0, 122, 122},
        {type::toolbar_config, 1, 0, 169, 169},
        {type::table, 1, 0, 27916, 27916},
        {type::messagetable, 1, 1, 0, 0},
        {type::string, 323, 0, 0, 0},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.type);
        EXPECT_EQ(of(e.type).count, e.count);
        EXPECT_EQ(of(e.type).named, e.named);
        if (e.first) {
            EXPECT_EQ(of(e.type).first(), e.first);
            EXPECT_EQ(of(e.type).last(), e.last);
        }
    }
    EXPECT_THAT(of(type::accelerator).numbers, ElementsAre(123, 12289, 30997));
    EXPECT_THAT(of(type::rcdata).numbers, ElementsAre(1210, 27904, 27905));
    EXPECT_THAT(of(type::dlginit).numbers, ElementsAre(9426, 9427, 12307, 21709));
    EXPECT_THAT(of("WAVE").numbers, ElementsAre(20480));
    EXPECT_THAT(of("TEXTINCLUDE").numbers, ElementsAre(1, 2, 3));

    // The two device-independent bitmaps have a type of their own; with the others they span
    // 58 to 30996.
    EXPECT_EQ(of("DIB").count, 2u);
    std::set<uint16_t> pictures = of(type::bitmap).numbers;
    pictures.insert(of("DIB").numbers.begin(), of("DIB").numbers.end());
    EXPECT_EQ(*pictures.begin(), 58);
    EXPECT_EQ(*pictures.rbegin(), 30996);

    // Icon images take the identifiers up to 127 that the cursor images leave.
    std::set<uint16_t> images = of(type::cursor).numbers;
    images.insert(of(type::icon).numbers.begin(), of(type::icon).numbers.end());
    EXPECT_EQ(images.size(), 127u);
    EXPECT_EQ(*images.begin(), 1);
    EXPECT_EQ(*images.rbegin(), 127);

    EXPECT_THAT(twice_, IsEmpty()) << "a resource in two languages";
    std::set<uint16_t> languages;
    for (const auto &[type, summary] : of_type_)
        languages.insert(summary.languages.begin(), summary.languages.end());
    EXPECT_THAT(languages, ElementsAre(1033, 4105));
    EXPECT_EQ(of_type_.size(), 20u) << "kinds of resource";
}

TEST_F(Totals, DialogsFallIntoTheirFamiliesWithAHelpMapEachWhereTheyHaveContextHelp)
{
    const Summary &dialogs = of(sorvane::type::dialog);
    EXPECT_NEAR(double(dialogs.count), 410, 10);
    EXPECT_EQ(dialogs.named, 1u);
    const Ranges families = {{118, 1101},    {6996, 7263},   {9300, 9503},   {12289, 12327},
                             {14336, 15104}, {20480, 20609}, {21700, 21798}, {22529, 23001},
                             {24002, 24026}, {24832, 24857}, {25344, 25349}, {27908, 27915},
                             {30721, 30723}};
    const std::vector<size_t> counts = count_in(dialogs.numbers, families);
    EXPECT_EQ(counts.back(), 0u) << "dialogs outside the families";
    EXPECT_EQ(std::count(counts.begin(), counts.end() - 1, 0), 0) << "empty families";
    EXPECT_EQ(dialogs.first(), 118);
    EXPECT_EQ(dialogs.last(), 30723);

    const Summary &help = of(sorvane::type::helpmap);
    EXPECT_EQ(help.named, 1u);
    EXPECT_TRUE(std::includes(dialogs.numbers.begin(), dialogs.numbers.end(), help.numbers.begin(),
                              help.numbers.end()));
    EXPECT_TRUE(std::includes(dialogs.numbers.begin(), dialogs.numbers.end(),
                              of(sorvane::type::dlginit).numbers.begin(),
                              of(sorvane::type::dlginit).numbers.end()));
}

TEST_F(Totals, StringsFallIntoTheirSevenFamilies)
{
    std::set<uint16_t> strings;
    for (uint16_t block : of(sorvane::type::string).numbers)
        for (unsigned id = (block - 1) * 16u; id < block * 16u; id++) {
            char text[64];
            if (LoadStringA(module(), id, text, sizeof text) > 0)
                strings.insert(uint16_t(id));
        }
    EXPECT_NEAR(double(strings.size()), 3290, 50);
    EXPECT_EQ(*strings.begin(), 1);
    EXPECT_NEAR(*strings.rbegin(), 61900, 100);
    const Ranges families = {{0, 1999},      {5000, 5999},   {7000, 7999},  {12000, 15999},
                             {20000, 25999}, {27000, 33999}, {53000, 61999}};
    const std::vector<size_t> counts = count_in(strings, families);
    EXPECT_EQ(counts.back(), 0u) << "strings outside the families";
    EXPECT_EQ(std::count(counts.begin(), counts.end() - 1, 0), 0) << "empty families";
}

// The toolbar's command identifiers, as its resource gives them.
std::set<uint16_t> toolbar_commands(std::string_view toolbar)
{
    std::set<uint16_t> commands;
    for (size_t at = 8; at + 2 <= toolbar.size(); at += 2)
        commands.insert(field<uint16_t>(toolbar, at));
    return commands;
}

TEST_P(Library, LoadsMenusAndShortcutsForTheToolbarsCommands)
{
    const std::set<uint16_t> toolbar = toolbar_commands(data(Kind::toolbar, {122, ""}));
    ASSERT_EQ(toolbar.size(), 17u);

    std::set<uint16_t> in_menus;
    for (const auto &[id, row] : manifest_ids(Kind::menu)) {
        const HMENU menu = LoadMenuA(module(), win(id));
        ASSERT_TRUE(menu) << id.text();
        EXPECT_EQ(GetMenuItemCount(menu), 1);
        char title[64] = "";
        GetMenuStringA(menu, 0, title, sizeof title, MF_BYPOSITION);
        EXPECT_EQ(title, "Menu " + id.text());
        const HMENU popup = GetSubMenu(menu, 0);
        for (int item = 0; item < GetMenuItemCount(popup); item++)
            in_menus.insert(uint16_t(GetMenuItemID(popup, item)));
        DestroyMenu(menu);
    }
    EXPECT_EQ(in_menus, toolbar);

    for (const auto &[id, row] : manifest_ids(Kind::accelerator)) {
        const HACCEL table = LoadAcceleratorsA(module(), win(id));
        ASSERT_TRUE(table) << id.text();
        ACCEL keys[8];
        const int count = CopyAcceleratorTableA(table, keys, 8);
        EXPECT_EQ(count, 3) << id.text();
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(keys[i].fVirt & (FVIRTKEY | FCONTROL), FVIRTKEY | FCONTROL);
            EXPECT_TRUE(toolbar.count(keys[i].cmd)) << keys[i].cmd;
        }
        DestroyAcceleratorTable(table);
    }
}

TEST_P(Library, LoadsBitmapsCursorsAndIcons)
{
    for (const auto &[id, row] : manifest_ids(Kind::bitmap)) {
        const HBITMAP bitmap = LoadBitmapA(module(), win(id));
        ASSERT_TRUE(bitmap) << id.text();
        BITMAP size{};
        GetObjectA(bitmap, sizeof size, &size);
        // The toolbar's buttons are one strip.
        EXPECT_EQ(size.bmWidth, id.number == 122 ? 17 * 16 : 16) << id.text();
        EXPECT_EQ(size.bmHeight, 15);
        DeleteObject(bitmap);
    }
    for (const auto &[id, row] : manifest_ids(Kind::dib)) {
        const std::string_view dib = data(Kind::dib, id);
        const auto &header = field<BITMAPINFOHEADER>(dib, 0);
        const size_t stride = (header.biWidth * header.biBitCount + 31) / 32 * 4;
        ASSERT_EQ(dib.size(), sizeof header + (4u << header.biBitCount) + stride * header.biHeight)
            << id.text();
        const HDC screen = GetDC(nullptr);
        const HBITMAP bitmap = CreateDIBitmap(
            screen, &header, CBM_INIT, dib.data() + sizeof header + (4u << header.biBitCount),
            reinterpret_cast<const BITMAPINFO *>(dib.data()), DIB_RGB_COLORS);
        EXPECT_TRUE(bitmap) << id.text();
        DeleteObject(bitmap);
        ReleaseDC(nullptr, screen);
    }
    for (const auto &[id, row] : manifest_ids(Kind::cursor_group)) {
        const HCURSOR cursor = LoadCursorA(module(), win(id));
        EXPECT_TRUE(cursor) << id.text();
        DestroyCursor(cursor);
    }
    for (const auto &[id, row] : manifest_ids(Kind::icon_group)) {
        const HICON icon = LoadIconA(module(), win(id));
        EXPECT_TRUE(icon) << id.text();
        DestroyIcon(icon);
    }
}

TEST_P(Library, HasDialogsThatShowTheirFamilies)
{
    const auto help = manifest_ids(Kind::helpmap);
    const auto combos = manifest_ids(Kind::dlginit);
    for (const auto &[id, row] : manifest_ids(Kind::dialog)) {
        SCOPED_TRACE(id.text());
        const Template dialog = read_template(data(Kind::dialog, id));
        EXPECT_TRUE(dialog.whole);
        EXPECT_EQ(dialog.caption, row->family);
        std::vector<std::pair<uint16_t, std::string>> controls;
        for (const Template::Control &control : dialog.controls)
            controls.emplace_back(control.id, control.text);
        std::vector<std::pair<uint16_t, std::string>> expected = {{1000, "Dialog " + id.text()}};
        if (combos.count(id))
            expected.emplace_back(1001, "");
        expected.insert(expected.end(), {{IDOK, "OK"}, {IDCANCEL, "Cancel"}});
        if (help.count(id))
            expected.emplace_back(IDHELP, "&Help");
        EXPECT_EQ(controls, expected);
    }
}

// The class library's layouts, read field by field.
TEST_P(Library, HelpMapsPairEveryControlOfTheirDialogWithAContext)
{
    for (const auto &[id, row] : manifest_ids(Kind::helpmap)) {
        SCOPED_TRACE(id.text());
        const std::string_view map = data(Kind::helpmap, id);
        const Template dialog = read_template(data(Kind::dialog, id));
        ASSERT_EQ(map.size(), 8 * (dialog.controls.size() + 1));
        std::set<uint32_t> contexts;
        for (size_t i = 0; i < dialog.controls.size(); i++) {
            EXPECT_EQ(field<uint32_t>(map, 8 * i), dialog.controls[i].id);
            const auto context = field<uint32_t>(map, 8 * i + 4);
            EXPECT_NE(context, 0u);
            contexts.insert(context);
        }
        EXPECT_EQ(contexts.size(), dialog.controls.size()) << "contexts used twice";
        EXPECT_EQ(map.substr(map.size() - 8), std::string(8, '\0'));
    }
}

TEST_P(Library, DialogInitialisationFillsTheCombosOfItsDialog)
{
    for (const auto &[id, row] : manifest_ids(Kind::dlginit)) {
        SCOPED_TRACE(id.text());
        const std::string_view init = data(Kind::dlginit, id);
        std::set<uint16_t> combos;
        for (const Template::Control &control : read_template(data(Kind::dialog, id)).controls)
            if (control.atom == 0x0085)
                combos.insert(control.id);
        std::vector<std::string> entries;
        size_t at = 0;
        while (at + 8 <= init.size() && field<uint16_t>(init, at) != 0) {
            EXPECT_TRUE(combos.count(field<uint16_t>(init, at)));
            EXPECT_EQ(field<uint16_t>(init, at + 2), 0x0403);
            const auto length = field<uint32_t>(init, at + 4);
            const std::string_view text = init.substr(at + 8, length);
            ASSERT_EQ(text.size(), length);
            ASSERT_EQ(text.find('\0'), length - 1) << "a terminated text";
            entries.emplace_back(text.substr(0, length - 1));
            at += 8 + length;
        }
        EXPECT_EQ(init.substr(at), std::string(2, '\0')) << "the end, and nothing after it";
        EXPECT_THAT(entries, ElementsAre("Choice 1", "Choice 2", "Choice 3"));
    }
}

TEST_P(Library, ToolbarAndItsSavedSetNameTheSameCommands)
{
    const std::string_view toolbar = data(Kind::toolbar, {122, ""});
    ASSERT_EQ(toolbar.size(), 8u + 2 * 17);
    EXPECT_EQ(toolbar.substr(0, 8), std::string_view("\1\0\20\0\17\0\21\0", 8))
        << "version 1, 16 by 15, 17 commands";
    const std::set<uint16_t> commands = toolbar_commands(toolbar);
    EXPECT_EQ(commands.size(), 17u);
    EXPECT_EQ(commands.count(0), 0u);

    const std::string_view set = data(Kind::toolbar_config, {169, ""});
    const std::string_view texts = "\7Sorvane\0043.00\32Toolbar Configuration File";
    ASSERT_EQ(set.substr(0, texts.size()), texts);
    const std::string_view bars = set.substr(texts.size());
    ASSERT_EQ(field<uint16_t>(bars, 0), 1) << "bars";
    EXPECT_EQ(field<uint16_t>(bars, 2), 122);
    EXPECT_EQ(field<uint16_t>(bars, 4), 1) << "shown";
    ASSERT_EQ(field<uint16_t>(bars, 6), 17);
    ASSERT_EQ(bars.size(), 8u + 2 * 17);
    EXPECT_EQ(bars.substr(8), toolbar.substr(8));
}

TEST_P(Library, CursorAndIconGroupsTakeEveryImageOnce)
{
    struct Images {
        Kind group, image;
        uint16_t type; // of the group
    };
    for (const Images &kinds :
         {Images{Kind::cursor_group, Kind::cursor, 2}, Images{Kind::icon_group, Kind::icon, 1}}) {
        std::multiset<uint16_t> taken;
        for (const auto &[id, row] : manifest_ids(kinds.group)) {
            SCOPED_TRACE(id.text());
            const std::string_view group = data(kinds.group, id);
            EXPECT_EQ(field<uint16_t>(group, 0), 0);
            EXPECT_EQ(field<uint16_t>(group, 2), kinds.type);
            const auto count = field<uint16_t>(group, 4);
            EXPECT_EQ(count, row->images_each);
            ASSERT_EQ(group.size(), 6u + 14 * count);
            for (size_t at = 6; at < group.size(); at += 14) {
                const auto image = field<uint16_t>(group, at + 12);
                taken.insert(image);
                EXPECT_EQ(field<uint32_t>(group, at + 8), data(kinds.image, {image, ""}).size())
                    << image;
            }
        }
        std::multiset<uint16_t> images;
        for (const auto &[id, row] : manifest_ids(kinds.image))
            images.insert(id.number);
        EXPECT_EQ(taken, images);
    }
}

TEST_P(Library, HoldsItsOtherItems)
{
    EXPECT_EQ(data(Kind::table, {27916, ""}).size(), 4663u);
    for (uint16_t id : {1210, 27904, 27905})
        EXPECT_FALSE(data(Kind::rcdata, {id, ""}).empty()) << id;

    using namespace std::string_view_literals;
    EXPECT_EQ(data(Kind::textinclude, {1, ""}), "resource.h\0"sv);
    EXPECT_EQ(data(Kind::textinclude, {2, ""}), "#include \"afxres.h\"\r\n\0"sv);
    EXPECT_EQ(data(Kind::textinclude, {3, ""}), "\r\n\0"sv);

    const std::string_view wave = data(Kind::wave, {20480, ""});
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(field<uint32_t>(wave, 4), wave.size() - 8);
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(field<uint16_t>(wave, 20), 1) << "PCM";
    EXPECT_EQ(wave.substr(36, 4), "data");
    EXPECT_EQ(field<uint32_t>(wave, 40), wave.size() - 44);

    // The message table is reached by its name, so the platform's message formatting, which
    // looks for table 1, does not find it.
    const std::string_view messages = data(Kind::messagetable, {0, "MODULES"});
    ASSERT_EQ(field<uint32_t>(messages, 0), 1u) << "blocks";
    const auto low = field<uint32_t>(messages, 4), high = field<uint32_t>(messages, 8);
    EXPECT_EQ(low, 1u);
    size_t at = field<uint32_t>(messages, 12);
    for (uint32_t id = low; id <= high; id++) {
        const auto length = field<uint16_t>(messages, at);
        ASSERT_TRUE(length >= 4 && length % 4 == 0) << length;
        EXPECT_EQ(field<uint16_t>(messages, at + 2), 0) << "ANSI";
        const std::string_view text = messages.substr(at + 4, length - 4);
        EXPECT_EQ(text.substr(0, text.find('\0')), "Module " + std::to_string(id) + "\r\n");
        at += length;
    }
    EXPECT_EQ(at, messages.size());
}

TEST(Sorvane, ExportsNothingAndItsEntryPointAcceptsEveryNotification)
{
    const std::string path = test::built_file("sorvane.dll");
    EXPECT_THAT(test::exported_names(path), IsEmpty());

    const module_handle library(LoadLibraryA(path.c_str()));
    ASSERT_TRUE(library);
    const auto *base = reinterpret_cast<const char *>(library.get());
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto entry = reinterpret_cast<BOOL(WINAPI *)(HINSTANCE, DWORD, void *)>(
        base + headers->OptionalHeader.AddressOfEntryPoint);
    for (DWORD reason :
         {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
        EXPECT_EQ(entry(library.get(), reason, nullptr), TRUE) << reason;
}

TEST(Sorvane, GivesItsVersionToTheVersionCalls)
{
    const std::string path = test::built_file("sorvane.dll");
    std::string block(GetFileVersionInfoSizeA(path.c_str(), nullptr), '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, DWORD(block.size()), block.data()));
    void *value;
    UINT size;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &size));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 278u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);
    for (const char *text : {"FileVersion", "ProductVersion"}) {
        ASSERT_TRUE(VerQueryValueA(block.data(),
                                   (std::string("\\StringFileInfo\\040904E4\\") + text).c_str(),
                                   &value, &size))
            << text;
        EXPECT_STREQ(static_cast<const char *>(value), "3.00.0278");
    }
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*static_cast<const DWORD *>(value), MAKELONG(1033, 1252));
}

TEST(SorvaneDialogs, AreCreatedByThePlatform)
{
    test::use_hidden_desktop();
    const module_handle library(LoadLibraryA(test::built_file("sorvane.dll").c_str()));
    ASSERT_TRUE(library);
    for (const auto &[id, row] : manifest_ids(Kind::dialog)) {
        const HWND dialog = CreateDialogParamA(library.get(), win(id), nullptr, nullptr, 0);
        ASSERT_TRUE(dialog) << id.text() << ": " << GetLastError();
        char caption[256] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_EQ(caption, row->family);
        EXPECT_TRUE(GetDlgItem(dialog, 1000));
        DestroyWindow(dialog);
    }
}

} // namespace

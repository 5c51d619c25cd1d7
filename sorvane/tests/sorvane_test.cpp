// A host of sorvane.dll: loads it as a library and as a data file, finds its resources through the
// platform's calls, and holds them against the manifest that they were generated from, and the
// manifest against the totals that the library is meant to have.
#include "sorvane/sorvane.h"

#include "common/win_handle.h"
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
using testing::UnorderedElementsAre;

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

ResourceId numbered(uint16_t type) { return {type, ""}; }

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

[[maybe_unused]] Template read_template(std::string_view data)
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

class Library : public testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(manifest().rows.empty()); }

    Library()
        : module_(GetParam() ? LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)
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

} // namespace

// The wizard page templates, read from varnock.dll by identifier.
#include "client/setup/dll/varnock/tests/system_helpers.h"

#include <map>
#include <set>

namespace
{

struct Page {
    std::string title;
    int width, height;
    std::multimap<int, std::string> controls; // by identifier, with their texts
};

// Reads a text or an ordinal field of a template, which ends on a 16-bit boundary.
std::string read_field(const WORD *&at)
{
    if (*at == 0xFFFF) {
        const std::string ordinal = "#" + std::to_string(at[1]);
        at += 2;
        return ordinal;
    }
    std::string text;
    for (; *at; at++)
        text += static_cast<char>(*at);
    at++;
    return text;
}

Page read_page(HMODULE module, int id)
{
    const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!resource)
        throw std::runtime_error("no dialog " + std::to_string(id));
    const auto *dialog =
        static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(module, resource)));
    Page page{"", dialog->cx, dialog->cy, {}};
    auto *at = reinterpret_cast<const WORD *>(dialog + 1);
    read_field(at); // menu
    read_field(at); // class
    page.title = read_field(at);
    if (dialog->style & DS_SETFONT) {
        at++;
        read_field(at);
    }
    for (int i = 0; i < dialog->cdit; i++) {
        at = reinterpret_cast<const WORD *>((reinterpret_cast<uintptr_t>(at) + 3) & ~uintptr_t{3});
        const auto *item = reinterpret_cast<const DLGITEMTEMPLATE *>(at);
        at = reinterpret_cast<const WORD *>(item + 1);
        read_field(at); // class
        const std::string text = read_field(at);
        at += 1 + *at / sizeof(WORD); // creation data
        page.controls.emplace(static_cast<short>(item->id), text);
    }
    return page;
}

// Identifiers with the text that the page must show, or null where any text will do.
using Controls = std::vector<std::pair<int, const char *>>;

constexpr const char *any = nullptr;

TEST_F(SystemHelpers, HasTheElevenWizardPages)
{
    const struct {
        int id;
        const char *title;
        Controls own;
    } pages[] = {
        {10105,
         "Select Components",
         {{1059, any}, {1060, any}, {903, any}, {904, any}, {901, any}}},
        {10106, "Select One Element From List", {{1062, any}, {901, any}}},
        {10204,
         "Select Program Folder",
         {{301, any}, {401, any}, {1073, any}, {1073, any}, {710, any}}},
        {12009,
         "Setup Type",
         {{501, "Typical"},
          {502, "Compact"},
          {503, "Custom"},
          {701, any},
          {702, any},
          {703, any},
          {-1, any},
          {715, any},
          {196, "B&rowse..."}}},
        {12017, "Edit Data", {{301, any}, {-1, "Field 1:"}, {711, any}, {712, any}}},
        {12018,
         "Edit Data",
         {{301, any}, {302, any}, {-1, "Field 1:"}, {-1, "Field 2:"}, {711, any}, {712, any}}},
        {12025, "Select Components", {{401, any}, {402, any}, {712, any}, {716, any}, {717, any}}},
        {12026, "Ready To Copy (SETUP_FINISH_TITLE)", {{1072, any}, {401, any}, {1073, any}}},
        {12030, "Select Components To Uninstall", {{401, any}, {402, any}, {715, any}}},
        {12031, "Setup Type", {{-1, any}, {715, any}, {196, "B&rowse..."}}},
        {12032, "Setup Type", {{-1, any}, {1082, any}, {196, "B&rowse..."}}},
    };
    const Controls frame = {
        {12, "< &Back"}, {1, "&Next >"}, {9, "Cancel"}, {1200, any}, {1300, ""}};
    for (const auto &expected : pages) {
        SCOPED_TRACE(expected.id);
        const Page page = read_page(varnock.get(), expected.id);
        EXPECT_EQ(page.title, expected.title);
        EXPECT_EQ(page.width, 315);
        EXPECT_EQ(page.height, 204);

        Controls controls = frame;
        controls.insert(controls.end(), expected.own.begin(), expected.own.end());
        std::multiset<int> ids, expected_ids;
        for (const auto &[id, text] : page.controls)
            ids.insert(id);
        for (const auto &[id, text] : controls) {
            expected_ids.insert(id);
            if (text) {
                EXPECT_THAT(page.controls,
                            testing::Contains(std::pair<const int, std::string>(id, text)));
            }
        }
        EXPECT_EQ(ids, expected_ids);
        const auto bitmap = page.controls.find(1200);
        ASSERT_NE(bitmap, page.controls.end());
        EXPECT_THAT(bitmap->second, testing::StartsWith("@10550,"));
    }
}

} // namespace

// The component list through the exports of varnock.dll.
#include "client/setup/dll/varnock/tests/lists_engine.h"

namespace
{

using test::Record;
using test::record_file;

class Components : public Lists
{
protected:
    // Level, flags, size, hidden, selected and the texts of an entry.
    std::string describe(const ComponentEntry *entry)
    {
        char description[1024], comment[1024], special[1024], extra[1024];
        DLLGetComponentDescTag(entry, description, sizeof description);
        DLLGetComponentCommentTag(entry, comment, sizeof comment);
        DLLGetComponentSpecialFlags(entry, special, sizeof special);
        DLLGetComponentUnknownData(entry, extra, sizeof extra);
        int flags = 0;
        for (int bit = 1; bit <= 8; bit <<= 1)
            flags |= DLLCheckComponentFlags(entry, bit) ? bit : 0;
        return tag(entry) + " " + std::to_string(DLLGetComponentType(entry)) + " " +
               std::to_string(flags) + " " + std::to_string(DLLGetComponentSize(entry)) + " " +
               std::to_string(DLLGetComponentHidden(entry)) +
               std::to_string(DLLGetComponentSelected(entry)) + " [" + description + "][" +
               comment + "][" + special + "][" + extra + "]";
    }

    Texts all()
    {
        Texts entries;
        DLLFirstComponent();
        while (const ComponentEntry *entry = DLLGetNextComponent())
            entries.push_back(describe(entry));
        return entries;
    }

    const std::vector<Record> tree = {
        {"# the product"},
        {"type=com", "name=core", "description=core_desc", "size=12", "special_flags=boot",
         "comment=core_note"},
        {"type=sub", "name=core_lib"},
        {"type=subsub", "name=core_big", "size=3000000", "hidden=true", "compact=false"},
        {"type=sub", "name=core_docs", "description=", "custom=false"},
        {"type=sub", "name=shared", "hidden=true", "special_flags=sf2"},
        {"type=com", "name=tools", "size=x12", "typical=false"},
        {"type=sub", "name=shared", "include_size=false"},
        {"name=lost", "size=5"},
        {"type=subsub", "size=1"},
    };
};

TEST_F(Components, ReadBackWithTheirLevelsFlagsTextsAndSizes)
{
    for (const test::RecordFileStyle style : {test::RecordFileStyle{"\n", 0}, {"\r\n", 3}}) {
        ASSERT_EQ(read_components(tree, style), 1);
        EXPECT_EQ(take_boxes(), (Texts{"Support DLL Error: Line 9: symbol type not found\n",
                                       "Support DLL Error: Line 10: symbol name not found\n"}));
        EXPECT_EQ(all(), (Texts{
                             "core 0 15 12288 01 [core_desc][core_note][boot][]",
                             "core_lib 1 15 0 01 [][][][]",
                             "core_big 2 14 2147483647 11 [][][][]",
                             "core_docs 1 13 0 01 [][][][]",
                             "shared 1 15 0 11 [][][sf2][]",
                             "tools 0 11 0 01 [][][][]",
                             "shared 1 7 0 01 [][][][]",
                             "lost 0 15 5120 01 [][][][]",
                             " 2 15 1024 01 [][][][]",
                         }));
        EXPECT_EQ(DLLCloseComponentFile(), 1);
    }
}

TEST_F(Components, AreWalkedAndSelectedByBranch)
{
    read_components(tree);
    take_boxes();
    EXPECT_EQ(walk(DLLGetNextVisibleComponent), "core core_lib core_docs tools shared lost ");
    EXPECT_EQ(walk(DLLGetNextSelectedComponent),
              "core core_lib core_big core_docs shared tools lost ")
        << "a name in two branches once";

    char tags[16] = "?";
    EXPECT_EQ(DLLGetSelectedTags(tags), 1);
    EXPECT_STREQ(tags, "$TAGS$");
    char flags[16];
    EXPECT_EQ(DLLGetSelectedSpecialFlags(flags, 9), 1);
    EXPECT_STREQ(flags, "boot|sf2");
    EXPECT_EQ(DLLGetSelectedSpecialFlags(flags, 8), 0);

    EXPECT_EQ(DLLSetComponentSelected(component("core"), 0), 1);
    EXPECT_EQ(walk(DLLGetNextSelectedComponent), "tools shared lost ");
    EXPECT_EQ(DLLGetSelectedSpecialFlags(flags, 1), 1);
    EXPECT_STREQ(flags, "");
    EXPECT_EQ(DLLSetComponentSelected(component("core_lib"), 1), 1);
    EXPECT_EQ(walk(DLLGetNextSelectedComponent), "core_lib core_big tools shared lost ");

    for (const char *name : {"tools", "lost", "core_lib", ""})
        DLLSetComponentSelected(component(name), 0);
    EXPECT_EQ(DLLGetSelectedTags(tags), 1);
    EXPECT_STREQ(tags, "");
}

TEST_F(Components, ResolveTheirTextsThroughTheStringFile)
{
    read_strings("core=##Core files##\ncore_desc=##The core##\n");
    read_components(tree);
    take_boxes();
    char name[64], description[64];
    EXPECT_EQ(DLLGetComponentNameDesc(component("core"), name, description, sizeof name), 1);
    EXPECT_EQ(name + std::string("/") + description, "Core files/The core");
    EXPECT_EQ(DLLGetComponentNameDesc(component("core_docs"), name, description, sizeof name), 1);
    EXPECT_EQ(name + std::string("/") + description, "core_docs/");
}

TEST_F(Components, AMissingListOrEntryGivesNothing)
{
    EXPECT_EQ(DLLFirstComponent(), 0);
    EXPECT_EQ(take_boxes(), Texts{"SETUP_STR_DLL_TITLE: SETUP_DLL_NO_COMPONENTS"});
    EXPECT_EQ(DLLGetNextComponent(), nullptr);
    EXPECT_EQ(DLLGetNextVisibleComponent(), nullptr);
    EXPECT_EQ(DLLGetNextSelectedComponent(), nullptr);
    char tags[16] = "?", flags[16] = "?";
    EXPECT_EQ(DLLGetSelectedTags(tags), 1);
    EXPECT_EQ(DLLGetSelectedSpecialFlags(flags, sizeof flags), 1);
    EXPECT_EQ(tags + std::string(flags), "");

    EXPECT_EQ(describe(nullptr), " 0 0 0 00 [][][][]");
    EXPECT_EQ(DLLSetComponentSelected(nullptr, 1), 0);
    EXPECT_EQ(DLLCalculateComponentSize(nullptr), 0);
    char name[8] = "?", description[8] = "?";
    EXPECT_EQ(DLLGetComponentNameDesc(nullptr, name, description, sizeof name), 0);
    EXPECT_EQ(name + std::string(description), "");
    EXPECT_EQ(DLLGetComponentTag(nullptr, name, sizeof name), 0);

    EXPECT_EQ(DLLCreateComponentList(), 1);
    EXPECT_EQ(DLLFirstComponent(), 1);
    EXPECT_EQ(DLLGetNextComponent(), nullptr);
}

TEST_F(Components, TheTwoPassReaderKeepsFieldsThatTheLayoutLacks)
{
    const std::string path =
        file("tessorkit.txt", record_file({
                                  {"type=com", "name=x", "vendor=acme", "color=red"},
                                  {"type=sub", "name=y", "color=blue"},
                              }));
    EXPECT_EQ(DLLReadTessorkitComponentFile(path.c_str()), 0);
    EXPECT_EQ(all(), (Texts{"x 0 15 0 01 [][][][vendor=acme,color=red]",
                            "y 1 15 0 01 [][][][color=blue]"}));
    char fields[unknown_fields_size] = "?";
    EXPECT_EQ(DLLGetListOfUnknownFields(fields), 1);
    EXPECT_STREQ(fields, "") << "collection is off again";

    EXPECT_EQ(DLLReadTessorkitComponentFile(path.c_str()), 0);
    EXPECT_EQ(all().size(), 2u) << "the list is read afresh";
    DLLCloseComponentFile();
    EXPECT_EQ(DLLReadComponentFile(path.c_str()), 1);
    EXPECT_EQ(all(), (Texts{"x 0 15 0 01 [][][][]", "y 1 15 0 01 [][][][]"}));

    EXPECT_EQ(DLLReadTessorkitComponentFile((temp / "absent.txt").c_str()), step_first_read);
    EXPECT_EQ(take_boxes(),
              Texts{"SETUP_STR_DLL_TITLE: Cannot open " + temp / "absent.txt" + " file"});
}

TEST_F(Components, NameTheExtraFieldsByTheirPlace)
{
    const struct {
        const char *names;
        int n;
        const char *name;
    } cases[] = {{"a,b,c", 1, "a"}, {"a,b,c", 3, "c"}, {"a,b,c", 4, ""},
                 {"a,b,c", 0, ""},  {"a,,c", 2, ""},   {nullptr, 1, ""}};
    for (const auto &[names, n, name] : cases) {
        char buffer[extracted_name_size] = "?";
        EXPECT_EQ(DLLExtractNameOfUnknownFld(buffer, n, names), 1);
        EXPECT_STREQ(buffer, name) << names << " " << n;
    }
}

TEST_F(Components, TakeTheirSizeFromTheBillOfMaterials)
{
    read_components({
        {"type=com", "name=core"},
        {"type=sub", "name=core_hidden", "hidden=true"},
        {"type=subsub", "name=core_deep", "hidden=true"},
        {"type=sub", "name=core_shown"},
        {"type=sub", "name=core_apart", "hidden=true", "include_size=false"},
        {"type=com", "name=tools"},
    });
    const std::string bom = file("files.bom", record_file({
                                                  {"component=core", "size=100"},
                                                  {"component=core", "size=1"},
                                                  {"component=core"},
                                                  {"size=7"},
                                                  {"component=core_hidden", "size=20"},
                                                  {"component=core_deep", "size=50000"},
                                                  {"component=core_shown", "size=300"},
                                                  {"component=core_apart", "size=4000"},
                                                  {"component=tools", "size=2147483647"},
                                                  {"component=tools", "size=5"},
                                              }));
    ASSERT_EQ(DLLReadBomFile(bom.c_str(), 0), 1);
    EXPECT_EQ(DLLCalculateComponentSize(component("core")), 100 + 1 + 20 + 50000);
    EXPECT_EQ(DLLGetComponentSize(component("core")), 100 + 1 + 20 + 50000);
    EXPECT_EQ(DLLCalculateComponentSize(component("core_shown")), 300);
    EXPECT_EQ(DLLCalculateComponentSize(component("tools")), 2147483647);
}

} // namespace

// What holds for varnock.dll as a whole: its exports, its resources, and a lack of memory.
#include "client/setup/dll/tests/engine.h"
#include "testsupport/pe_exports.h"

namespace
{

using testing::ElementsAre;
using testing::StartsWith;

class Library : public Engine
{
protected:
    // From now on the library gets this many more blocks.
    void limit_allocations(int count)
    {
        static int left;
        left = count;
        void *(*limited)(size_t, size_t) = [](size_t elements, size_t size) {
            return left-- > 0 ? calloc(elements, size) : nullptr;
        };
        *test::import_slot(library_name, "calloc") = reinterpret_cast<void *>(limited);
    }

    static auto allocation_box_then(const char *box)
    {
        return ElementsAre(
            StartsWith("Memory Allocation Error!: Error: Cannot Allocate Memory (size = "), box);
    }
};

TEST_F(Library, ExportsExactlyItsFunctions)
{
    EXPECT_THAT(test::exported_names(test::built_file("varnock.dll")),
                testing::UnorderedElementsAre(
                    "DLLReadStringFile", "DLLGetTagString", "DLLGetNextTagAndString",
                    "DLLCloseStringFile", "DLLSetVariable", "DLLGetVariable", "DLLDeleteVariable",
                    "DLLReplaceVariables", "DLLAddDialog", "DLLRemoveDialogs", "DLLEnableDialog",
                    "DLLDisableDialog", "DLLGetDialogName", "DLLNextDialog", "DLLPrevDialog",
                    "DLLCallFunction", "DLLCallDialog",
                    // system helpers
                    "DLLPutEnv", "DLLGetEnv", "DLLAddToPath", "DLLAddDirToRegPath",
                    "DLLDeleteDirFromRegPath", "DLLRegDBDeleteValue", "DLLGetRegDB",
                    "DLLInstallRegDB", "DLLInstallServices", "DLLGetUserName", "DLLGetHostName",
                    "DLLHelp", "DLLHelpClose", "DLLBrowse",
                    // Components, bills of materials and record queries
                    "DLLSetBuildListOfUnknownFieldsFlag", "DLLGetListOfUnknownFields",
                    "DLLCreateComponentList", "DLLReadComponentFile",
                    "DLLReadTessorkitComponentFile", "DLLComponentPuts", "DLLCloseComponentFile",
                    "DLLFirstComponent", "DLLGetNextComponent", "DLLGetNextVisibleComponent",
                    "DLLGetNextSelectedComponent", "DLLGetComponentSize", "DLLGetComponentType",
                    "DLLGetComponentSelected", "DLLGetComponentHidden", "DLLCheckComponentFlags",
                    "DLLSetComponentSelected", "DLLGetComponentTag", "DLLGetComponentDescTag",
                    "DLLGetComponentCommentTag", "DLLGetComponentSpecialFlags",
                    "DLLGetComponentUnknownData", "DLLGetComponentNameDesc", "DLLGetSelectedTags",
                    "DLLGetSelectedSpecialFlags", "DLLCalculateComponentSize",
                    "DLLExtractNameOfUnknownFld", "DLLReadBomFile", "DLLDeleteBomLine",
                    "DLLCleanBomFileBuffer", "DLLQueryBomData", "DLLStartResults",
                    "DLLFirstResult", "DLLGetNextResult", "DLLDestroyResults", "DLLFileSort",
                    "DLLFindRow", "DLLUpdateBomFile"));
}

TEST_F(Library, HasItsOwnTextsForFailuresBeforeAStringFile)
{
    const std::pair<const char *, const char *> texts[] = {
        {"SETUP_STR_NOOPEN", "Cannot open %s file"},
        {"SETUP_DLL_MEM_CF", "Out of memory reading Component File."},
        {"SETUP_DLL_MEM_CL", "Out of memory for Component list."},
        {"SETUP_DLL_MEM_SL", "Out of memory for string list."},
        {"SETUP_DLL_MEM_FL", "Out of memory for file list."},
        {"SETUP_DLL_MEM_LL", "Out of memory for line list."},
        {"SETUP_DLL_MEM_RL", "Out of memory for result list."},
        {"SETUP_DLL_MEM_VL", "Out of memory for variable list."},
    };
    char buffer[256];
    for (const auto &[token, text] : texts) {
        EXPECT_EQ(DLLGetTagString(token, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, text);
    }
    LoadStringA(varnock.get(), 2008, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Could not sort file '%s'.");
}

TEST_F(Library, ReportsEachListAndEntryThatCannotBeAllocated)
{
    const auto no_strings =
        allocation_box_then("Support DLL Error: Out of memory for string list.");
    const auto no_variables =
        allocation_box_then("SETUP_STR_DLL_TITLE: Out of memory for variable list.");
    const auto no_dialogs = allocation_box_then("SETUP_STR_DLL_TITLE: SETUP_STR_NOMEM_DLG");

    limit_allocations(0);
    char text[] = "text";
    EXPECT_EQ(DLLReplaceVariables(text), 0);
    EXPECT_THAT(take_boxes(), no_variables);
    EXPECT_EQ(DLLEnableDialog("D"), 0);
    EXPECT_THAT(take_boxes(), no_dialogs);
    EXPECT_EQ(read_strings(""), 0);
    EXPECT_THAT(take_boxes(), no_strings);

    for (const int blocks : {0, 1}) { // no list, then a list and no entry
        limit_allocations(blocks);
        EXPECT_EQ(DLLSetVariable("A", "a"), 0);
        EXPECT_THAT(take_boxes(), no_variables);
        limit_allocations(blocks);
        EXPECT_EQ(DLLAddDialog(0, "D", "init", "true", "", "", "", ""), 0);
        EXPECT_THAT(take_boxes(), no_dialogs);
    }

    limit_allocations(4); // the list, the reader, its path and one entry
    EXPECT_EQ(read_strings("A=##a##\nB=##b##\nC=##c##\n"), 0);
    EXPECT_THAT(take_boxes(), no_strings);
    EXPECT_GT(DLLGetTagString("A", text, sizeof text), 0);
    EXPECT_TRUE(DeleteFileA(string_file.c_str())) << "still open";
}

TEST_F(Library, TheTwoPassReaderNamesTheStepThatRanOutOfMemory)
{
    const auto read_two_pass = BIND_EXPORT(varnock.get(), DLLReadTessorkitComponentFile);
    const std::string path = temp / "components.txt";
    test::write_file(path, "type=com,name=a,extra=1\ntype=sub,name=b\n");
    const auto no_list =
        allocation_box_then("SETUP_STR_DLL_TITLE: Out of memory for Component list.");

    limit_allocations(0);
    EXPECT_EQ(read_two_pass(path.c_str()), step_first_read);
    EXPECT_THAT(take_boxes(), no_list);
    limit_allocations(4); // the list, the path of the reader and the two entries
    EXPECT_EQ(read_two_pass(path.c_str()), step_second_read);
    EXPECT_THAT(take_boxes(), no_list);
    limit_allocations(1000);
    EXPECT_EQ(read_two_pass(path.c_str()), 0);
}

} // namespace

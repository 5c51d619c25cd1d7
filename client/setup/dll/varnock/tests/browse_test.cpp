// The open-file dialog of varnock.dll, answered by the test through an import hook; its Help
// button is driven through the dialog's hook procedure.
#include "client/setup/dll/varnock/tests/system_helpers.h"

#include <commdlg.h>

namespace
{

using testing::ElementsAre;

// What the dialog was given, copied while it was open.
struct Shown {
    const OPENFILENAMEA *dialog;
    DWORD size;
    HWND owner;
    std::string filter; // with its zero bytes
    std::string file;
    DWORD file_size;
    std::string initial_directory;
    std::string title;
    DWORD flags;
    std::vector<std::string> help; // what the Help button opened
};

class Browse : public SystemHelpers
{
protected:
    // Shows the dialog; the user presses Help, then chooses `chosen`, or cancels without one.
    int browse(HWND owner, const char *title, const char *directory, const char *file,
               const char *help_context, const char *chosen = nullptr)
    {
        const test::ImportHook<GetOpenFileNameA> user(
            library_name, "GetOpenFileNameA", [&](OPENFILENAMEA *dialog) {
                Shown seen{dialog,
                           dialog->lStructSize,
                           dialog->hwndOwner,
                           std::string(dialog->lpstrFilter, sizeof "All Files (*.*)\0*.*\0"),
                           dialog->lpstrFile,
                           dialog->nMaxFile,
                           dialog->lpstrInitialDir,
                           dialog->lpstrTitle,
                           dialog->Flags,
                           {}};
                const test::ImportHook<WinHelpA> help(
                    library_name, "WinHelpA",
                    [&](HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
                        seen.help = {std::to_string(reinterpret_cast<uintptr_t>(window)), file,
                                     std::to_string(command), std::to_string(data)};
                        return TRUE;
                    });
                EXPECT_EQ(
                    dialog->lpfnHook(dialog_window, WM_COMMAND, MAKEWPARAM(1038, BN_CLICKED), 0),
                    UINT_PTR{TRUE});
                shown.push_back(seen);
                if (!chosen)
                    return FALSE;
                std::strcpy(dialog->lpstrFile, chosen);
                return TRUE;
            });
        std::memset(path, '#', sizeof path);
        return DLLBrowse(owner, title, path, directory, file, "bx.hlp", help_context);
    }

    HWND const dialog_window = reinterpret_cast<HWND>(0x77);
    std::vector<Shown> shown;
    char path[system_text_size + 10];
};

TEST_F(Browse, BuildsTheDialogOnceAndKeepsItsOwnCopies)
{
    const auto owner = reinterpret_cast<HWND>(0x1234);
    std::string title = "Choose the parameter file", directory = "C:\\bx", file = "bxparams";
    ASSERT_EQ(browse(owner, title.c_str(), directory.c_str(), file.c_str(), "12", "C:\\bx\\etc\\p"),
              1);
    EXPECT_STREQ(path, "C:\\bx\\etc\\p");
    title.assign(title.size(), 'T'), directory.assign(directory.size(), 'D'),
        file.assign(file.size(), 'F');

    ASSERT_EQ(
        browse(reinterpret_cast<HWND>(0x99), "Another title", "D:\\etc\\old\\p", "ignored", ""), 0);
    EXPECT_EQ(path[0], '#');

    ASSERT_EQ(shown.size(), 2u);
    for (const Shown &seen : shown) {
        EXPECT_EQ(seen.dialog, shown[0].dialog);
        EXPECT_EQ(seen.size, DWORD{OPENFILENAME_SIZE_VERSION_400A});
        EXPECT_EQ(seen.owner, owner);
        EXPECT_EQ(seen.filter, std::string("All Files (*.*)\0*.*\0", 21));
        EXPECT_EQ(seen.file_size, 256u);
        EXPECT_EQ(seen.title, "Choose the parameter file");
        EXPECT_EQ(seen.flags, DWORD{OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                                    OFN_SHOWHELP | OFN_ENABLEHOOK});
    }
    EXPECT_EQ(shown[0].initial_directory, "C:\\bx");
    EXPECT_EQ(shown[0].file, "bxparams");
    EXPECT_THAT(shown[0].help, ElementsAre("119", "bx.hlp", std::to_string(HELP_CONTEXT), "12"));
    EXPECT_EQ(shown[1].initial_directory, "D:\\etc\\old");
    EXPECT_EQ(shown[1].file, "");
    EXPECT_THAT(shown[1].help, ElementsAre("119", "bx.hlp", std::to_string(HELP_CONTENTS), "0"));
}

TEST_F(Browse, LaterCallsStartInTheDirectoryOfTheGivenPath)
{
    ASSERT_EQ(browse(nullptr, "t", "C:\\first", "", ""), 0);
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\a\\b.txt", "C:\\a"},
        {"C:/a/b", "C:/a"},
        {"C:\\a/b", "C:"},
        {"C:b", "C"},
        {"b", ""},
        {"", ""},
    };
    for (const auto &[given, directory] : cases) {
        ASSERT_EQ(browse(nullptr, "t", given, "f", "", "C:\\x"), 1);
        EXPECT_EQ(shown.back().initial_directory, directory) << given;
    }
    // The longest path that the dialog's buffer holds reaches the caller whole and terminated.
    const std::string long_path = "C:\\" + std::string(300, 'p');
    ASSERT_EQ(browse(nullptr, "t", "C:\\a", "", "", long_path.substr(0, 255).c_str()), 1);
    EXPECT_EQ(std::string(path), long_path.substr(0, 255));
}

} // namespace

// The open-file dialog. Its description is built on the first call and reused; everything it
// points to is the library's own copy, never a caller's text. The dialog is the old style, whose
// hook procedure sees the Help button's command.
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>

namespace
{

constexpr char filter[] = "All Files (*.*)\0*.*\0";

struct BrowseState {
    OPENFILENAMEA dialog; // valid once built
    bool built;
    char title[system_text_size]; // the first call's
    char file[system_text_size];  // the dialog's file buffer
    char initial_directory[system_text_size];
    char last_path[system_text_size]; // the last one chosen
    char help_file[system_text_size]; // for the Help button
    char help_context[system_text_size];
};

BrowseState browse;

UINT_PTR CALLBACK on_dialog_message(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wparam) == pshHelp) {
        DLLHelp(dialog, browse.help_file, browse.help_context);
        return TRUE;
    }
    return FALSE;
}

void build_dialog(HWND owner, const char *title)
{
    copy_text(browse.title, title);
    OPENFILENAMEA &dialog = browse.dialog;
    dialog = {};
    // The size that every version of the dialog accepts.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = browse.file;
    dialog.nMaxFile = sizeof browse.file;
    dialog.lpstrInitialDir = browse.initial_directory;
    dialog.lpstrTitle = browse.title;
    dialog.Flags =
        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK;
    dialog.lpfnHook = on_dialog_message;
    browse.built = true;
}

// The directory part of a path: up to its last "\", else "/", else ":"; empty without any.
void set_directory_of(const char *path)
{
    copy_text(browse.initial_directory, path);
    for (const char separator : {'\\', '/', ':'})
        if (char *last = std::strrchr(browse.initial_directory, separator)) {
            *last = '\0';
            return;
        }
    browse.initial_directory[0] = '\0';
}

} // namespace

int __stdcall DLLBrowse(HWND owner, const char *title, char *path, const char *directory,
                        const char *file_name, const char *help_file, const char *help_context)
{
    copy_text(browse.help_file, help_file);
    copy_text(browse.help_context, help_context);
    if (!browse.built) {
        build_dialog(owner, title);
        copy_text(browse.initial_directory, directory);
        copy_text(browse.file, file_name);
    } else {
        set_directory_of(or_empty(directory));
        browse.file[0] = '\0';
    }

    if (!GetOpenFileNameA(&browse.dialog))
        return 0;
    copy_text(browse.last_path, browse.file);
    copy_text(path, system_text_size, browse.last_path);
    return 1;
}

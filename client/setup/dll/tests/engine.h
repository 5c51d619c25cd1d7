// Plays the installer engine: loads a fresh varnock, binds its exports by name, and takes the place
// of the user in front of its message boxes.
#pragma once

#include "client/setup/dll/common/bind_export.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"
#include "testsupport/files.h"
#include "testsupport/import_hook.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <optional>
#include <vector>

// A member with the name and type of the export.
#define BOUND_EXPORT(module, function)                                                             \
    decltype(&::function) function = BIND_EXPORT(module.get(), function)

class Engine : public testing::Test
{
protected:
    using Texts = std::vector<std::string>;

    explicit Engine(const char *library = "varnock.dll") : library_name(library) {}

    // Boxes that a test has not asked about were not meant to appear.
    void TearDown() override { EXPECT_EQ(take_boxes(), Texts{}); }

    // Those shown since the last call, each as "caption: text".
    Texts take_boxes() { return std::exchange(boxes_, {}); }

    int read_strings(std::string_view content)
    {
        test::write_file(string_file, content);
        return DLLReadStringFile(string_file.c_str());
    }

    std::optional<std::string> variable(const std::string &name)
    {
        char value[2 * variable_value_size];
        if (DLLGetVariable(name.c_str(), value, sizeof value) == variable_not_found)
            return std::nullopt;
        return value;
    }

    test::TempDir temp;
    const std::string string_file = temp / "strings.txt";

    const char *library_name;
    module_handle varnock{LoadLibraryA(test::built_file(library_name).c_str())};
    BOUND_EXPORT(varnock, DLLReadStringFile);
    BOUND_EXPORT(varnock, DLLGetTagString);
    BOUND_EXPORT(varnock, DLLGetNextTagAndString);
    BOUND_EXPORT(varnock, DLLCloseStringFile);
    BOUND_EXPORT(varnock, DLLSetVariable);
    BOUND_EXPORT(varnock, DLLGetVariable);
    BOUND_EXPORT(varnock, DLLDeleteVariable);
    BOUND_EXPORT(varnock, DLLReplaceVariables);
    BOUND_EXPORT(varnock, DLLAddDialog);
    BOUND_EXPORT(varnock, DLLRemoveDialogs);
    BOUND_EXPORT(varnock, DLLEnableDialog);
    BOUND_EXPORT(varnock, DLLDisableDialog);
    BOUND_EXPORT(varnock, DLLGetDialogName);
    BOUND_EXPORT(varnock, DLLNextDialog);
    BOUND_EXPORT(varnock, DLLPrevDialog);
    BOUND_EXPORT(varnock, DLLCallFunction);
    BOUND_EXPORT(varnock, DLLCallDialog);

private:
    Texts boxes_;
    test::ImportHook<MessageBoxA> user_{
        library_name, "MessageBoxA", [this](HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
            EXPECT_EQ(owner, nullptr);
            EXPECT_EQ(style, UINT{MB_TASKMODAL | MB_ICONINFORMATION | MB_OK});
            boxes_.push_back(caption + std::string(": ") + text);
            return IDOK;
        }};
};

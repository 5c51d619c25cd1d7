#include "testsupport/desktop.h"

#include <stdexcept>

namespace test
{

void use_hidden_desktop()
{
    const std::string name = "test" + std::to_string(GetCurrentProcessId());
    const HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !SetThreadDesktop(desktop))
        throw std::runtime_error("cannot create a desktop");

    // Without a display Wine creates no windows, unless the desktop has its null display driver.
    static const Process shell({"explorer.exe", "/desktop=" + name + ",800x600,null"});
    WaitForInputIdle(shell.handle(), 60000);
}

HWND wait_for_dialog(const Process &program, const char *caption)
{
    HWND dialog = nullptr;
    eventually(
        [&] {
            dialog = FindWindowA(WC_DIALOG, caption);
            return IsWindowVisible(dialog) ||
                   WaitForSingleObject(program.handle(), 20) == WAIT_OBJECT_0;
        },
        120000);
    return dialog;
}

std::string answer_dialog(HWND dialog)
{
    std::string shown;
    for (HWND label = nullptr; (label = FindWindowExA(dialog, label, "Static", nullptr));) {
        char text[256] = "";
        if ((GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            GetWindowTextA(label, text, sizeof text);
        shown += text;
    }
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    if (!eventually([&] { return !IsWindow(dialog); }))
        throw std::runtime_error("the dialog stays open: " + shown);
    return shown;
}

} // namespace test

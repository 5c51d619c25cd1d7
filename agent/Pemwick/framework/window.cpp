// Ties window objects to their windows, and gives frames their multiple-document behaviour.
#include "agent/Pemwick/framework/window.h"

#include "agent/Pemwick/framework/application.h"

#include <string_view>
#include <utility>

namespace framework
{

// Waits for its window's first message, which comes before the creation call returns.
static Window *window_being_created;

HINSTANCE this_module()
{
    return GetModuleHandleA(nullptr);
}

std::string load_string(UINT id, int index)
{
    char text[256] = "";
    LoadStringA(this_module(), id, text, sizeof text);
    std::string_view rest = text;
    for (; index > 0; index--) {
        const size_t end = rest.find('\n');
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
    }
    return std::string(rest.substr(0, rest.find('\n')));
}

bool Window::Create(DWORD extended_style, DWORD style, const std::string &title, HWND parent,
                    HMENU menu)
{
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = Dispatch;
    window_class.hInstance = this_module();
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    window_class.lpszClassName = "FrameworkWindow";
    RegisterClassA(&window_class); // refused from the second window on

    window_being_created = this;
    const HWND created = CreateWindowExA(extended_style, window_class.lpszClassName, title.c_str(),
                                         style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, parent, menu, this_module(), nullptr);
    window_being_created = nullptr;
    handle_ = created;
    return created;
}

void Window::Destroy()
{
    if (handle_)
        DestroyWindow(handle_);
}

LRESULT Window::OnMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcA(handle_, message, wparam, lparam);
}

LRESULT Window::Dispatch(HWND handle, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (Window *created = std::exchange(window_being_created, nullptr)) {
        created->handle_ = handle;
        SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto *window = reinterpret_cast<Window *>(GetWindowLongPtrA(handle, GWLP_USERDATA));
    if (message == WM_CREATE && !window->OnCreate())
        return -1;

    const LRESULT result = window->OnMessage(message, wparam, lparam);
    if (message == WM_NCDESTROY)
        window->handle_ = nullptr;
    return result;
}

static void fit(HWND window, const RECT &area)
{
    MoveWindow(window, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

static RECT client_area(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    return area;
}

bool View::Create(const Window &frame)
{
    if (!Window::Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE, "", frame.handle()))
        return false;
    fit(handle(), client_area(frame.handle()));
    return true;
}

bool MdiFrameWindow::LoadFrame(UINT resource)
{
    title_ = load_string(resource);
    menu_ = LoadMenuA(this_module(), MAKEINTRESOURCEA(resource));
    if (!menu_ || !Create(0, WS_OVERLAPPEDWINDOW, title_, nullptr, menu_))
        return false;
    const HICON icon = LoadIconA(this_module(), MAKEINTRESOURCEA(resource));
    SendMessageA(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    return true;
}

void MdiFrameWindow::ShowDocument(HMENU menu, const std::string &name)
{
    SendMessageA(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu ? menu : menu_), 0);
    SetWindowTextA(handle(), (menu ? title_ + " - " + name : title_).c_str());
}

bool MdiFrameWindow::OnCreate()
{
    constexpr UINT first_child_id = 0xFF00; // above every command
    CLIENTCREATESTRUCT children{nullptr, first_child_id};
    client_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, handle(),
                              nullptr, this_module(), &children);
    return client_;
}

LRESULT MdiFrameWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND && Application::current().OnCommand(LOWORD(wparam)))
        return 0;
    if (message == WM_SIZE) {
        // Not passed on: the default would spread the client over the bars.
        RECT area = client_area(handle());
        PlaceBars(area);
        fit(client_, area);
        return 0;
    }
    return DefFrameProcA(handle(), client_, message, wparam, lparam);
}

bool MdiChildWindow::Create(const MdiFrameWindow &frame, const std::string &title)
{
    return Window::Create(WS_EX_MDICHILD, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, title,
                          frame.client());
}

LRESULT MdiChildWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_SIZE)
        fit(GetWindow(handle(), GW_CHILD), client_area(handle()));
    return DefMDIChildProcA(handle(), message, wparam, lparam);
}

static INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL))
        return EndDialog(dialog, LOWORD(wparam));
    return message == WM_INITDIALOG;
}

void Dialog::DoModal(HWND owner) const
{
    DialogBoxA(this_module(), MAKEINTRESOURCEA(resource_), owner, dialog_procedure);
}

} // namespace framework

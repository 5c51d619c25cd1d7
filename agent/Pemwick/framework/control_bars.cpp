// The control bars, made of the system's common controls.
#include "agent/Pemwick/framework/control_bars.h"

#include <commctrl.h>

#include <span>

namespace framework
{

namespace
{

constexpr WORD toolbar_resource_type = 241;
constexpr int indicator_width = 40;

// A toolbar resource. One word for each item follows: its command, or 0 for a separator.
struct toolbar_layout {
    WORD version;
    WORD image_width;
    WORD image_height;
    WORD item_count;
};
static_assert(sizeof(toolbar_layout) == 8);

// Lets the bar dock itself again, and returns its height.
int resize(HWND bar)
{
    SendMessageA(bar, WM_SIZE, 0, 0);
    RECT bounds{};
    GetWindowRect(bar, &bounds);
    return bounds.bottom - bounds.top;
}

} // namespace

bool ToolBar::Create(const Window &frame, UINT resource)
{
    const HRSRC found = FindResourceA(this_module(), MAKEINTRESOURCEA(resource),
                                      MAKEINTRESOURCEA(toolbar_resource_type));
    if (!found)
        return false;
    const auto *layout =
        static_cast<const toolbar_layout *>(LockResource(LoadResource(this_module(), found)));

    std::vector<TBBUTTON> buttons;
    int images = 0;
    for (const WORD command :
         std::span(reinterpret_cast<const WORD *>(layout + 1), layout->item_count)) {
        TBBUTTON &button = buttons.emplace_back();
        button.idCommand = command;
        button.iBitmap = command ? images++ : 0;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = command ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    }
    handle_ = CreateToolbarEx(
        frame.handle(), WS_CHILD | WS_VISIBLE | CCS_TOP | TBSTYLE_TOOLTIPS | TBSTYLE_WRAPABLE,
        resource, images, this_module(), resource, buttons.data(), buttons.size(), 0, 0,
        layout->image_width, layout->image_height, sizeof(TBBUTTON));
    return handle_;
}

void ToolBar::Place(RECT &area) const
{
    area.top += resize(handle_);
}

void ToolBar::OnNotify(NMHDR &notification)
{
    if (notification.code != TTN_NEEDTEXTA)
        return;
    auto &tip = reinterpret_cast<TOOLTIPTEXTA &>(notification);
    lstrcpynA(tip.szText, load_string(notification.idFrom, 1).c_str(), sizeof tip.szText);
}

bool StatusBar::Create(const Window &frame, std::initializer_list<UINT> indicators)
{
    indicators_ = indicators;
    handle_ = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", frame.handle(), 0);
    return handle_;
}

void StatusBar::Place(RECT &area) const
{
    area.bottom -= resize(handle_);

    std::vector<int> right_edges;
    for (int to_the_right = indicators_.size(); to_the_right >= 0; to_the_right--)
        right_edges.push_back(area.right - to_the_right * indicator_width);
    SendMessageA(handle_, SB_SETPARTS, right_edges.size(),
                 reinterpret_cast<LPARAM>(right_edges.data()));
    for (size_t i = 0; i < indicators_.size(); i++)
        ShowInPane(i + 1, indicators_[i]);
}

void StatusBar::ShowInPane(size_t pane, UINT string) const
{
    SendMessageA(handle_, SB_SETTEXTA, pane, reinterpret_cast<LPARAM>(load_string(string).c_str()));
}

} // namespace framework

// The toolbar and the status bar of a frame. The frame destroys their windows along with its own.
//
// A command's string resource holds its status text and, after a newline, its tool tip.
#pragma once

#include "agent/Pemwick/framework/window.h"

#include <initializer_list>
#include <vector>

namespace framework
{

class ToolBar
{
public:
    // Docks it at the top of the frame. `resource` names the layout and the bitmap.
    bool Create(const Window &frame, UINT resource);
    // Follows the frame's size and takes its own room out of `area`.
    void Place(RECT &area) const;
    // For the frame's WM_NOTIFY: supplies tool tips.
    static void OnNotify(NMHDR &notification);

private:
    HWND handle_ = nullptr;
};

class StatusBar
{
public:
    // One pane for messages, then one for each of the `indicators`, which are string resources.
    bool Create(const Window &frame, std::initializer_list<UINT> indicators);
    void Place(RECT &area) const;
    void ShowMessage(UINT string) const { ShowInPane(0, string); }

private:
    void ShowInPane(size_t pane, UINT string) const;

    HWND handle_ = nullptr;
    std::vector<UINT> indicators_;
};

} // namespace framework

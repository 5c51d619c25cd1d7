// The main frame's toolbar and status bar.
#include "agent/Pemwick/main_frame.h"

#include "agent/Pemwick/resource.h"

#include <commctrl.h>

bool CMainFrame::OnCreate()
{
    if (!MdiFrameWindow::OnCreate() || !toolbar_.Create(*this, IDR_MAIN_FRAME) ||
        !status_bar_.Create(*this, {IDS_CAPS_LOCK, IDS_NUM_LOCK, IDS_SCROLL_LOCK}))
        return false;
    ShowHelpFor(0);
    // A hidden window is not told its first size.
    SendMessageA(handle(), WM_SIZE, SIZE_RESTORED, 0);
    return true;
}

LRESULT CMainFrame::OnMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_MENUSELECT)
        ShowHelpFor(HIWORD(wparam) & MF_POPUP ? 0 : LOWORD(wparam));
    if (message == WM_NOTIFY) {
        auto &notification = *reinterpret_cast<NMHDR *>(lparam);
        framework::ToolBar::OnNotify(notification);
        if (notification.code == static_cast<UINT>(TBN_HOTITEMCHANGE))
            ShowHelpFor(reinterpret_cast<NMTBHOTITEM &>(notification).idNew);
    }
    return MdiFrameWindow::OnMessage(message, wparam, lparam);
}

void CMainFrame::PlaceBars(RECT &area)
{
    toolbar_.Place(area);
    status_bar_.Place(area);
}

void CMainFrame::ShowHelpFor(UINT command) const
{
    status_bar_.ShowMessage(command ? command : IDS_IDLE);
}

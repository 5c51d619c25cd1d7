// Pemwick's main window, which is never shown.
#pragma once

#include "agent/Pemwick/framework/control_bars.h"

class CMainFrame : public framework::MdiFrameWindow
{
protected:
    bool OnCreate() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void PlaceBars(RECT &area) override;

private:
    void ShowHelpFor(UINT command) const;

    framework::ToolBar toolbar_;
    framework::StatusBar status_bar_;
};

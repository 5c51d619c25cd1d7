// Pemwick, the program that the installer runs to set up the administration agent's services. It
// is a windowed application that stays hidden, carries out its command line and ends.
#include "agent/Pemwick/commands.h"
#include "agent/Pemwick/framework/application.h"
#include "agent/Pemwick/main_frame.h"
#include "agent/Pemwick/resource.h"

#include <commctrl.h>

#include <cstdlib>

using namespace framework;

namespace
{

class CPemwickDoc : public Document
{
};

class CPemwickView : public View
{
};

class CChildFrame : public MdiChildWindow
{
};

class CAboutBox : public Dialog
{
public:
    CAboutBox() : Dialog(IDD_ABOUT) {}
};

constexpr DocumentTemplate document_template{IDR_DOCUMENT, create_object<Document, CPemwickDoc>,
                                             create_object<MdiChildWindow, CChildFrame>,
                                             create_object<View, CPemwickView>};

class CPemwickApp : public Application
{
public:
    void InitInstance() override
    {
        InitCommonControls();
        main_window_ = std::make_unique<CMainFrame>();
        if (!main_window_->LoadFrame(IDR_MAIN_FRAME) || !OpenNewDocument(document_template))
            return;
        ShowWindow(main_window_->handle(), SW_HIDE);
        UpdateWindow(main_window_->handle());

        run_command_line(__argc, __argv);

        CloseAllDocuments();
        main_window_->Destroy();
    }

    bool OnCommand(UINT command) override
    {
        if (command != IDM_ABOUT)
            return false;
        CAboutBox().DoModal(main_window_->handle());
        return true;
    }
};

} // namespace

// The installer learns the outcome from its parameter file, not from the exit status.
int WINAPI WinMain(HINSTANCE, HINSTANCE, char *, int)
{
    CPemwickApp().InitInstance();
    return 0;
}

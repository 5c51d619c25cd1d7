// Window classes for a multiple-document application: each object owns one window, and receives
// its messages through a virtual function.
#pragma once

#include <windows.h>

#include <string>

namespace framework
{

HINSTANCE this_module();

// Field `index` of a string resource whose fields are separated by newlines; empty when missing.
std::string load_string(UINT id, int index = 0);

class Window
{
public:
    Window() = default;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
    virtual ~Window() { Destroy(); }

    HWND handle() const { return handle_; }
    void Destroy();

protected:
    bool Create(DWORD extended_style, DWORD style, const std::string &title, HWND parent,
                HMENU menu = nullptr);

    // False makes the creation fail.
    virtual bool OnCreate() { return true; }
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    static LRESULT CALLBACK Dispatch(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

    HWND handle_ = nullptr;
};

// Shows a document, filling its frame.
class View : public Window
{
public:
    bool Create(const Window &frame);
};

class MdiFrameWindow : public Window
{
public:
    // `resource` names the title, the menu and the icon. The window starts hidden.
    bool LoadFrame(UINT resource);

    HWND client() const { return client_; }
    // Shows a document's menu and name; a null menu brings back the frame's own.
    void ShowDocument(HMENU menu, const std::string &name);

protected:
    bool OnCreate() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    // Arranges the frame's bars and takes their room out of `area`.
    virtual void PlaceBars(RECT &area) = 0;

private:
    std::string title_;
    HMENU menu_ = nullptr;
    HWND client_ = nullptr;
};

class MdiChildWindow : public Window
{
public:
    bool Create(const MdiFrameWindow &frame, const std::string &title);

protected:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
};

// A modal dialog that OK or Cancel closes.
class Dialog
{
public:
    explicit Dialog(UINT resource) : resource_(resource) {}
    void DoModal(HWND owner) const;

private:
    UINT resource_;
};

} // namespace framework

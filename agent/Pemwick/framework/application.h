// The application object and its documents. There is no message loop: an application does its work
// in InitInstance, and its windows get messages only while a dialog or message box is open.
#pragma once

#include "agent/Pemwick/framework/window.h"
#include "common/win_handle.h"

#include <memory>
#include <vector>

namespace framework
{

class Document
{
public:
    virtual ~Document() = default;
};

// Creates an object of a class that is chosen at run time.
template <typename Base> using factory = std::unique_ptr<Base> (*)();

template <typename Base, typename Derived> std::unique_ptr<Base> create_object()
{
    return std::make_unique<Derived>();
}

// What a kind of document is made of.
struct DocumentTemplate {
    UINT resource; // its menu, and the string whose second field names new documents
    factory<Document> new_document;
    factory<MdiChildWindow> new_frame;
    factory<View> new_view;
};

class Application
{
public:
    Application() { current_ = this; }
    virtual ~Application() = default;
    static Application &current() { return *current_; }

    virtual void InitInstance() = 0;
    // A command from a menu or the toolbar. False when the application does not know it.
    virtual bool OnCommand(UINT command) = 0;

protected:
    bool OpenNewDocument(const DocumentTemplate &kind);
    void CloseAllDocuments();

    std::unique_ptr<MdiFrameWindow> main_window_;

private:
    using menu_handle = owned_handle<HMENU, DestroyMenu>;
    struct OpenDocument {
        std::unique_ptr<Document> document;
        std::unique_ptr<MdiChildWindow> frame;
        std::unique_ptr<View> view;
        menu_handle menu;
    };

    static inline Application *current_;
    std::vector<OpenDocument> documents_;
};

} // namespace framework

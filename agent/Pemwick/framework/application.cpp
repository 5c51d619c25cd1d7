// Opens and closes the application's documents.
#include "agent/Pemwick/framework/application.h"

namespace framework
{

bool Application::OpenNewDocument(const DocumentTemplate &kind)
{
    constexpr int name_field = 1;
    const std::string name =
        load_string(kind.resource, name_field) + std::to_string(documents_.size() + 1);

    OpenDocument opened{kind.new_document(), kind.new_frame(), kind.new_view(),
                        menu_handle(LoadMenuA(this_module(), MAKEINTRESOURCEA(kind.resource)))};
    if (!opened.menu || !opened.frame->Create(*main_window_, name) ||
        !opened.view->Create(*opened.frame))
        return false;
    main_window_->ShowDocument(opened.menu.get(), name);
    documents_.push_back(std::move(opened));
    return true;
}

void Application::CloseAllDocuments()
{
    main_window_->ShowDocument(nullptr, "");
    documents_.clear();
}

} // namespace framework

// The library reads no component file yet, so no component is ever selected.
#include "client/setup/dll/varnock/components.h"

std::string comp_selected_tag_list()
{
    return {};
}

// Takes the place of the component list, with two components selected.
#include "client/setup/dll/varnock/components.h"

std::string comp_selected_tag_list()
{
    return "core|tools";
}

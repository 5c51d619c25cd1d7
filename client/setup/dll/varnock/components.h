// What the rest of the library needs to know about the user's choice of components.
#pragma once

#include <string>

// The tags of the selected components, joined by "|".
std::string comp_selected_tag_list();

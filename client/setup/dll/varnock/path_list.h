// Editing of a search-path value such as the user's Path: entries separated by ";". A directory
// counts as present only when it equals a whole entry, regardless of letter case, so that no entry
// is mistaken for another one's tail. Nothing here calls the platform.
#pragma once

#include <string>
#include <string_view>

namespace path_list
{

// Letter case is compared in ASCII only, as the C library's upper-casing does.
bool same_entry(std::string_view a, std::string_view b);

bool contains(std::string_view value, std::string_view directory);

// The directory in front of the value; the directory alone when the value is empty.
std::string with_added(std::string_view value, std::string_view directory);

// The value without the entries equal to the directory and without empty entries.
std::string without(std::string_view value, std::string_view directory);

} // namespace path_list

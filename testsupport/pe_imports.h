// Reads the import table of a built program or DLL without running any of its code.
#pragma once

#include <map>
#include <set>
#include <string>

namespace test
{

// The functions imported by name from each library, under the library's name as the table spells
// it; an import by ordinal appears as "#<ordinal>".
std::map<std::string, std::set<std::string>> imported_names(const std::string &image_path);

} // namespace test

// Reads the export table of a built program or DLL without running any of its code.
#pragma once

#include <set>
#include <string>

namespace test
{

// Every exported name that GetProcAddress resolves in the image.
std::set<std::string> exported_names(const std::string &image_path);

} // namespace test

// Installs the new build of the client runtime library in a product directory.
#pragma once

#include "client/setup/dll/tembrel/replace_file.h"

#include <string>

// Keeps a copy of an old build that lacks the export ThisIsTMDll, puts the new build in its place,
// and credits it to the component in the uninstall bill of materials. Fails, with the old build
// left in place, when that is no library or cannot be kept.
replacement install_runtime_library(const std::string &install_dir, const char *component);

// Looks for an exported name in the bytes of a 32-bit library file, which may be damaged.
#pragma once

#include <string_view>

enum class export_probe { not_a_library, missing, found };

export_probe probe_export(std::string_view file, std::string_view name);

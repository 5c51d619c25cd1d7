// What the component list asks of the bill of materials.
#pragma once

#include <cstdint>
#include <string_view>

// The sum of the size fields of the loaded bill-of-materials lines of the component, held at
// INT32_MAX.
int64_t bom_component_size(std::string_view component);

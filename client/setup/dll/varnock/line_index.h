// The index of a sorted text file: one pointer a line, in unsigned byte order of the lines, for
// prefix lookups by binary search.
#pragma once

#include "client/setup/dll/varnock/text_line.h"

#include <cstddef>
#include <string_view>

void sort_line_index(const TextLine **index, size_t count);

// True when a line of the sorted index begins with the prefix.
bool index_has_prefix(const TextLine *const *index, size_t count, std::string_view prefix);

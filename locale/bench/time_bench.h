// The time rows of locale_bench.
#pragma once

#include <cstddef>

// Prints the rows time_fmt and time_parse: `count` records, the best of `runs`.
void time_rows(size_t count, int runs);

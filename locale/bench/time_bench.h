// The time rows of locale_bench.
#pragma once

#include <cstddef>

// Prints the row time_fmt: `count` records, the best of `runs`.
void time_rows(size_t count, int runs);

// The view's output as printf gives it, for tests to compare with and for benchmarks to race: the
// same layouts, formed from records in memory with one printf-style call a piece.
#pragma once

#include "testsupport/simserver/simulated_server.h"

#include <cstdio>

namespace test
{

// Records of several kinds: numbers, texts, doubles, escapes, times of today and of other days,
// a memory dump and skelm records.
std::vector<trace_record> mixed_records(SimulatedServer &server, uint32_t count);

// What `vortle view` (plain, short), `fview`, `rview` and `frview` print for the records, header
// included; the records' addresses are this process's, the server's.
void reference_view(std::FILE *output, const std::vector<trace_record> &records, uint32_t stamp,
                    bool plain, bool full);

} // namespace test

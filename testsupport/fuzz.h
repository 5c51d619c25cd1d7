// The two functions every fuzz target defines. The same source builds into a libFuzzer program
// (scripts/fuzz) and, in the ordinary builds, into a seeded driver that CTest runs briefly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Feeds one input to the code under test. Returns 0; a fault is a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace test
{
// Well-formed inputs that the mutations start from, generated from the test fixtures.
std::vector<std::string> fuzz_seeds();
} // namespace test

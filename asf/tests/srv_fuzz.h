// What the fuzz targets of the server lookup share: an abort for a broken promise, and the check
// that a sequence of calls left no block of the library's memory behind.
#pragma once

#include "testsupport/asf_memory_count.h"

#include <cstdlib>

namespace srv_fuzz
{

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

// Counts the blocks of one input and aborts when any is left at the end.
class NoLeftovers
{
public:
    ~NoLeftovers() { check(memory_.outstanding() == 0 && memory_.foreign_frees() == 0); }

private:
    test::AsfMemoryCount memory_;
};

} // namespace srv_fuzz

// A counting hook on the communication library's memory: while one lives, every block that the
// library allocates and frees is tracked, so a test can see what a sequence of calls left behind.
#pragma once

#include "asf/asf.h"

#include <cstddef>

namespace test
{

class AsfMemoryCount
{
public:
    AsfMemoryCount();
    ~AsfMemoryCount();
    AsfMemoryCount(const AsfMemoryCount &) = delete;
    AsfMemoryCount &operator=(const AsfMemoryCount &) = delete;

    size_t outstanding() const; // blocks allocated and not freed since the hook was set
    size_t allocations() const;
    size_t foreign_frees() const; // frees of blocks that were not allocated under the hook

private:
    asf_memory_hooks saved_;
};

} // namespace test

// Lists the user-level threads of a control block as an outside reader would, in this process's
// shared memory or in a dump: the thread list is followed through a reader that refuses what lies
// outside the memory, and the walk is bounded.
#pragma once

#include "testsupport/simserver/pool_walk.h"

#include <string>
#include <vector>

namespace test
{

struct ThreadSeen {
    std::string name; // "noname" for none
    int32_t state;
    int32_t vp_id;
};

// Throws when a link leads outside the memory.
std::vector<ThreadSeen> walk_threads(const MemoryReader &read, shm_addr control_block);

} // namespace test

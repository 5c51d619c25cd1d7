// Walks a pool's block list and free ring as an outside reader would, in this process's shared
// memory or in a dump, and says what it finds wrong. Every address is read through a reader that
// refuses what lies outside the memory, and every walk is bounded.
#pragma once

#include "belib/mt_pool.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{

struct PoolBlock {
    shm_addr address;
    uint32_t size;
    int32_t id;
    bool operator==(const PoolBlock &) const = default;
};

struct PoolWalk {
    uint32_t free_bytes = 0, used_bytes = 0, flags = 0; // the header's
    std::vector<PoolBlock> blocks;                      // in list order
    std::vector<shm_addr> free_ring;                    // block headers, in ring order
    std::vector<std::string> faults;
    bool operator==(const PoolWalk &) const = default;

    uint32_t sum(bool free) const;
    bool holds(shm_addr address) const; // inside one of the blocks
};

// Copies `length` bytes at `address`; false when any lies outside the memory.
using MemoryReader = std::function<bool(shm_addr address, void *into, uint32_t length)>;

// The segments that this process has attached.
MemoryReader live_memory();
// The segments of a dump file's contents.
MemoryReader dump_memory(const std::string &bytes);

PoolWalk walk_pool(const MemoryReader &read, shm_addr pool);

} // namespace test

/*
 * Follows a pool's block list and free ring and records where they break their own rules.
 * walk_pool sees memory only through a MemoryReader, so the same walk works on live memory and on
 * a dump. Structures are copied out before they are examined, and a link to an unreadable address
 * ends that list with a fault instead of a crash. The queries of PoolWalk then use the collected
 * blocks alone.
 */
#include "testsupport/simserver/pool_walk.h"

#include "belib/mt_shm.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace test
{

namespace
{
// Bounds both walks, since damaged links can form a loop that never returns to the head.
constexpr size_t most_entries = 1 << 20;
}

uint32_t PoolWalk::sum(bool free) const
{
    uint32_t total = 0;
    for (const PoolBlock &block : blocks)
        if ((block.id == BL_ID_FREE) == free)
            total += block.size;
    return total;
}

bool PoolWalk::holds(shm_addr address) const
{
    // Unsigned subtraction checks both ends at once. For a block at 0x1000 of size 0x20, address
    // 0x101f gives 0x1f and is inside; 0xfff wraps to 0xffffffff and is not.
    return std::ranges::any_of(
        blocks, [&](const PoolBlock &block) { return address - block.address < block.size; });
}

MemoryReader live_memory()
{
    return [](shm_addr address, void *into, uint32_t length) {
        if (mt_shm_extent(address) < length)
            return false;
        std::memcpy(into, shm_at(address), length);
        return true;
    };
}

MemoryReader dump_memory(const std::string &contents)
{
    // The returned reader can outlive the caller's string, so it shares ownership of a copy.
    const auto file = std::make_shared<const std::string>(contents);
    const std::string &bytes = *file;
    // Each segment's own address, from its header, to its place in the file.
    auto places = std::make_shared<std::map<shm_addr, std::pair<size_t, uint32_t>>>();
    for (size_t at = 0; at + sizeof(segment_t) <= bytes.size();) {
        segment_t header;
        std::memcpy(&header, bytes.data() + at, sizeof header);
        // Segments lie end to end, so the first implausible header ends the scan. A size of zero
        // would never advance, and one beyond the remaining bytes means a cut-off segment.
        if (header.magic != MT_SEGMENT_MAGIC || header.size == 0 || header.size > bytes.size() - at)
            break;
        (*places)[header.address] = {at, header.size};
        at += header.size;
    }
    return [places, file](shm_addr address, void *into, uint32_t length) {
        // Finds the first segment above the address, so the one before it is the only candidate.
        // With segments at 0x10000 and 0x30000, address 0x10010 finds the second, steps back to
        // the first and gets offset 0x10.
        auto found = places->upper_bound(address);
        if (found == places->begin())
            return false;
        --found;
        // Held in 64 bits so that adding the length cannot wrap past the check.
        const uint64_t offset = address - found->first;
        if (offset + length > found->second.second)
            return false;
        std::memcpy(into, file->data() + found->second.first + offset, length);
        return true;
    };
}

PoolWalk walk_pool(const MemoryReader &read, shm_addr pool_address)
{
    PoolWalk walk;
    mt_pool pool;
    if (!read(pool_address, &pool, sizeof pool)) {
        walk.faults.push_back("pool unreadable");
        return walk;
    }
    walk.free_bytes = pool.free_bytes;
    walk.used_bytes = pool.used_bytes;
    walk.flags = pool.flags;
    if (pool.po_magic != PO_MAGIC)
        walk.faults.push_back("pool magic");
    // The links are not followed in this state, but the counters and a magic fault are still
    // returned.
    if (pool.flags & MT_POOL_UNINITIALISED)
        return walk;

    // The list is circular through a head inside the pool, so the walk is over when a link equals
    // the head's own address.
    const shm_addr list = pool_address + offsetof(mt_pool, blocks);
    shm_addr predecessor = list;
    for (shm_addr at = pool.blocks.bl_next; at != list;) {
        mt_block_header header;
        if (walk.blocks.size() > most_entries || !read(at, &header, sizeof header)) {
            walk.faults.push_back("block list leaves the memory");
            break;
        }
        // These faults do not stop the walk, so one bad block does not hide later ones.
        if (!BL_ALL_OK(&header))
            walk.faults.push_back("block check");
        if (header.bl_prev != predecessor)
            walk.faults.push_back("block back link");
        // The first block is exempt, because its predecessor is the head, which has no place in
        // the address order.
        if (at <= predecessor && predecessor != list)
            walk.faults.push_back("block list not sorted");
        walk.blocks.push_back({at, header.size, header.bl_id});
        predecessor = at;
        at = header.bl_next;
    }

    const shm_addr ring = pool_address + offsetof(mt_pool, free_ring);
    predecessor = ring;
    for (shm_addr at = pool.free_ring.fr_next; at != ring;) {
        mt_free_node node;
        mt_block_header header;
        // Ring links point at the node behind the block header, so the header is read from just
        // before it.
        if (walk.free_ring.size() > most_entries || !read(at, &node, sizeof node) ||
            !read(at - MT_BLOCK_HEADER_SIZE, &header, sizeof header)) {
            walk.faults.push_back("free ring leaves the memory");
            break;
        }
        if (!BL_FR_OK(&node))
            walk.faults.push_back("free node check");
        if (node.fr_prev != predecessor)
            walk.faults.push_back("free node back link");
        if (header.bl_id != BL_ID_FREE)
            walk.faults.push_back("used block on the free ring");
        // Stored as the block's address, to match the entries in blocks.
        walk.free_ring.push_back(at - MT_BLOCK_HEADER_SIZE);
        predecessor = at;
        at = node.fr_next;
    }
    return walk;
}

} // namespace test

// Private to the pool code: following links that the shared memory holds, and changing them
// with their check words.
#pragma once

#include "belib/mt_pool.h"
#include "oslib/tls_block.h"

namespace mt_pool_links
{

inline shm_addr ring_of(const mt_pool *pool)
{
    return shm_addr_of(&pool->free_ring);
}
inline shm_addr list_of(const mt_pool *pool)
{
    return shm_addr_of(&pool->blocks);
}
inline mt_free_node *node_at(shm_addr address)
{
    return shm_at<mt_free_node>(address);
}
// The sentinel of the block list is a header without its last word.
inline mt_block_header *block_at(shm_addr address)
{
    return shm_at<mt_block_header>(address);
}
inline mt_free_node *node_of(mt_block_header *block)
{
    return static_cast<mt_free_node *>(BL_DATA(block));
}

// mt_shm_link_ok, inline: the first fit calls it for every node it passes, and the compiler can
// then look the thread's segment list up once for the whole walk.
inline bool link_ok(shm_addr address, uint32_t bytes)
{
    if (address % 8 != 0)
        return false;
    const mt_shm_thread_state &thread = tls_block.mt_shm;
    for (uint32_t i = 0; i < thread.segment_count; i++) {
        const mt_attached_segment &segment = thread.segments[i];
        if (const uint32_t offset = address - segment.address; offset < segment.size)
            return segment.size - offset >= bytes;
    }
    return false;
}

// A free-ring node lies behind its block's header.
inline bool node_link_ok(const mt_pool *pool, shm_addr node)
{
    return node == ring_of(pool) ||
           link_ok(node - MT_BLOCK_HEADER_SIZE, MT_BLOCK_HEADER_SIZE + sizeof(mt_free_node));
}
inline bool block_link_ok(const mt_pool *pool, shm_addr block)
{
    return block == list_of(pool) || link_ok(block, MT_BLOCK_HEADER_SIZE);
}

// A block header that can be trusted: its check holds, its links can be followed and keep the
// list in address order, and its size fits in its segment and below the next block.
inline bool header_ok(const mt_pool *pool, const mt_block_header *block)
{
    const shm_addr at = shm_addr_of(block), list = list_of(pool);
    return BL_ALL_OK(block) && block->size >= 40 && block->size % 8 == 0 &&
           link_ok(at, block->size) && block_link_ok(pool, block->bl_next) &&
           block_link_ok(pool, block->bl_prev) &&
           (block->bl_next == list || block->bl_next - at >= block->size) &&
           (block->bl_prev == list || block->bl_prev < at);
}

// Whether the block after another in the list may be written: a sound header (or the sentinel)
// that leads back to it.
inline bool successor_ok(const mt_pool *pool, shm_addr next, shm_addr block)
{
    return (next == list_of(pool) || header_ok(pool, block_at(next))) &&
           block_at(next)->bl_prev == block;
}

// Whether the node is linked into the ring on both sides.
inline bool on_ring(const mt_pool *pool, const mt_free_node *node)
{
    return BL_FR_OK(node) && node_link_ok(pool, node->fr_next) &&
           node_link_ok(pool, node->fr_prev) &&
           node_at(node->fr_next)->fr_prev == shm_addr_of(node) &&
           node_at(node->fr_prev)->fr_next == shm_addr_of(node);
}
void unlink_node(mt_free_node *node);
// False when the ring's end cannot be trusted.
bool append_node(mt_pool *pool, mt_free_node *node);

} // namespace mt_pool_links

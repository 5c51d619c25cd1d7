// Private to the pool code: following links that the shared memory holds, and changing them
// with their check words.
#pragma once

#include "belib/mt_pool.h"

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

// A free-ring node lies behind its block's header.
inline bool node_link_ok(const mt_pool *pool, shm_addr node)
{
    return node == ring_of(pool) ||
           mt_shm_link_ok(node - MT_BLOCK_HEADER_SIZE, MT_BLOCK_HEADER_SIZE + sizeof(mt_free_node));
}
inline bool block_link_ok(const mt_pool *pool, shm_addr block)
{
    return block == list_of(pool) || mt_shm_link_ok(block, MT_BLOCK_HEADER_SIZE);
}

// A block header that can be trusted: its check holds, its links can be followed, and its size
// fits in its segment.
bool header_ok(const mt_pool *pool, const mt_block_header *block);
// Whether the node is linked into the ring on both sides.
bool on_ring(const mt_pool *pool, const mt_free_node *node);
void unlink_node(mt_free_node *node);
// False when the ring's end cannot be trusted.
bool append_node(mt_pool *pool, mt_free_node *node);

} // namespace mt_pool_links

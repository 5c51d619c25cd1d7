// Named pools in the shared memory: first fit over a ring of free blocks, taken from the segments
// in whole runs of 8 KB blocks. Every block header and free-ring node carries a check word, so
// that damage is found at the next touch, reported, and repaired where both neighbours are found.
//
// Pool headers, block headers and free-ring nodes are shared-memory format. No link is followed
// before it is known to lie in an attached segment, 8-byte aligned, and every walk is bounded by
// the blocks that the shared memory can hold, so a damaged pool ends as an unrepairable one, never
// as a crash or a hang.
#pragma once

#include "belib/mt_shm_layout.h"
#include "belib/mt_spinlock.h"

#include <cstdint>

constexpr uint16_t PO_MAGIC = 0xE0B8;
constexpr int32_t BL_ID_FREE = -1;
constexpr uint32_t MT_BLOCK_HEADER_SIZE = 24;
constexpr uint32_t MT_SPLIT_SLACK = 36; // a larger surplus is split off as a free block
constexpr uint32_t MT_LARGEST_REQUEST = 0xFFFFDFE7;
constexpr shm_addr MT_ANY_SEGMENT = 0xFFFFFFFF; // for the segment of mt_shm_malloc_segid

// Pool flags.
enum : uint16_t {
    MT_POOL_REPAIRING = 0x4, // a repair is in progress, or one failed
    MT_POOL_UNINITIALISED = 0x8,
};

// The node at the start of a free block's data.
struct mt_free_node {
    shm_addr fr_next;
    shm_addr fr_prev;
    uint32_t check; // fr_next + fr_prev + 1
};
static_assert(sizeof(mt_free_node) == 12);

struct mt_block_header {
    int32_t bl_id;    // the owner's id; BL_ID_FREE for a free block
    shm_addr bl_next; // in the pool's block list, which is sorted by address
    shm_addr bl_prev;
    uint32_t size;  // of the block, this header included
    uint32_t check; // bl_next + bl_prev + size + 1
    uint32_t unused;
};
static_assert(sizeof(mt_block_header) == MT_BLOCK_HEADER_SIZE);
static_assert(offsetof(mt_block_header, size) == 12 && offsetof(mt_block_header, check) == 16);

// The block list's sentinel: a header without its last word.
struct mt_block_sentinel {
    int32_t bl_id;
    shm_addr bl_next;
    shm_addr bl_prev;
    uint32_t size; // 0
    uint32_t check;
};
static_assert(sizeof(mt_block_sentinel) == 20);

struct mt_pool {
    uint16_t po_magic; // PO_MAGIC
    uint16_t reserved_a[3];
    uint16_t kind;  // mt_segment_kind of the segments it grows from
    uint16_t flags; // MT_POOL_*
    char name_prefix[2];
    char name[14]; // terminated
    uint32_t free_bytes;
    uint32_t used_bytes;
    mt_free_node free_ring;   // sentinel of the free ring
    mt_block_sentinel blocks; // sentinel of the block list
    uint32_t reserved_b[3];
    mt_spinlock lock; // guards the lists and the counts
};
static_assert(offsetof(mt_pool, kind) == 8);
static_assert(offsetof(mt_pool, flags) == 10);
static_assert(offsetof(mt_pool, name_prefix) == 12);
static_assert(offsetof(mt_pool, name) == 14);
static_assert(offsetof(mt_pool, free_bytes) == 28);
static_assert(offsetof(mt_pool, used_bytes) == 32);
static_assert(offsetof(mt_pool, free_ring) == 36);
static_assert(offsetof(mt_pool, blocks) == 48);
static_assert(offsetof(mt_pool, lock) == 80);
static_assert(sizeof(mt_pool) == 92);

inline mt_block_header *BL_HEADER(const void *data)
{
    return shm_at<mt_block_header>(shm_addr_of(data) - MT_BLOCK_HEADER_SIZE);
}
inline void *BL_DATA(const mt_block_header *header)
{
    return shm_at(shm_addr_of(header) + MT_BLOCK_HEADER_SIZE);
}
inline bool BL_ALL_OK(const mt_block_header *header)
{
    return header->check == header->bl_next + header->bl_prev + header->size + 1;
}
inline bool BL_FR_OK(const mt_free_node *node)
{
    return node->check == node->fr_next + node->fr_prev + 1;
}
inline void mt_block_seal(mt_block_header *header)
{
    header->check = header->bl_next + header->bl_prev + header->size + 1;
}
inline void mt_node_seal(mt_free_node *node)
{
    node->check = node->fr_next + node->fr_prev + 1;
}

// The block that a request takes; 0 for a request that is refused.
constexpr uint32_t mt_block_size_for(uint32_t request)
{
    if (request == 0 || request > MT_LARGEST_REQUEST)
        return 0;
    return request < 12 ? 40 : (request + 31) & ~7u;
}

void *mt_shm_malloc(mt_pool *pool, uint32_t size, int32_t id);
void *mt_shm_malloc_segid(mt_pool *pool, uint32_t size, int32_t id, shm_addr segment);
void mt_shm_free(mt_pool *pool, void *data);
void *mt_shm_realloc(mt_pool *pool, void *data, uint32_t size, int32_t id);
void mt_shm_pool_check(mt_pool *pool, const char *routine);
// With the pool's lock held; may release it around a segment addition.
mt_block_header *mt_shm_pool_grow(mt_pool *pool, uint32_t need, shm_addr segment);
void add_to_list(mt_pool *pool, mt_block_header *block);
// Returns the free block that now holds `block`: a lower neighbour that absorbed it, or itself.
mt_block_header *mt_shm_pool_merge_free(mt_pool *pool, mt_block_header *block);
int mt_shm_in_segment(const void *header, shm_addr segment);
int mt_shm_count_segments(mt_segment_kind kind);
void mt_shm_pool_error(const char *text, const char *routine);
// With the pool's lock held, which they release around the assertion report.
int recover_pool_bad_block(mt_pool *pool, mt_block_header *block, const char *text);
int recover_pool_bad_free_block(mt_pool *pool, mt_free_node *node, const char *text);
void mutex_memcheck(const void *from, const void *to);
void cond_memcheck(const void *from, const void *to);
void mt_shm_pool_destroy(void *object);

// Whether a link can be followed: inside an attached segment with room for `bytes`, aligned.
bool mt_shm_link_ok(shm_addr address, uint32_t bytes);
// A bound on the blocks of any list: what the shared memory could hold.
uint32_t mt_shm_walk_limit();

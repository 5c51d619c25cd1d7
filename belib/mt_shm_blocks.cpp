// Handing out runs of blocks by each segment's bitmap, first fit.
#include "belib/mt_shm.h"

#include <algorithm>

namespace
{

// Finds free runs of blocks in a segment's bitmap and marks them used or free. mt_shm_alloc_blocks
// searches the segments of one kind in ring order and marks the run it finds, all under the global
// lock. Each segment's first_free is a lower bound that spares the search the used blocks at the
// start.
constexpr uint32_t word_bits = 32;

// The bitmap runs on past the one word that the header declares.
uint32_t &bitmap_word(segment_t *segment, uint32_t block)
{
    return shm_at<uint32_t>(shm_addr_of(segment) + offsetof(segment_t, bitmap))[block / word_bits];
}

// The highest bit stands for the lowest block: block 33 is bit 0x40000000 of word 1.
constexpr uint32_t bit_of(uint32_t block)
{
    return 0x80000000 >> block % word_bits;
}

bool block_used(segment_t *segment, uint32_t block)
{
    return bitmap_word(segment, block) & bit_of(block);
}

// The first free block from `block` on; `end` when there is none.
uint32_t next_free_block(segment_t *segment, uint32_t block, uint32_t end)
{
    while (block < end && block_used(segment, block)) {
        const bool word_full = block % word_bits == 0 && bitmap_word(segment, block) == UINT32_MAX;
        block += word_full ? word_bits : 1;
    }
    // Skipping a full word can overshoot, for instance from 32 to 64 when the end is 40.
    return std::min(block, end);
}

} // namespace

void *mt_shm_bitmap_find(segment_t *segment, uint32_t count)
{
    const uint32_t end = segment->size / MT_BLOCK_SIZE;
    uint32_t start = segment->first_free = next_free_block(segment, segment->first_free, end);
    while (count > 0 && count <= end - start) {
        uint32_t run = 0;
        while (run < count && !block_used(segment, start + run))
            run++;
        if (run == count)
            return shm_at(shm_addr_of(segment) + start * MT_BLOCK_SIZE);
        // Block start + run is used, so no run can include it and the search resumes there.
        start = next_free_block(segment, start + run, end);
    }
    return nullptr;
}

void mt_shm_bitmap_mark(bool in_use, segment_t *segment, void *first_block, uint32_t count)
{
    const uint32_t first = (shm_addr_of(first_block) - shm_addr_of(segment)) / MT_BLOCK_SIZE;
    for (uint32_t block = first; block < first + count; block++) {
        uint32_t &word = bitmap_word(segment, block);
        word = in_use ? word | bit_of(block) : word & ~bit_of(block);
    }
    if (in_use) {
        segment->blocks_used += count;
    } else {
        segment->blocks_used -= count;
        // Keeps first_free at or below the lowest free block, or the search would miss this run.
        segment->first_free = std::min(segment->first_free, first);
    }
}

void *mt_shm_alloc_blocks(mt_segment_kind kind, uint32_t bytes)
{
    const uint32_t count = mt_shm_blocks_for(bytes);
    const mt_lock_guard guard(mt_shm_global->lock);
    void *run = nullptr;
    segment_t *holder = mt_shm_find_segment([&](segment_t &segment) {
        return segment.kind == kind && (run = mt_shm_bitmap_find(&segment, count));
    });
    if (holder)
        mt_shm_bitmap_mark(true, holder, run, count);
    return run;
}

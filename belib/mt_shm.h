// The segment set: attaching it, extending it, handing out its blocks, dumping and removing it.
#pragma once

#include "belib/mt_shm_layout.h"

// Null until attached. A server that is creating its first segment points it at a header of its
// own, and moves that into the segment afterwards.
extern mt_shm_header *mt_shm_global;

// Attaches the whole set, or nothing. On failure *error is 0 when there is no such set (or it is
// not recognised), else the error number.
int mt_shm_attach_all(shm_addr address, int32_t base_key, int *error);
segment_t *mt_shm_attach_set(int32_t first_piece_id, shm_addr address);
int mt_shm_detach_range(shm_addr address, uint32_t length, uint32_t piece_size);
int mt_shm_detach_all();
int mt_shm_remove_segments(int32_t base_key, shm_addr address);

// The calling thread's list of attached segments. Entering one fails when the list is full.
int mt_shm_record_segment(shm_addr address, uint32_t size, uint32_t piece_size);
void mt_shm_forget_segments();

// Bytes from `address` to the end of the attached segment that holds it; 0 outside all of them.
uint32_t mt_shm_extent(shm_addr address);

user_control_block *mt_shm_get_usercbp();
int mt_shm_in_range(const void *pointer);

int mt_shm_add_segment(uint32_t size, mt_segment_kind kind, bool quiet);
shm_addr mt_shm_choose_key(uint32_t size, mt_segment_kind kind, int32_t *key);
// Leaves the ids of the pieces and their size in tls_block.mt_shm.
int mt_shm_create_segment(int32_t first_key, shm_addr *address, uint32_t size,
                          uint32_t min_piece_size, mt_segment_kind kind, int32_t *last_key,
                          bool quiet);
void mt_shm_init_segment(segment_t *segment, const int32_t *piece_ids, int32_t key,
                         int32_t last_key, uint32_t size, uint32_t piece_size,
                         mt_segment_kind kind);
int mt_shm_resident_lock(segment_t *segment, bool lock);

// A segment is first tried as one piece. When creating a piece has failed for its size alone, the
// size is halved; false when the cause was another or the half would be below the minimum.
uint32_t mt_shm_first_piece_size(uint32_t segment_size);
bool mt_shm_halve_piece(uint32_t *piece_size, uint32_t min_piece_size);

void *mt_shm_alloc_blocks(mt_segment_kind kind, uint32_t bytes);
void *mt_shm_bitmap_find(segment_t *segment, uint32_t count);
void mt_shm_bitmap_mark(bool in_use, segment_t *segment, void *first_block, uint32_t count);

// Dumps are written and read in steps of at most this many bytes.
constexpr uint32_t MT_DUMP_STEP = 16384;

// Writes the whole set to a file; 0, or 1 after a logged failure.
int mt_shm_dump_abort(const char *path);
// The dump without its messages: 0, or the step that failed, with nt_errno in *error.
enum : int { MT_DUMP_NOT_CREATED = 1, MT_DUMP_NOT_WRITTEN = 2 };
int mt_shm_dump_file(const char *path, int *error);

// The first segment in ring order that `matches`; null when none does.
template <typename Predicate> segment_t *mt_shm_find_segment(Predicate matches)
{
    segment_t *const head = shm_at<segment_t>(mt_shm_global->ring_head);
    for (segment_t *segment = head; segment;) {
        if (matches(*segment))
            return segment;
        segment = shm_at<segment_t>(segment->next);
        if (segment == head)
            break;
    }
    return nullptr;
}

// Allocating and freeing in a pool: first fit over the free ring, growth by runs of blocks, and
// merging freed blocks with their free neighbours in memory.
//
// A freed block is merged into the lower neighbour's place on the ring, or appended at the ring's
// end; first fit searches from the start, so old free blocks are reused first.
#include "belib/mt_pool.h"

#include "belib/msglog.h"
#include "belib/mt_alarm.h"
#include "belib/mt_control.h"
#include "belib/mt_pool_links.h"
#include "belib/mt_report.h"
#include "belib/mt_shm.h"
#include "common/program_hooks.h"
#include "oslib/oslib.h"
#include "vortle/trace_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace mt_pool_links;

namespace
{

constexpr int trace_component = 20; // VRF_SHMEM
constexpr int trace_feature = 3;    // VRF_CALL
// Added to the size of each segment that the growth asks for. The allocation subtracts the same
// amount from the segment limit, so a need that passes that test still fits after the slack is
// added.
constexpr uint32_t growth_slack = 70227;
constexpr uint32_t message_growth_least = 1 << 20;
constexpr int most_repairs = 16; // in one allocation
constexpr uint8_t allocated_fill = 0xFE, freed_fill = 0xFD;

// The thread's flag is set while trace_point builds a record, so a pool call made from inside that
// work is not traced and cannot recurse. The link to the control area is tested before it is
// followed, like the links of a pool.
bool tracing()
{
    if (tls_block.mt_pool_tracing || !mt_shm_global || !mt_shm_global->trace_control ||
        !mt_shm_link_ok(mt_shm_global->trace_control, sizeof(trace_control_area)))
        return false;
    const auto &control = *shm_at<trace_control_area>(mt_shm_global->trace_control);
    return control.on && control.levels[trace_component][trace_feature] & TRACE_LEVEL_MASK;
}

// Each format must begin with conversions for the pool, its name and the pointer, in that order,
// since these are passed ahead of the values. The line is a literal chosen by the caller, so
// moving code leaves the recorded number unchanged.
template <typename... Values>
void trace_point(int line, const char *format, mt_pool *pool, const void *pointer, Values... values)
{
    if (!tracing())
        return;
    tls_block.mt_pool_tracing = true;
    trace_record *record = trace_record_alloc(format, pool, pool ? pool->name : "",
                                              const_cast<void *>(pointer), values...);
    if (record) {
        record->component = trace_component;
        record->feature = trace_feature;
        record->line = line;
        record->file = trace_file_name("mtshpool");
    }
    tls_block.mt_pool_tracing = false;
}

bool debug_flag(uint32_t flag)
{
    return mcb && mcb->pool_flags & flag;
}

// The text is cut at 199 characters. The callers here report with the pool's lock free: either
// before they take it or after they have let it go.
template <typename... Values>
void pool_error(const char *routine, const char *format, Values... values)
{
    char text[200];
    std::snprintf(text, sizeof text, format, values...);
    mt_shm_pool_error(text, routine);
}

// The link is tested first because reading the magic from an address outside the attached segments
// could fault. A magic of 0 passes only on a thread that has marked itself as creating a pool.
bool pool_pointer_ok(mt_pool *pool, const char *routine)
{
    if (mt_shm_link_ok(shm_addr_of(pool), sizeof(mt_pool)) &&
        (pool->po_magic == PO_MAGIC || (tls_block.mt_pool_creating && pool->po_magic == 0)))
        return true;
    pool_error(routine, "Bad pool pointer 0x%lx", static_cast<unsigned long>(shm_addr_of(pool)));
    return false;
}

// Runs under the pool's lock at the first allocation. Both lists start as a sentinel linked to
// itself, which is how later walks recognise the end.
void init_lists(mt_pool *pool)
{
    pool->flags &= ~MT_POOL_UNINITIALISED;
    pool->free_ring.fr_next = pool->free_ring.fr_prev = ring_of(pool);
    mt_node_seal(&pool->free_ring);
    pool->blocks = {
        .bl_id = 0, .bl_next = list_of(pool), .bl_prev = list_of(pool), .size = 0, .check = 0};
    // The sentinel is handled as a block header although it lacks the last word. Sealing writes
    // only the check at offset 16, which it has; storing a whole header through this pointer would
    // overwrite the pool field behind it.
    mt_block_seal(block_at(list_of(pool)));
}

mt_message exhaustion_message(uint16_t kind)
{
    switch (kind) {
    case MT_SEG_RESIDENT:
        return MSG_RESIDENT_POOL_FULL;
    case MT_SEG_MESSAGE:
        return MSG_MESSAGE_POOL_FULL;
    default:
        return MSG_VIRTUAL_POOL_FULL;
    }
}

// After taken the caller goes on with what it was given, after repaired it must search again from
// the start of the ring, and after failed it gives up.
enum class outcome { taken, repaired, failed };

// Takes the free block of `node` for a block of `need` bytes; the lock is held.
outcome take(mt_pool *pool, mt_free_node *node, uint32_t need, int32_t id, void **data)
{
    mt_block_header *block = BL_HEADER(node);
    // The first fit chose the block by its size alone, so the header is verified here, before any
    // link or count changes.
    if (!header_ok(pool, block) || block->bl_id != BL_ID_FREE || block->size < need)
        return recover_pool_bad_block(pool, block, "mt_shm_malloc_segid 2") == 0 ? outcome::repaired
                                                                                 : outcome::failed;
    if (!on_ring(pool, node))
        return recover_pool_bad_free_block(pool, node, "mt_shm_malloc_segid 1") == 0
                   ? outcome::repaired
                   : outcome::failed;

    // Needs and runs are multiples of 8, so the smallest surplus split off is 40 bytes, room for a
    // 24-byte header and a 12-byte node. A block of 80 for a need of 40 is split; one of 72 is
    // handed out whole. It is also handed out whole when the successor's link is not fit to write
    // through.
    if (block->size - need > MT_SPLIT_SLACK &&
        successor_ok(pool, block->bl_next, shm_addr_of(block))) {
        auto *rest = shm_at<mt_block_header>(shm_addr_of(block) + need);
        mt_block_header *next = block_at(block->bl_next);
        *rest = {.bl_id = BL_ID_FREE,
                 .bl_next = block->bl_next,
                 .bl_prev = shm_addr_of(block),
                 .size = block->size - need,
                 .check = 0,
                 .unused = 0};
        next->bl_prev = block->bl_next = shm_addr_of(rest);
        block->size = need;
        mt_block_seal(rest);
        mt_block_seal(block);
        mt_block_seal(next);

        // The rest takes over the ring place of the node it replaces, so the order of the ring
        // stays as it was. If it is the only node, both neighbours are the sentinel and the two
        // stores set its two links.
        mt_free_node *rest_node = node_of(rest);
        *rest_node = *node;
        node_at(node->fr_prev)->fr_next = node_at(node->fr_next)->fr_prev = shm_addr_of(rest_node);
        mt_node_seal(rest_node);
        mt_node_seal(node_at(rest_node->fr_prev));
        mt_node_seal(node_at(rest_node->fr_next));
    } else {
        unlink_node(node);
    }
    *node = {};
    block->bl_id = id;
    // The counts include headers and are moved after the split, when the size is what was really
    // taken. From a free block of 8192 a need of 40 leaves a rest of 8152, and the free count
    // falls by 40.
    pool->free_bytes -= block->size;
    pool->used_bytes += block->size;
    *data = BL_DATA(block);
    return outcome::taken;
}

// The first free node of at least `need` bytes in the segment; null at the ring's end. A node that
// cannot be followed is handed to the repair: *result says how that went.
mt_free_node *first_fit(mt_pool *pool, uint32_t need, shm_addr segment, outcome *result)
{
    *result = outcome::taken;
    const uint32_t limit = mt_shm_walk_limit();
    shm_addr at = pool->free_ring.fr_next;
    mt_free_node *came_from = &pool->free_ring;
    for (uint32_t steps = 0; at != ring_of(pool); steps++) {
        if (!node_link_ok(pool, at) || steps > limit) {
            // The link that led here is bad; the sentinel's own links cannot be repaired.
            *result =
                came_from != &pool->free_ring &&
                        recover_pool_bad_free_block(pool, came_from, "mt_shm_malloc_segid 1") == 0
                    ? outcome::repaired
                    : outcome::failed;
            return nullptr;
        }
        // The node's own links are used only after its check word agrees, so the walk does not
        // continue through a damaged node.
        mt_free_node *node = node_at(at);
        if (!BL_FR_OK(node)) {
            *result = recover_pool_bad_free_block(pool, node, "mt_shm_malloc_segid 1") == 0
                          ? outcome::repaired
                          : outcome::failed;
            return nullptr;
        }
        const mt_block_header *block = BL_HEADER(node);
        if (block->size >= need && mt_shm_in_segment(block, segment))
            return node;
        // Remembered so that, if the next link cannot be followed, the repair is given the node
        // that holds the bad link and not the address it points to.
        came_from = node;
        at = node->fr_next;
    }
    return nullptr;
}

} // namespace

// Searches the ring, grows the pool if nothing fits, and marks the block with the owner's id. Null
// means a refused size, a bad pool, no memory or a failed repair. The caller must not hold the
// pool's lock.
void *mt_shm_malloc_segid(mt_pool *pool, uint32_t size, int32_t id, shm_addr segment)
{
    if (!pool_pointer_ok(pool, "mt_shm_malloc_segid"))
        return nullptr;
    // The need includes the header and is rounded up to 8: a request of 100 gives (100 + 31) & ~7
    // = 128. A request of 0, or one above the largest, gives 0 and is refused below.
    const uint32_t need = mt_block_size_for(size);
    // A need that no segment could hold is refused before a growth size is computed from it.
    if (need == 0 || need >= MT_SEGMENT_SIZE_LIMIT - growth_slack) {
        pool_error("mt_shm_malloc_segid", "Bad allocation size (%ld) for pool '%s' (0x%lx)",
                   static_cast<long>(size), pool->name,
                   static_cast<unsigned long>(shm_addr_of(pool)));
        return nullptr;
    }

    mt_lock(&pool->lock);
    if (pool->flags & MT_POOL_UNINITIALISED)
        init_lists(pool);

    void *data = nullptr;
    // A repair can change the lists, so no node found before it is kept and the search begins
    // again. The bound of 17 passes ends the call even if damage keeps turning up.
    for (int repairs = 0; repairs <= most_repairs; repairs++) {
        outcome result;
        mt_free_node *node = first_fit(pool, need, segment, &result);
        if (result == outcome::failed)
            break;
        if (result == outcome::repaired)
            continue;
        if (!node) {
            mt_block_header *grown = mt_shm_pool_grow(pool, need, segment);
            if (!grown) {
                mt_unlock(&pool->lock);
                // The alarm is raised after the lock is released, and only for a request that
                // could use any segment. A caller that named a segment just gets null.
                if (segment == MT_ANY_SEGMENT)
                    invoke_alarm(6, "MT", 3, mt_message_text(exhaustion_message(pool->kind)), nullptr,
                                 0);
                return nullptr;
            }
            // The block allocator is not told the segment, so the new run may lie in another one.
            // It then stays in the pool as free memory and this request fails.
            if (grown->size < need || !mt_shm_in_segment(grown, segment))
                break;
            node = node_of(grown);
        }
        result = take(pool, node, need, id, &data);
        if (result != outcome::repaired)
            break;
    }
    mt_unlock(&pool->lock);
    return data;
}

void *mt_shm_malloc(mt_pool *pool, uint32_t size, int32_t id)
{
    if (!pool_pointer_ok(pool, "mt_shm_malloc"))
        return nullptr;
    void *data = mt_shm_malloc_segid(pool, size, id, MT_ANY_SEGMENT);
    trace_point(531, "mt_shm_malloc() pool:%p %s ptr:%p size:%d id:%d", pool, data, size, id);
    if (debug_flag(MT_POOL_CHECK_ALL))
        mt_shm_pool_check(pool, "mt_shm_malloc");
    // Fills the requested bytes, not the rounding behind them. Resident pools are left out.
    if (data && debug_flag(MT_POOL_FILL) && pool->kind != MT_SEG_RESIDENT)
        std::memset(data, allocated_fill, size);
    return data;
}

void mt_shm_free(mt_pool *pool, void *data)
{
    trace_point(1181, "mt_shm_free() pool:%p %s ptr:%p", pool, data);
    if (debug_flag(MT_POOL_CHECK_ALL))
        mt_shm_pool_check(pool, "mt_shm_free");
    if (!pool_pointer_ok(pool, "mt_shm_free"))
        return;
    mt_block_header *block = BL_HEADER(data);
    // The header's place is tested before the header is read, because any pointer can be passed
    // in.
    if (!mt_shm_link_ok(shm_addr_of(block), MT_BLOCK_HEADER_SIZE)) {
        pool_error("mt_shm_free", "Bad memory pointer 0x%lx",
                   static_cast<unsigned long>(shm_addr_of(data)));
        return;
    }
    if (debug_flag(MT_POOL_CHECK_SYNC) && header_ok(pool, block)) {
        const void *end = shm_at(shm_addr_of(block) + block->size);
        mutex_memcheck(data, end);
        cond_memcheck(data, end);
    }

    // From here the header is judged under the lock, since another thread could change the
    // neighbours' links, and with them this header, until then.
    mt_lock(&pool->lock);
    if (!header_ok(pool, block)) {
        recover_pool_bad_block(pool, block, "mt_shm_free 1");
        mt_unlock(&pool->lock);
        return;
    }
    if (block->bl_id == BL_ID_FREE) {
        mt_unlock(&pool->lock);
        pool_error("mt_shm_free", "Memory pointer (0x%lx) freed twice",
                   static_cast<unsigned long>(shm_addr_of(data)));
        return;
    }
    block->bl_id = BL_ID_FREE;
    // The fill must come before the append, which writes the ring node into the start of these
    // same bytes.
    if (debug_flag(MT_POOL_FILL))
        std::memset(data, freed_fill, block->size - MT_BLOCK_HEADER_SIZE);
    // Counted before the merge, while the size is still that of this block alone. Freeing 128
    // bytes beside a free block of 256 adds 128; the 256 were counted already.
    pool->free_bytes += block->size;
    pool->used_bytes -= block->size;
    // If a lower neighbour absorbed the block, that neighbour is already on the ring, and
    // appending here would add a node in the middle of a free block.
    if (mt_shm_pool_merge_free(pool, block) == block)
        append_node(pool, node_of(block));
    mt_unlock(&pool->lock);
}

// Grows by allocating, copying and freeing, and never shrinks a block: a size of 0 with existing
// data returns the data unchanged. When the new allocation fails, the old block stays valid and
// still belongs to the caller.
void *mt_shm_realloc(mt_pool *pool, void *data, uint32_t size, int32_t id)
{
    static constexpr char format[] = "mt_shm_realloc() pool:%p %s optr:%p nptr:%p size:%d id:%d";
    if (!data) {
        void *fresh = mt_shm_malloc(pool, size, id);
        trace_point(1279, format, pool, data, fresh, size, id);
        return fresh;
    }
    if (!pool_pointer_ok(pool, "mt_shm_realloc"))
        return nullptr;

    // The old block is checked as a free would check it before its size is believed.
    mt_block_header *block = BL_HEADER(data);
    // 0 can stand for a bad block because the smallest allocated block, 40 bytes, has 16 bytes of
    // data. The guard ends before the error report and before the new allocation, which takes the
    // same lock.
    uint32_t old_size = 0;
    if (mt_shm_link_ok(shm_addr_of(block), MT_BLOCK_HEADER_SIZE)) {
        const mt_lock_guard guard(pool->lock);
        if (header_ok(pool, block) && block->bl_id != BL_ID_FREE)
            old_size = block->size - MT_BLOCK_HEADER_SIZE;
    }
    if (old_size == 0) {
        pool_error("mt_shm_realloc", "Bad memory pointer 0x%lx",
                   static_cast<unsigned long>(shm_addr_of(data)));
        return nullptr;
    }

    // The comparison uses the block's real room. A request of 100 sits in a block of 128 with 104
    // usable bytes, so growing to 104 stays in place and 105 moves. In place, the header keeps its
    // old id.
    if (old_size >= size) {
        trace_point(1296, format, pool, data, data, size, id);
        return data;
    }
    void *fresh = mt_shm_malloc(pool, size, id);
    if (!fresh) {
        trace_point(1307, format, pool, data, fresh, size, id);
        return nullptr;
    }
    std::memcpy(fresh, data, old_size);
    mt_shm_free(pool, data);
    trace_point(1325, format, pool, data, fresh, size, id);
    return fresh;
}

// Returns a free block that is already on the ring, or null, with the lock held again. The lock
// may be dropped on the way, so callers must not rely on nodes or blocks they found before the
// call.
mt_block_header *mt_shm_pool_grow(mt_pool *pool, uint32_t need, shm_addr segment)
{
    const auto kind = static_cast<mt_segment_kind>(pool->kind);
    void *run = mt_shm_alloc_blocks(kind, need);
    const bool may_add =
        kind == MT_SEG_VIRTUAL || kind == MT_SEG_MESSAGE || kind == MT_SEG_VIRTUAL_OTHER;
    // A new segment cannot be the one a caller named, so only requests for any segment add one.
    if (!run && segment == MT_ANY_SEGMENT && may_add) {
        mt_unlock(&pool->lock);
        const mt_shm_header &global = *mt_shm_global;
        // The sum is made in 64 bits so that it cannot wrap. Rounding down loses less than one
        // block, which the slack outweighs. With a need of 40 and a smallest piece of 8192, the
        // sum 86651 becomes 81920.
        uint64_t size = (uint64_t{need} + 2ull * global.min_piece_size + growth_slack) &
                        ~uint64_t{MT_BLOCK_SIZE - 1};
        size = std::max<uint64_t>(size, kind == MT_SEG_MESSAGE ? message_growth_least
                                                               : global.virtual_add_size);
        if (size < MT_SEGMENT_SIZE_LIMIT &&
            mt_shm_add_segment(static_cast<uint32_t>(size), kind, false) == 0 &&
            (kind != MT_SEG_MESSAGE || mt_shm_count_segments(MT_SEG_MESSAGE) > 1))
            msglog_message(MSG_SEGMENT_ADDED, static_cast<uint32_t>(size));
        // Tried again whether or not the addition succeeded, as another thread may have added or
        // released memory meanwhile.
        run = mt_shm_alloc_blocks(kind, need);
        mt_lock(&pool->lock);
    }
    if (!run)
        return nullptr;

    auto *block = static_cast<mt_block_header *>(run);
    *block = {.bl_id = BL_ID_FREE,
              .bl_next = 0,
              .bl_prev = 0,
              .size = mt_shm_blocks_for(need) * MT_BLOCK_SIZE,
              .check = 0,
              .unused = 0};
    // The insertion returns nothing; a next link still 0 is the sign that it refused the block.
    if (add_to_list(pool, block), !block->bl_next)
        return nullptr; // the list cannot be trusted; the run stays unused
    pool->free_bytes += block->size;
    // Merged before it is appended, so that a run directly above a free block extends that block
    // in its old ring place.
    mt_block_header *merged = mt_shm_pool_merge_free(pool, block);
    if (merged == block && !append_node(pool, node_of(block)))
        return nullptr;
    return merged;
}

// Walks down to the first block below the new address, or to the sentinel, and links the block in
// above it, which keeps the list sorted. On any doubt it returns with the block and the list
// unchanged.
void add_to_list(mt_pool *pool, mt_block_header *block)
{
    // New runs mostly lie above the pool's blocks, so the walk starts at the highest.
    const uint32_t limit = mt_shm_walk_limit();
    const shm_addr address = shm_addr_of(block);
    shm_addr at = pool->blocks.bl_prev;
    for (uint32_t steps = 0; steps <= limit; steps++) {
        if (!block_link_ok(pool, at))
            return;
        mt_block_header *lower = block_at(at);
        if (at != list_of(pool) && !header_ok(pool, lower))
            return;
        if (at == list_of(pool) || at < address) {
            const shm_addr next = lower->bl_next;
            // With a lower block at 0x1000 of size 0x100, a new one at 0x1080 is refused because
            // 0x80 is less than 0x100, while one at 0x1100 merely touches it and is accepted.
            if ((at != list_of(pool) && address - at < lower->size) ||
                !successor_ok(pool, next, at) ||
                (next != list_of(pool) && next - address < block->size))
                return; // it would overlap a block of the list
            mt_block_header *upper = block_at(next);
            block->bl_prev = at;
            block->bl_next = next;
            // In an empty list both neighbours are the sentinel, and these two stores set its next
            // and previous links.
            lower->bl_next = upper->bl_prev = address;
            mt_block_seal(block);
            mt_block_seal(lower);
            mt_block_seal(upper);
            return;
        }
        at = lower->bl_prev;
    }
}

// Needs the lock, and a block that is in the list and marked free. With free blocks at 0x1000
// (size 0x80) and 0x10C0 (size 0x100), freeing 0x1080 (size 0x40) first absorbs the upper one,
// giving 0x140, then is absorbed by the lower one, which is returned with size 0x1C0.
mt_block_header *mt_shm_pool_merge_free(mt_pool *pool, mt_block_header *block)
{
    const auto free_neighbour = [&](shm_addr at) -> mt_block_header * {
        if (at == list_of(pool) || !block_link_ok(pool, at))
            return nullptr;
        mt_block_header *neighbour = block_at(at);
        // A neighbour marked free but not properly on the ring is left alone, since its node could
        // not be unlinked.
        return header_ok(pool, neighbour) && neighbour->bl_id == BL_ID_FREE &&
                       on_ring(pool, node_of(neighbour))
                   ? neighbour
                   : nullptr;
    };
    // Takes the upper of two adjacent blocks out of the list into the lower one.
    const auto absorb = [](mt_block_header *lower, mt_block_header *upper) {
        mt_block_header *next = block_at(upper->bl_next);
        lower->bl_next = upper->bl_next;
        next->bl_prev = shm_addr_of(lower);
        // The upper block's header becomes part of the lower block's data, so the full sizes are
        // added.
        lower->size += upper->size;
        mt_block_seal(lower);
        mt_block_seal(next);
    };

    mt_block_header *upper = free_neighbour(block->bl_next);
    // Neighbours in the list need not touch in memory, so adjacency is tested by address. The link
    // back and the successor are tested too, because absorbing rewrites the links on both sides.
    if (upper && shm_addr_of(block) + block->size == shm_addr_of(upper) &&
        upper->bl_prev == shm_addr_of(block) &&
        successor_ok(pool, upper->bl_next, shm_addr_of(upper))) {
        unlink_node(node_of(upper));
        absorb(block, upper);
    }
    mt_block_header *lower = free_neighbour(block->bl_prev);
    if (lower && shm_addr_of(lower) + lower->size == shm_addr_of(block) &&
        lower->bl_next == shm_addr_of(block) &&
        successor_ok(pool, block->bl_next, shm_addr_of(block))) {
        // The block's node would end up inside the lower block, so it must leave the ring before
        // the two become one.
        if (on_ring(pool, node_of(block)))
            unlink_node(node_of(block));
        absorb(lower, block);
        return lower;
    }
    return block;
}

// Checking pools and repairing them: the whole-pool check, the two repairs that unlink a damaged
// block or free node once both its neighbours are found, the pool error report, and the checks
// for mutexes and conditions in freed memory.
#include "belib/msglog.h"
#include "belib/mt_control.h"
#include "belib/mt_pool.h"
#include "belib/mt_pool_links.h"
#include "belib/mt_report.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

using namespace mt_pool_links;

namespace
{

// Bytes dumped on each side of a damaged object; the titles "blk-64" and "blk+64" in report_found
// spell the same number out.
constexpr uint32_t dump_reach = 64;

std::span<const mt_attached_segment> attached()
{
    return {tls_block.mt_shm.segments, tls_block.mt_shm.segment_count};
}

// Dumps [from, to) clipped to the attached segment that holds `address`, so the dump stays inside
// attached memory. With a segment of 0x100 bytes at 0x1000 and damage at 0x1010, the part before
// it shrinks from 64 to 16 bytes. Prints nothing when no attached segment holds the address.
void dump_around(const char *title, shm_addr from, shm_addr to, shm_addr address)
{
    for (const mt_attached_segment &segment : attached()) {
        // The subtraction is unsigned, so an address below the segment wraps to a large value and
        // is rejected by the same test.
        if (address - segment.address >= segment.size)
            continue;
        const shm_addr start = std::max<uint64_t>(from, segment.address);
        const shm_addr end = std::min<uint64_t>(to, uint64_t{segment.address} + segment.size);
        af_hex_dump(title, shm_at(start), end > start ? end - start : 0);
        return;
    }
}

template <typename... Values> void report_line(const char *format, Values... values)
{
    char text[200];
    std::snprintf(text, sizeof text, format, values...);
    af_print_line(text);
}

unsigned long number(const void *pointer)
{
    return shm_addr_of(pointer);
}

// `what` is a format taking one %lx, the damaged address. The contents of the object are only
// dumped as raw bytes, since none of its fields can be relied on here.
void report_found(mt_pool *pool, const char *what, const void *damaged, const char *text)
{
    report_line("Found during %s", text);
    report_line("Pool '%s' (0x%lx)", pool->name, number(pool));
    report_line(what, number(damaged));
    const shm_addr at = shm_addr_of(damaged);
    dump_around("blk-64", uint64_t{at} < dump_reach ? 0 : at - dump_reach, at, at);
    dump_around("blk+64", at, uint64_t{at} + dump_reach, at);
}

// The outcome of a repair's search for the damaged object's neighbour.
enum class search { found, absent, broken };

// Walks a list from its sentinel through `next_of` for the entry whose link is `target`. Every
// entry passed is checked with `entry_ok` first.
template <typename LinkOk, typename EntryOk, typename NextOf>
search find_linking(shm_addr sentinel, shm_addr target, LinkOk link_ok, EntryOk entry_ok,
                    NextOf next_of, shm_addr *found)
{
    const uint32_t limit = mt_shm_walk_limit();
    shm_addr at = sentinel;
    for (uint32_t steps = 0; steps <= limit; steps++) {
        // The entry is checked before its link is read, and the sentinel goes through the same
        // check on the first step.
        if (!entry_ok(at))
            return search::broken;
        const shm_addr next = next_of(at);
        // Compared before link_ok and before the step forward, so the damaged target itself is
        // never read. In a list S, A, B, C with B damaged, the forward walk stops at A and the
        // backward walk at C.
        if (next == target) {
            *found = at;
            return search::found;
        }
        // Back at the sentinel: the whole list was followed and nothing leads to the target.
        if (next == sentinel)
            return search::absent;
        if (!link_ok(next))
            return search::broken;
        at = next;
    }
    // More steps than there can be blocks means the links form a loop that misses the sentinel.
    return search::broken;
}

// Both neighbours of a damaged entry: the one that leads to it forwards, then the one that leads
// to it backwards, each found by a walk from the sentinel. `entry_ok`(entry, walk) checks what the
// walks pass and sets `multiple` when it finds other damage.
template <typename LinkOk, typename EntryOk, typename Next, typename Previous>
bool find_neighbours(shm_addr sentinel, shm_addr target, LinkOk link_ok, EntryOk entry_ok,
                     Next next, Previous previous, const bool &multiple, shm_addr *before,
                     shm_addr *after)
{
    // `multiple` is held by reference because entry_ok sets it during the walks; its value counts
    // only once a walk has failed.
    const auto missing = [&](const char *text) {
        af_print_line(multiple ? "Multiple block errors found" : text);
        return false;
    };
    if (find_linking(
            sentinel, target, link_ok, [&](shm_addr at) { return entry_ok(at, 1); }, next,
            before) != search::found)
        return missing("Can't find corrupted block's previous block\n");
    if (find_linking(
            sentinel, target, link_ok, [&](shm_addr at) { return entry_ok(at, 2); }, previous,
            after) != search::found)
        return missing("Can't find corrupted block's next block\n");
    return true;
}

// Finishes a repair: its outcome in the log and the assertion report, with the lock released.
int finish_repair(mt_pool *pool, bool repaired, const char *report, const char *text, int line)
{
    // After a failure MT_POOL_REPAIRING stays set, so later recover calls on this pool report the
    // damage and return -1 without walking the lists.
    if (repaired) {
        pool->flags &= ~MT_POOL_REPAIRING;
        af_print_line("Pool repaired");
    } else {
        af_print_line("Unable to repair pool");
    }
    // The detail is formatted into a local buffer before the lock is released, so the report needs
    // nothing from the pool.
    char detail[200];
    std::snprintf(detail, sizeof detail, report, text);
    // The caller must hold pool->lock and gets it back held, but other threads may change the pool
    // while the report is written. Links read before this call must be read again.
    mt_unlock(&pool->lock);
    assert_warn(MSG_SHM_CORRUPTION, detail, repaired ? "Pool repaired" : "Unable to repair pool",
                "mtshpool", line);
    mt_lock(&pool->lock);
    return repaired ? 0 : -1;
}

// Unlinks the free node from the ring when the ring leads to it. False when the ring cannot be
// followed far enough to tell, or leads to it from one side only.
bool drop_from_ring(mt_pool *pool, shm_addr node)
{
    const auto link_ok = [&](shm_addr at) { return node_link_ok(pool, at); };
    const auto entry_ok = [&](shm_addr at) { return BL_FR_OK(node_at(at)); };
    shm_addr before = 0, after = 0;
    const search forward = find_linking(
        ring_of(pool), node, link_ok, entry_ok, [](shm_addr at) { return node_at(at)->fr_next; },
        &before);
    // Absent counts as success: the block was not on the free ring, so there is nothing to unlink.
    // Broken gives false, because the node might still be on the part that was not reached.
    if (forward != search::found)
        return forward == search::absent;
    // Nothing is written until both neighbours are known; a half-changed ring would be worse than
    // the damaged one.
    if (find_linking(
            ring_of(pool), node, link_ok, entry_ok,
            [](shm_addr at) { return node_at(at)->fr_prev; }, &after) != search::found)
        return false;
    node_at(before)->fr_next = after;
    node_at(after)->fr_prev = before;
    // The check word of a node must be renewed after its links change, or BL_FR_OK would reject
    // the neighbours on the next walk.
    mt_node_seal(node_at(before));
    mt_node_seal(node_at(after));
    return true;
}

// Takes the first object of a ring that lies in [from, to) out of it; null when none does.
template <typename Object> Object *unlink_in_range(shm_addr &head, shm_addr from, shm_addr to)
{
    const uint32_t limit = mt_shm_walk_limit();
    shm_addr at = head;
    for (uint32_t steps = 0; at && steps <= limit; steps++) {
        // A link that cannot be followed ends the search as if nothing had been found, which also
        // ends the loop in report_each_in_range.
        if (!mt_shm_link_ok(at, sizeof(Object)))
            return nullptr;
        Object *object = shm_at<Object>(at);
        if (from <= at && at < to) {
            const shm_addr next = object->next, previous = object->previous;
            // An object that is its own successor is the last one, so the ring becomes empty.
            if (next == at) {
                head = 0;
            } else {
                // Both neighbours are checked before either is written, so a bad link leaves the
                // ring as it was.
                if (!mt_shm_link_ok(next, sizeof(Object)) ||
                    !mt_shm_link_ok(previous, sizeof(Object)))
                    return nullptr;
                shm_at<Object>(previous)->next = next;
                shm_at<Object>(next)->previous = previous;
                if (head == at)
                    head = next;
            }
            // Zero links mark the object as being on no ring, so it no longer points at its former
            // neighbours.
            object->next = object->previous = 0;
            return object;
        }
        at = object->next;
        if (at == head)
            break;
    }
    return nullptr;
}

// Takes every object in [from, to) out of its ring, one at a time under the ring's lock, and
// reports each with the lock released.
template <typename Object, typename Report>
void report_each_in_range(mt_spinlock &lock, shm_addr &head, const void *from, const void *to,
                          Report report)
{
    // Each pass searches again from the head, because the ring may have changed while the lock was
    // free. Every report follows the removal of one object, so the same entry is not found again
    // by the next pass.
    for (;;) {
        mt_lock(&lock);
        Object *found = unlink_in_range<Object>(head, shm_addr_of(from), shm_addr_of(to));
        mt_unlock(&lock);
        if (!found)
            return;
        // Called without the spinlock, since the reports write to the message log and destroy the
        // object.
        report(*found);
    }
}

} // namespace

namespace mt_pool_links
{

// Precondition: both links of the node can be followed, as on_ring checks; nothing is verified
// here. The node keeps its old links. When it is the only one on the ring, both neighbours are the
// sentinel, which then points to itself.
void unlink_node(mt_free_node *node)
{
    mt_free_node *previous = node_at(node->fr_prev), *next = node_at(node->fr_next);
    previous->fr_next = node->fr_next;
    next->fr_prev = node->fr_prev;
    mt_node_seal(previous);
    mt_node_seal(next);
}

// Links the node in front of the sentinel, at the end of the ring. The pool is left unchanged when
// the result is false.
bool append_node(mt_pool *pool, mt_free_node *node)
{
    const shm_addr last = pool->free_ring.fr_prev;
    // On an empty ring `last` is the sentinel itself, whose fr_next is also the sentinel, so the
    // test holds without a special case.
    if (!node_link_ok(pool, last) || node_at(last)->fr_next != ring_of(pool))
        return false;
    node->fr_next = ring_of(pool);
    node->fr_prev = last;
    node_at(last)->fr_next = pool->free_ring.fr_prev = shm_addr_of(node);
    // All three seals come after the last link change, as each of these nodes had a link
    // rewritten. On an empty ring the last two seal the same node.
    mt_node_seal(node);
    mt_node_seal(node_at(last));
    mt_node_seal(&pool->free_ring);
    return true;
}

} // namespace mt_pool_links

// True when the address is a multiple of 8 and all `bytes` lie in one segment attached to the
// calling thread. At offset 96 of a 100-byte segment only 4 bytes are left, so a request for 8
// fails.
bool mt_shm_link_ok(shm_addr address, uint32_t bytes)
{
    return link_ok(address, bytes);
}

// Upper bound for the steps of a list walk. header_ok accepts no block under 40 bytes, so 4000
// bytes of segments hold at most 100 blocks, and the limit is 102. Without the global header it is
// 0, which ends a walk almost at once.
uint32_t mt_shm_walk_limit()
{
    if (!mt_shm_global)
        return 0;
    // Added in 64 bits so that the sum of the three sizes cannot wrap to a small limit.
    const uint64_t bytes = uint64_t{mt_shm_global->resident_bytes} + mt_shm_global->virtual_bytes +
                           mt_shm_global->message_bytes;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / 40 + 2, UINT32_MAX));
}

// `segment` is a base address and has to match a known segment exactly. A header below it gives a
// wrapped, large offset and so the answer 0.
int mt_shm_in_segment(const void *header, shm_addr segment)
{
    if (segment == MT_ANY_SEGMENT)
        return 1;
    const shm_addr at = shm_addr_of(header);
    return mt_shm_find_segment([&](const segment_t &candidate) {
               return candidate.address == segment && at - segment < candidate.size;
           }) != nullptr;
}

int mt_shm_count_segments(mt_segment_kind kind)
{
    int count = 0;
    if (mt_shm_global)
        mt_shm_find_segment([&](const segment_t &segment) {
            // Counting happens inside the search predicate, which returns false each time so that
            // the search goes on to the next segment.
            count += segment.kind == kind;
            return false;
        });
    return count;
}

void mt_shm_pool_error(const char *text, const char *routine)
{
    const std::string detail = format_or_text(mt_message_text(MSG_POOL_ERROR), text, routine);
    assert_warn(MSG_SHM_CORRUPTION, detail.c_str(), nullptr, "mtshpool", 2352);
}

// Walks the free ring and then the block list under the pool lock, collecting failed conditions,
// and reports them after unlocking. It changes nothing in the pool and makes no repair.
void mt_shm_pool_check(mt_pool *pool, const char *routine)
{
    if (!mt_shm_global) {
        mt_shm_pool_error("attached", routine);
        return;
    }
    // The link is tested first because po_magic may be read only from attached memory. A thread
    // that is creating a pool is let through without the magic.
    if (!mt_shm_link_ok(shm_addr_of(pool), sizeof(mt_pool)) ||
        (pool->po_magic != PO_MAGIC && !tls_block.mt_pool_creating)) {
        mt_shm_pool_error("p != NULL && p->po_magic == PO_MAGIC", routine);
        return;
    }

    std::vector<const char *> failed;
    // A condition is listed once however many entries fail it. Comparing pointers is enough, as
    // repeats within a walk come from the same literal.
    const auto fail = [&](const char *condition) {
        if (std::ranges::find(failed, condition) == failed.end())
            failed.push_back(condition);
    };
    const uint32_t limit = mt_shm_walk_limit();
    mt_lock(&pool->lock);
    if (!(pool->flags & MT_POOL_UNINITIALISED)) {
        shm_addr predecessor = ring_of(pool), at = pool->free_ring.fr_next;
        for (uint32_t steps = 0; at != ring_of(pool); steps++) {
            // The link is tested before the node is read, and the step limit ends a ring that
            // never returns to the sentinel.
            if (!node_link_ok(pool, at) || steps > limit) {
                fail("BL_FR_OK(currfr)");
                break;
            }
            const mt_free_node *node = node_at(at);
            // A wrong id or back link is noted but the walk continues, since fr_next can still be
            // followed; only a bad link or check word stops it.
            if (BL_HEADER(node)->bl_id != BL_ID_FREE)
                fail("BL_HEADER(currfr)->bl_id == BL_ID_FREE");
            if (!BL_FR_OK(node)) {
                fail("BL_FR_OK(currfr)");
                break;
            }
            if (node->fr_prev != predecessor)
                fail("currfr->fr_prev == predfr");
            predecessor = at;
            at = node->fr_next;
        }

        // The block list is walked even when the free ring walk stopped early, so damage in both
        // is reported by one call.
        predecessor = list_of(pool);
        at = pool->blocks.bl_next;
        for (uint32_t steps = 0; at != list_of(pool); steps++) {
            if (!block_link_ok(pool, at) || steps > limit) {
                fail("BL_ALL_OK(curr)");
                break;
            }
            const mt_block_header *block = block_at(at);
            if (!header_ok(pool, block)) {
                fail("BL_ALL_OK(curr)");
                break;
            }
            if (block->bl_prev != predecessor)
                fail("curr->bl_prev == pred");
            predecessor = at;
            at = block->bl_next;
        }
    }
    // Released before reporting, so that the message log and assertion code do not run under the
    // pool lock.
    mt_unlock(&pool->lock);
    for (const char *condition : failed)
        mt_shm_pool_error(condition, routine);
}

// Called with pool->lock held; returns 0 when the block was unlinked and -1 otherwise.
// finish_repair releases the lock for a while, so the caller must not rely on what it read from
// the lists earlier.
int recover_pool_bad_block(mt_pool *pool, mt_block_header *block, const char *text)
{
    // Reported before the flag is tested, so damage met during a running repair still reaches the
    // log.
    report_found(pool, "Bad block header 0x%lx", block, text);
    if (pool->flags & MT_POOL_REPAIRING)
        return -1;
    // Set before the walks: entry_ok below calls this function again for other damage, and the
    // flag makes that call return right after its report instead of starting a nested repair.
    pool->flags |= MT_POOL_REPAIRING;

    const auto link_ok = [&](shm_addr at) { return block_link_ok(pool, at); };
    bool multiple = false;
    const auto entry_ok = [&](shm_addr at, int walk) {
        // The sentinel is let through first, as it lacks the last word of a full header and
        // header_ok would not fit it.
        if (at == list_of(pool) || header_ok(pool, block_at(at)))
            return true;
        // The other damage is reported; the repair of this one is then given up.
        recover_pool_bad_block(pool, block_at(at),
                               walk == 1 ? "recover_pool_bad_block 1" : "recover_pool_bad_block 2");
        multiple = true;
        return false;
    };
    shm_addr before = 0, after = 0;
    const bool found = find_neighbours(
        list_of(pool), shm_addr_of(block), link_ok, entry_ok,
        [](shm_addr at) { return block_at(at)->bl_next; },
        [](shm_addr at) { return block_at(at)->bl_prev; }, multiple, &before, &after);

    // Left on the free ring, the block would fail every later allocation that reaches it.
    const bool repaired = found && drop_from_ring(pool, shm_addr_of(BL_DATA(block)));
    // The removed block's bytes remain as a gap, which header_ok accepts because it asks only that
    // the next block be at least `size` away. With 0x40-byte blocks at 0x100, 0x140 and 0x180 and
    // the middle one removed, the first one's distance becomes 0x80, still at least 0x40.
    if (repaired) {
        block_at(before)->bl_next = after;
        block_at(after)->bl_prev = before;
        mt_block_seal(block_at(before));
        mt_block_seal(block_at(after));
        af_print_line("Bad block removed from pool");
    }
    return finish_repair(pool, repaired, "Memory block header corruption detected in %s", text,
                         2455);
}

// Same scheme as recover_pool_bad_block, but only the free ring is changed. The block stays on the
// block list and can no longer be reached through the ring.
int recover_pool_bad_free_block(mt_pool *pool, mt_free_node *node, const char *text)
{
    report_found(pool, "Bad free block 0x%lx", node, text);
    if (pool->flags & MT_POOL_REPAIRING)
        return -1;
    pool->flags |= MT_POOL_REPAIRING;

    const auto link_ok = [&](shm_addr at) { return node_link_ok(pool, at); };
    bool multiple = false;
    const auto entry_ok = [&](shm_addr at, int walk) {
        // No exception for the sentinel here: it is a full node with its own check word.
        if (BL_FR_OK(node_at(at)))
            return true;
        recover_pool_bad_free_block(pool, node_at(at),
                                    walk == 1 ? "recover_pool_bad_free_block 1"
                                              : "recover_pool_bad_free_block 2");
        multiple = true;
        return false;
    };
    shm_addr before = 0, after = 0;
    const bool found = find_neighbours(
        ring_of(pool), shm_addr_of(node), link_ok, entry_ok,
        [](shm_addr at) { return node_at(at)->fr_next; },
        [](shm_addr at) { return node_at(at)->fr_prev; }, multiple, &before, &after);

    // The neighbours come from the two walks and not from the damaged node, whose own links may be
    // wrong.
    if (found) {
        node_at(before)->fr_next = after;
        node_at(after)->fr_prev = before;
        mt_node_seal(node_at(before));
        mt_node_seal(node_at(after));
        af_print_line("Bad free block removed from pool");
    }
    return finish_repair(pool, found, "Memory free block header corruption detected in %s", text,
                         2562);
}

// Handles mutexes whose records start in [from, to). Each one is already off the ring when it is
// logged and destroyed.
void mutex_memcheck(const void *from, const void *to)
{
    if (!mcb)
        return;
    report_each_in_range<mt_mutex>(
        mcb->mutex_ring_lock, mcb->mutex_ring, from, to, [](const mt_mutex &mutex) {
            // The mutex record has no name: its address names it.
            char name[16];
            std::snprintf(name, sizeof name, "0x%lx", number(&mutex));
            msglog_message(MSG_MUTEX_IN_FREED_MEMORY, name, "mutex_memcheck");
            mt_mutex_destroy(const_cast<mt_mutex *>(&mutex));
        });
}

void cond_memcheck(const void *from, const void *to)
{
    if (!mcb)
        return;
    report_each_in_range<mt_condition>(
        mcb->cond_ring_lock, mcb->cond_ring, from, to, [](const mt_condition &condition) {
            // One byte longer than the field and zeroed, so a name that fills the whole field is
            // still terminated.
            char name[sizeof condition.name + 1] = {};
            std::copy_n(condition.name, sizeof condition.name, name);
            msglog_message(MSG_CONDITION_IN_FREED_MEMORY, name, "cond_memcheck");
            mt_condition_destroy(const_cast<mt_condition *>(&condition));
        });
}

void mt_shm_pool_destroy(void *object)
{
    // The word read below lies at offset 84, so 84 + 4 = 88 bytes have to be attached.
    if (!mcb || !mt_shm_link_ok(shm_addr_of(object), 88))
        return;
    auto *pool = shm_at<mt_pool>(mcb->global_pool);
    // Read before the object is freed, because its memory belongs to the pool afterwards. Zero
    // means there is no second allocation to free.
    const shm_addr auxiliary = shm_at<uint32_t>(shm_addr_of(object) + 84)[0];
    if (auxiliary)
        mt_shm_free(pool, shm_at(auxiliary));
    mt_shm_free(pool, object);
}

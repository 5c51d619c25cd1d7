// Adding a segment to the set: choosing its key and address, creating its pieces, filling its
// header and linking it into the ring, all under the global header's lock.
#include "belib/msglog.h"
#include "belib/mt_control.h"
#include "belib/mt_options.h"
#include "belib/mt_shm.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Grows the shared memory by one segment: limits are checked, a key and address chosen, the pieces
// created and attached, the header filled, and the segment then announced, linked and counted. The
// piece ids in tls_block.mt_shm tie the steps together: creation collects them, the header copies
// them, and abandon_pieces walks them to undo a failed addition. That list ends with -1, hence one
// slot more than MT_MAX_PIECES. segment_count stays 0 until the last step, which is how the
// earlier ones recognise the first segment.
static_assert(std::size(mt_shm_thread_state{}.piece_ids) == MT_MAX_PIECES + 1);

namespace
{

constexpr uint64_t round_to_view(uint64_t bytes)
{
    // The sum is 64 bits wide, so a request close to 4 GiB rounds up instead of wrapping to a
    // small size.
    return (bytes + NT_SHM_ALIGNMENT - 1) / NT_SHM_ALIGNMENT * NT_SHM_ALIGNMENT;
}

struct failure_texts {
    const char *cause;
    const char *advice = "";
};

failure_texts creation_failure_texts(int32_t error)
{
    switch (error) {
    case NT_ENOMEM:
        return {mt_message_text(MSG_OUT_OF_MEMORY)};
    case NT_EEXIST:
        return {mt_message_text(MSG_KEY_EXISTS), mt_message_text(MSG_KEY_EXISTS_ADVICE)};
    case NT_EINVAL:
        return {mt_message_text(MSG_SIZE_NOT_ALLOWED)};
    case NT_ENOSPC:
        return {mt_message_text(MSG_OUT_OF_IDS), mt_message_text(MSG_OUT_OF_IDS_ADVICE)};
    default:
        return {mt_message_text(MSG_SYSTEM_ERROR)};
    }
}

failure_texts attach_failure_texts(int32_t error)
{
    switch (error) {
    case NT_ENOMEM:
        return {mt_message_text(MSG_OUT_OF_ADDRESS_SPACE)};
    case NT_EINVAL:
        return {mt_message_text(MSG_BAD_ADDRESS)};
    case NT_EMFILE:
        return {mt_message_text(MSG_TOO_MANY_ATTACHED),
                mt_message_text(MSG_TOO_MANY_ATTACHED_ADVICE)};
    default:
        return {mt_message_text(MSG_SYSTEM_ERROR)};
    }
}

// A quiet caller is trying sizes out, and expects some not to fit.
bool worth_logging(int32_t error, bool quiet)
{
    // A quiet caller still hears of other errors, such as a key already in use.
    return !quiet || (error != NT_EINVAL && error != NT_ENOMEM);
}

void log_creation_failure(int32_t key, bool quiet)
{
    const int32_t error = tls_block.nt_errno;
    if (!worth_logging(error, quiet))
        return;
    const failure_texts texts = creation_failure_texts(error);
    msglog_message(MSG_CREATE_FAILED, texts.cause, error, key, texts.advice);
}

void log_attach_failure(int32_t key, shm_addr wanted, bool quiet)
{
    // Read first, because the calls below may change nt_errno.
    const int32_t error = tls_block.nt_errno;
    if (!worth_logging(error, quiet))
        return;
    const failure_texts texts = attach_failure_texts(error);
    msglog_message(MSG_ATTACH_FAILED, texts.cause, error, key, texts.advice);
    if (error != NT_EINVAL)
        return;
    // Shows where the system would have put the piece; removing the pieces detaches it again.
    void *free_address = nt_shmat(key, nullptr, 0);
    if (free_address != NT_SHM_FAILED)
        msglog_message(MSG_WANTED_ADDRESS, wanted, shm_addr_of(free_address));
    // The trial attach may have set its own error; abandon_pieces must still find the original
    // one.
    tls_block.nt_errno = error;
}

// Detaches and removes the pieces of the current addition. Returns -1, keeping the failure's cause.
int abandon_pieces()
{
    const int32_t cause = tls_block.nt_errno;
    int32_t *const ids = tls_block.mt_shm.piece_ids;
    for (const int32_t *id = ids; *id != -1; id++)
        if (nt_retry([&] { return nt_shmctl(*id, NT_IPC_RMID, nullptr); }) == -1)
            msglog_message(MSG_REMOVE_FAILED, tls_block.nt_errno);
    // An empty list keeps a later call from removing the same ids again.
    ids[0] = -1;
    return nt_fail(cause);
}

bool within_total_limit(mt_shm_header &global, uint32_t size)
{
    // Added up in 64 bits, as the 32-bit counts could wrap together. A total equal to the limit
    // still passes: with a limit of 100 MB and 80 MB in use, 20 MB more is accepted.
    const uint64_t other_bytes = uint64_t{global.virtual_bytes} + global.message_bytes + size;
    if (global.total_limit == 0 || global.resident_bytes + other_bytes <= global.total_limit)
        return true;
    msglog_message(MSG_OVER_TOTAL_LIMIT, global.resident_bytes, static_cast<uint32_t>(other_bytes),
                   global.total_limit);
    global.refused_by_limit++;
    return false;
}

// A segment that cannot be locked in memory is still used.
void lock_if_configured(mt_shm_header &global, segment_t *segment)
{
    const bool resident_kind = segment->kind == MT_SEG_RESIDENT;
    // Locking a resident segment turns this on for later virtual ones, while the allowance lasts.
    // With segments_to_lock at 2, the resident segment and one virtual segment are locked and the
    // next is not; -1 is never counted down.
    const bool locking_on = global.resident_locked && global.segments_to_lock != 0;
    if (!(segment->kind != MT_SEG_MESSAGE && locking_on) &&
        !(resident_kind && mt_options.flags & MT_OPTION_RESIDENT))
        return;

    if (mt_shm_resident_lock(segment, true) == -1) {
        msglog_message(MSG_CANNOT_LOCK, segment->address);
        return;
    }
    global.segments_locked++;
    if (resident_kind)
        global.resident_locked = 1;
    if (global.segments_to_lock > 0)
        global.segments_to_lock--;
}

int announce(mt_shm_header &global, const segment_t &segment)
{
    // The first segment has no one to be announced to.
    if (global.segment_count == 0 || !mt_options.announce_segment)
        return 0;
    global.adding_segment = segment.address;
    global.adding_id = segment.piece_ids[0];
    global.adding_size = segment.size;
    const int result = mt_options.announce_segment();
    // Cleared after success and failure alike, as the fields hold only during the call.
    global.adding_segment = global.adding_id = global.adding_size = 0;
    return result;
}

void link_into_ring(mt_shm_header &global, segment_t *segment)
{
    segment_t *next = mt_shm_find_segment(
        [&](const segment_t &other) { return other.address > segment->address; });
    // No higher address means the new segment is the highest, so its next wraps round to the head;
    // in an empty ring it is its own neighbour on both sides. With segments at 0x10000000 and
    // 0x30000000, one at 0x40000000 gets the first as next and the second as previous.
    if (!next)
        next = global.ring_head ? shm_at<segment_t>(global.ring_head) : segment;
    segment_t *previous = next == segment ? segment : shm_at<segment_t>(next->previous);

    // The new segment is complete before its neighbours lead to it: readers take no lock.
    segment->previous = previous->address;
    segment->next = next->address;
    segment->next_id = next->piece_ids[0];
    previous->next = next->previous = segment->address;
    previous->next_id = segment->piece_ids[0];

    if (!global.ring_head || segment->address < global.ring_head)
        global.ring_head = segment->address;
}

void count_segment(mt_shm_header &global, const segment_t &segment)
{
    // Relies on link_into_ring having already moved the head to the lowest address.
    global.lowest_address = global.ring_head;
    // A maximum, because the new segment may fill a gap below the highest one.
    global.end_address = std::max(global.end_address, segment.address + segment.size);
    global.highest_key = std::max(global.highest_key, segment.last_key);
    global.segments_added++;
    global.segment_count++;
    switch (segment.kind) {
    case MT_SEG_RESIDENT:
        global.resident_bytes += segment.size;
        break;
    case MT_SEG_MESSAGE:
        global.message_bytes += segment.size;
        global.message_segment = segment.address;
        break;
    default:
        global.virtual_bytes += segment.size;
    }
}

} // namespace

int mt_shm_add_segment(uint32_t requested_size, mt_segment_kind kind, bool quiet)
{
    mt_shm_header &global = *mt_shm_global;
    auto &thread = tls_block.mt_shm;
    if (global.segment_count > 0 && mcb && mcb->additions_forbidden) {
        msglog_message(MSG_ADDITIONS_FORBIDDEN);
        return -1;
    }

    const uint64_t size = round_to_view(requested_size);
    if (size != requested_size)
        msglog_message(MSG_SIZE_ROUNDED, requested_size / 1024, static_cast<uint32_t>(size / 1024));
    // Requests of up to one alignment unit are refused, zero included. The upper bound also
    // ensures that the size fits the 32-bit parameters below.
    if (size <= NT_SHM_ALIGNMENT || size >= MT_SEGMENT_SIZE_LIMIT)
        return nt_fail(NT_EINVAL);

    // Held until return, so also while announce_segment runs; as the lock is not recursive, that
    // callback must not take it.
    const mt_lock_guard guard(global.lock);
    if (!within_total_limit(global, size) || thread.segment_count == MT_MAX_SEGMENTS)
        return nt_fail(NT_ENOMEM);

    int32_t key, last_key;
    shm_addr address = mt_shm_choose_key(size, kind, &key);
    if (mt_shm_create_segment(key, &address, size, global.min_piece_size, kind, &last_key, quiet))
        return -1;

    if (global.segment_count == 0)
        global.first_segment = address;
    // Read after creation, which may have halved the piece size.
    global.max_piece_size = std::max(global.max_piece_size, thread.piece_size);
    segment_t *segment = shm_at<segment_t>(address);
    mt_shm_init_segment(segment, thread.piece_ids, key, last_key, size, thread.piece_size, kind);
    lock_if_configured(global, segment);
    // Announced before linking, so that on refusal the pieces can go while no ring link leads to
    // them.
    if (announce(global, *segment) == -1)
        return abandon_pieces();

    link_into_ring(global, segment);
    count_segment(global, *segment);
    thread.attach_count++;
    return mt_shm_record_segment(address, size, thread.piece_size);
}

shm_addr mt_shm_choose_key(uint32_t size, mt_segment_kind, int32_t *key)
{
    const mt_shm_header &global = *mt_shm_global;
    if (!global.ring_head) {
        *key = global.base_key;
        // With no segment yet, first_segment holds the address wanted for it; the caller then
        // stores the one obtained.
        return global.first_segment;
    }

    // The first segment with room and keys to spare behind it, else the highest.
    const segment_t *before = mt_shm_find_segment([&](const segment_t &segment) {
        const segment_t &next = *shm_at<segment_t>(segment.next);
        // The highest segment is accepted before its gap is computed, since its next wraps to the
        // head and the subtraction would be meaningless. The search therefore finds a segment in
        // any non-empty ring.
        return segment.next == global.ring_head ||
               (next.address - segment.address - segment.size >= size &&
                next.first_key > segment.last_key + 1);
    });

    *key = before->last_key + 1;
    // Keys need not follow address order. If the highest segment ends at key 12 and a lower one
    // holds 13 to 15, key 13 is taken and the choice falls to the one after highest_key.
    if (mt_shm_find_segment([&](const segment_t &segment) {
            return segment.first_key <= *key && *key <= segment.last_key;
        }))
        *key = global.highest_key + 1;
    return round_to_view(before->address + before->size);
}

int mt_shm_create_segment(int32_t first_key, shm_addr *address, uint32_t size,
                          uint32_t min_piece_size, mt_segment_kind, int32_t *last_key, bool quiet)
{
    auto &thread = tls_block.mt_shm;
    // Emptied first, so that a failure before any piece exists removes nothing.
    thread.piece_ids[0] = -1;
    thread.piece_size = mt_shm_first_piece_size(size);

    int piece = 0;
    // The offset advances only once a piece is attached; after a halving the same piece is tried
    // again.
    for (uint32_t offset = 0; offset < size;) {
        if (piece == MT_MAX_PIECES) {
            msglog_message(MSG_TOO_MANY_PIECES);
            return abandon_pieces();
        }

        // Never an existing segment of that key: filling this one would wipe another server's.
        const int32_t key = first_key + piece;
        // A size of 0x50000 starts with piece size 0x80000 and so one piece of 0x50000. If that is
        // refused and halved to 0x40000, the pieces are 0x40000 and 0x10000 under consecutive
        // keys.
        const uint32_t length = std::min(thread.piece_size, size - offset);
        if (nt_retry([&] { return nt_shm_create(key, length); }) == -1) {
            // Only the first piece may shrink, as the header records one size for all of them.
            if (piece == 0 && mt_shm_halve_piece(&thread.piece_size, min_piece_size))
                continue;
            log_creation_failure(key, quiet);
            return abandon_pieces();
        }
        // Listed before the attach, so that abandon_pieces also removes a piece that could not be
        // attached.
        thread.piece_ids[piece++] = *last_key = key;
        thread.piece_ids[piece] = -1;

        void *view = nt_retry([&] { return nt_shmat(key, shm_at(*address + offset), 0); });
        if (view == NT_SHM_FAILED) {
            log_attach_failure(key, *address + offset, quiet);
            return abandon_pieces();
        }
        // The later pieces are placed relative to the address really obtained for the first.
        if (offset == 0)
            *address = shm_addr_of(view);
        offset += length;
    }
    return 0;
}

uint32_t mt_shm_first_piece_size(uint32_t segment_size)
{
    // Capped because the next power of two above 2^31 does not fit 32 bits: 0xC0000000 gives
    // pieces of 0x80000000 and 0x40000000.
    return std::bit_ceil(std::min(segment_size, 1u << 31));
}

bool mt_shm_halve_piece(uint32_t *piece_size, uint32_t min_piece_size)
{
    // Only a refused size is worth another try. The minimum of 1 keeps the size from reaching
    // zero, which would leave the creation loop without progress.
    if (tls_block.nt_errno != NT_EINVAL || *piece_size / 2 < std::max(min_piece_size, 1u))
        return false;
    *piece_size /= 2;
    return true;
}

void mt_shm_init_segment(segment_t *segment, const int32_t *piece_ids, int32_t key,
                         int32_t last_key, uint32_t size, uint32_t piece_size, mt_segment_kind kind)
{
    const uint32_t header_length = mt_shm_header_length(size, mt_shm_global->segment_count == 0);
    // Must precede the fields below. It also clears the bitmap and the ring links; outside
    // resident segments, memory past the header is left untouched.
    std::memset(segment, 0, kind == MT_SEG_RESIDENT ? size : header_length);

    segment->magic = MT_SEGMENT_MAGIC;
    segment->kind = kind;
    // Unused slots must be negative, as zero would pass for an id.
    std::ranges::fill(segment->piece_ids, -1);
    for (int i = 0; i < MT_MAX_PIECES && piece_ids[i] != -1; i++)
        segment->piece_ids[i] = piece_ids[i];
    segment->size = size;
    segment->piece_size = piece_size;
    segment->first_key = key;
    segment->last_key = last_key;
    segment->creator_thread = nt_thread_id();
    segment->creator_uid = nt_getuid();
    segment->address = shm_addr_of(segment);
    segment->header_length = header_length;
    // Holds until link_into_ring sets the real id.
    segment->next_id = -1;
    segment->bitmap_bytes = mt_shm_bitmap_bytes(size);
    // Keeps the header's own blocks from counting as free. A first segment of 32 MB has 4096
    // blocks and a 512-byte bitmap, so its header is 596 + 512 + 272 = 1380 bytes and takes one
    // block.
    mt_shm_bitmap_mark(true, segment, segment, mt_shm_blocks_for(header_length));
}

int mt_shm_resident_lock(segment_t *segment, bool lock)
{
    const auto change = lock ? NT_VirtualLock : NT_VirtualUnlock;
    for (int i = 0; i < MT_MAX_PIECES && segment->piece_ids[i] >= 0; i++) {
        // These calls report failure as zero, unlike the System V style calls above with their -1.
        if (!change(shm_at(segment->address), segment->size))
            return -1;
        msglog_message(lock ? MSG_SEGMENT_LOCKED : MSG_SEGMENT_UNLOCKED, segment->address,
                       segment->size);
        segment->resident = lock;
    }
    return 0;
}

// Attaching, detaching and removing a server's segment set.
//
// The headers belong to another process and may be damaged or change at any time. Each is copied
// and checked before its numbers are used, and what was really mapped is kept in the thread's own
// list, which later address checks and the detach rely on.
#include "belib/msglog.h"
#include "belib/mt_control.h"
#include "belib/mt_pool.h"
#include "belib/mt_shm.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <optional>
#include <span>

mt_shm_header *mt_shm_global;

namespace
{

// A set that is not recognised counts as one that does not exist.
constexpr int32_t not_recognised = NT_ENOENT;

std::span<const mt_attached_segment> attached_segments()
{
    return {tls_block.mt_shm.segments, tls_block.mt_shm.segment_count};
}

// Returns the view's address, or 0.
shm_addr attach_piece(int32_t id, shm_addr address)
{
    void *view = nt_retry([&] { return nt_shmat(id, shm_at(address), 0); });
    return view == NT_SHM_FAILED ? 0 : shm_addr_of(view);
}

int detach_pieces(shm_addr address, uint32_t length, uint32_t piece_size)
{
    for (uint64_t offset = 0; offset < length; offset += piece_size ? piece_size : length) {
        if (nt_shmdt(shm_at(address + offset)) == -1) {
            msglog_printf("shmdt: errno = %d", tls_block.nt_errno);
            return -1;
        }
    }
    return 0;
}

// The global header in a view of a first piece; null when that is not what the view holds.
mt_shm_header *global_header_in(shm_addr view, const segment_t &header)
{
    if (!mt_shm_segment_valid(header, true) ||
        header.header_length > nt_shm_view_size(shm_at(view)))
        return nullptr;
    auto *global = shm_at<mt_shm_header>(view + mt_shm_global_offset(header));
    return global->magic == MT_SHM_HEADER_MAGIC ? global : nullptr;
}

// Whether the view at `address` is the piece that starts `remaining` bytes before the segment's
// end.
bool piece_fits(shm_addr address, uint32_t remaining, uint32_t piece_size)
{
    const uint32_t view_size = nt_shm_view_size(shm_at(address));
    return remaining > piece_size ? view_size == piece_size : view_size >= remaining;
}

// Attaches the pieces after the first, which is at `address` already. A failure detaches them all.
int attach_further_pieces(shm_addr address, const segment_t &header)
{
    const uint32_t size = header.size, piece_size = header.piece_size;
    uint32_t offset = 0; // of the last piece attached
    const auto give_up = [&](int32_t cause) {
        detach_pieces(address, offset + 1, piece_size);
        return nt_fail(cause);
    };

    for (int piece = 1;; piece++) {
        const uint32_t remaining = size - offset;
        if (!piece_fits(address + offset, remaining, piece_size))
            return give_up(not_recognised);
        if (remaining <= piece_size)
            return 0;
        if (piece == MT_MAX_PIECES || header.piece_ids[piece] < 0)
            return give_up(not_recognised);

        const shm_addr next = address + offset + piece_size;
        if (!nt_shm_range_available(next, remaining - piece_size))
            return give_up(NT_ENOMEM);
        if (!attach_piece(header.piece_ids[piece], next))
            return give_up(tls_block.nt_errno);
        offset += piece_size;
    }
}

// Attaches the first piece of the set where the server has it. Returns its address, or 0.
shm_addr attach_base_piece(int32_t base_key, shm_addr expected)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        if (expected && !nt_shm_range_available(expected, sizeof(segment_t))) {
            // Still tell a server that is not running from one that cannot be mapped.
            if (const shm_addr elsewhere = attach_piece(base_key, 0)) {
                nt_shmdt(shm_at(elsewhere));
                nt_fail(NT_ENOMEM);
            }
            return 0;
        }
        const shm_addr view = attach_piece(base_key, expected);
        if (!view)
            return 0;
        const segment_t header = *shm_at<segment_t>(view);
        if (expected && (header.address == 0 || header.address == expected))
            return view;
        nt_shmdt(shm_at(view));
        if (header.magic != MT_SEGMENT_MAGIC)
            break;
        expected = header.address;
    }
    nt_fail(not_recognised);
    return 0;
}

int attach_first_segment(int32_t base_key, shm_addr expected)
{
    const shm_addr address = attach_base_piece(base_key, expected);
    if (!address)
        return -1;
    segment_t header = *shm_at<segment_t>(address);
    mt_shm_header *global = global_header_in(address, header);
    if (!global) {
        nt_shmdt(shm_at(address));
        return nt_fail(not_recognised);
    }

    // The first segment's pieces follow from the base key and the global header.
    header.piece_size = std::min(global->max_piece_size, header.size);
    for (uint32_t piece = 0; piece < MT_MAX_PIECES; piece++)
        header.piece_ids[piece] = base_key + piece;
    if (attach_further_pieces(address, header) == -1)
        return -1;

    tls_block.mt_shm.attach_count++;
    mt_shm_global = global;
    return mt_shm_record_segment(address, header.size, header.piece_size);
}

// Attaches a segment other than the first; returns its header as it was checked.
std::optional<segment_t> attach_segment(int32_t first_piece_id, shm_addr address)
{
    if (!nt_shm_range_available(address, sizeof(segment_t))) {
        nt_fail(NT_ENOMEM);
    } else if (attach_piece(first_piece_id, address)) {
        const segment_t header = *shm_at<segment_t>(address);
        if (!mt_shm_segment_valid(header, false) || header.address != address) {
            nt_shmdt(shm_at(address));
            nt_fail(not_recognised);
        } else if (attach_further_pieces(address, header) == 0) {
            tls_block.mt_shm.attach_count++;
            return header;
        }
    }
    msglog_printf("shmat: %s[%d]: %s", "", tls_block.nt_errno, mt_message_text(MSG_SYSTEM_ERROR));
    return std::nullopt;
}

int attach_ring()
{
    segment_t header = *shm_at<segment_t>(attached_segments().front().address);
    for (int attached = 1; attached < mt_shm_global->segment_count; attached++) {
        if (header.next == 0 || header.next_id == MT_ID_DO_NOT_ATTACH)
            break;
        const auto next = attach_segment(header.next_id, header.next);
        if (!next)
            return -1;
        header = *next;
        if (mt_shm_record_segment(header.address, header.size, header.piece_size) == -1) {
            mt_shm_detach_range(header.address, header.size, header.piece_size);
            return nt_fail(NT_ENOMEM);
        }
    }
    return 0;
}

std::optional<int32_t> read_highest_key(int32_t base_key, shm_addr address)
{
    if (tls_block.mt_shm.attach_count > 0 && mt_shm_global)
        return mt_shm_global->highest_key;
    const shm_addr view = attach_piece(base_key, address);
    const mt_shm_header *global = view ? global_header_in(view, *shm_at<segment_t>(view)) : nullptr;
    return global ? std::optional(global->highest_key) : std::nullopt;
}

} // namespace

int mt_shm_attach_all(shm_addr address, int32_t base_key, int *error)
{
    if (tls_block.mt_shm.attach_count > 0)
        return 0;
    if (attach_first_segment(base_key, address) == 0 && attach_ring() == 0)
        return 0;

    const int32_t cause = tls_block.nt_errno;
    if (!attached_segments().empty())
        mt_shm_detach_all();
    *error = cause == NT_ENOENT ? 0 : cause;
    return nt_fail(cause);
}

segment_t *mt_shm_attach_set(int32_t first_piece_id, shm_addr address)
{
    return attach_segment(first_piece_id, address) ? shm_at<segment_t>(address) : nullptr;
}

int mt_shm_detach_range(shm_addr address, uint32_t length, uint32_t piece_size)
{
    if (detach_pieces(address, length, piece_size) == -1)
        return -1;
    if (tls_block.mt_shm.attach_count > 0)
        tls_block.mt_shm.attach_count--;
    return 0;
}

int mt_shm_detach_all()
{
    int result = 0;
    for (const mt_attached_segment &segment : attached_segments())
        if (mt_shm_detach_range(segment.address, segment.size, segment.piece_size) == -1)
            result = -1;
    mt_shm_forget_segments();
    return result;
}

int mt_shm_remove_segments(int32_t base_key, shm_addr address)
{
    constexpr int64_t most_keys = int64_t{MT_MAX_SEGMENTS} * MT_MAX_PIECES;
    const auto highest_key = read_highest_key(base_key, address);
    const int64_t keys = highest_key ? int64_t{*highest_key} - base_key + 1 : 0;
    const bool header_read = keys > 0 && keys <= most_keys;

    // Without the header, the usual three segments are the best guess.
    for (uint32_t i = 0; i < (header_read ? keys : 3); i++)
        if (const int32_t id = nt_shmget(base_key + i, 0, 0); id != -1)
            nt_retry([&] { return nt_shmctl(id, NT_IPC_RMID, nullptr); });

    mt_shm_forget_segments();
    if (!header_read)
        msglog_message(MSG_HEADER_UNREADABLE);
    return header_read ? 0 : -1;
}

int mt_shm_record_segment(shm_addr address, uint32_t size, uint32_t piece_size)
{
    auto &thread = tls_block.mt_shm;
    if (thread.segment_count == MT_MAX_SEGMENTS)
        return nt_fail(NT_ENOMEM);
    thread.segments[thread.segment_count++] = {address, size, piece_size};
    return 0;
}

void mt_shm_forget_segments()
{
    tls_block.mt_shm.attach_count = 0;
    tls_block.mt_shm.segment_count = 0;
    mt_shm_global = nullptr;
    mcb = nullptr; // it lived in the memory just let go
}

uint32_t mt_shm_extent(shm_addr address)
{
    for (const mt_attached_segment &segment : attached_segments())
        if (const uint32_t offset = address - segment.address; offset < segment.size)
            return segment.size - offset;
    return 0;
}

user_control_block *mt_shm_get_usercbp()
{
    if (mt_shm_global)
        return shm_at<user_control_block>(mt_shm_global->user_control);
    mt_shm_pool_error("attached", "mt_shm_get_usercbp");
    return nullptr;
}

int mt_shm_in_range(const void *pointer)
{
    const shm_addr address = shm_addr_of(pointer);
    return mt_shm_global && mt_shm_global->lowest_address <= address &&
           address < mt_shm_global->end_address;
}

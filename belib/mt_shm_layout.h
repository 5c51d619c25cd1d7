// The format of the server's shared memory, and so of its dumps, which are the segments written raw
// one after the other. It is shared with the server program: no field may move.
#pragma once

#include "belib/mt_spinlock.h"

#include <cstddef>
#include <cstdint>

// An address in the shared memory; 0 for none.
using shm_addr = uint32_t;

template <typename T = void> T *shm_at(shm_addr address)
{
    return reinterpret_cast<T *>(address);
}

inline shm_addr shm_addr_of(const volatile void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

constexpr uint16_t MT_SEGMENT_MAGIC = 0xE0B7;
constexpr uint16_t MT_SHM_HEADER_MAGIC = 0xE0B6;
constexpr uint32_t MT_BLOCK_SIZE = 8192;
constexpr uint32_t MT_SEGMENT_SIZE_LIMIT = 0xF0000000;
constexpr int MT_MAX_PIECES = 129;
constexpr int32_t MT_ID_DO_NOT_ATTACH = -99;

enum mt_segment_kind : uint16_t {
    MT_SEG_RESIDENT = 1,
    MT_SEG_VIRTUAL = 2,
    MT_SEG_MESSAGE = 3,
    MT_SEG_VIRTUAL_OTHER = 4, // counted with the virtual segments
};

// Starts every segment. A segment is one or more System V pieces mapped back to back.
struct segment_t {
    uint16_t magic;
    uint16_t kind;                    // mt_segment_kind
    int32_t piece_ids[MT_MAX_PIECES]; // in address order; a negative id ends the list
    uint32_t size;                    // bytes
    uint32_t piece_size;              // a power of two; the last piece may be shorter
    int32_t first_key;                // key of the first piece
    int32_t last_key;                 // key of the last piece
    uint32_t creator_thread;          // operating-system thread id
    uint16_t creator_uid;             // user id
    shm_addr address;                 // the segment's own address
    uint32_t header_length;           // this header, the bitmap and, if first, the global header
    uint32_t reserved[3];             // zero at creation
    shm_addr previous;                // ring of segments in ascending address order
    shm_addr next;
    int32_t next_id;       // id of the next segment's first piece
    uint32_t resident;     // 1 while locked in physical memory
    uint32_t blocks_used;  // blocks in use
    uint32_t first_free;   // no block below this index is free
    uint32_t bitmap_bytes; // length of the bitmap
    uint32_t bitmap[1];    // one bit a block, highest bit first, 1 in use; runs on past the header
};
static_assert(sizeof(segment_t) == 596);
static_assert(offsetof(segment_t, kind) == 2);
static_assert(offsetof(segment_t, piece_ids) == 4);
static_assert(offsetof(segment_t, size) == 520);
static_assert(offsetof(segment_t, piece_size) == 524);
static_assert(offsetof(segment_t, first_key) == 528);
static_assert(offsetof(segment_t, last_key) == 532);
static_assert(offsetof(segment_t, creator_thread) == 536);
static_assert(offsetof(segment_t, creator_uid) == 540);
static_assert(offsetof(segment_t, address) == 544);
static_assert(offsetof(segment_t, header_length) == 548);
static_assert(offsetof(segment_t, reserved) == 552);
static_assert(offsetof(segment_t, previous) == 564);
static_assert(offsetof(segment_t, next) == 568);
static_assert(offsetof(segment_t, next_id) == 572);
static_assert(offsetof(segment_t, resident) == 576);
static_assert(offsetof(segment_t, blocks_used) == 580);
static_assert(offsetof(segment_t, first_free) == 584);
static_assert(offsetof(segment_t, bitmap_bytes) == 588);
static_assert(offsetof(segment_t, bitmap) == 592);

// The global header, at the end of the first segment's header.
struct mt_shm_header {
    uint16_t magic;
    mt_spinlock lock;          // guards this header and the ring
    int16_t segment_count;     // segments in the ring
    shm_addr first_segment;    // the one that holds this header
    int32_t base_key;          // the first segment's key
    int32_t highest_key;       // highest key in use
    uint32_t min_piece_size;   // pieces are never split below this
    uint32_t segments_added;   // additions so far
    uint32_t resident_bytes;   // in resident segments
    uint32_t virtual_bytes;    // in virtual segments
    uint32_t message_bytes;    // in message segments
    uint32_t resident_locked;  // 1 once a resident segment was locked in memory
    uint32_t segments_locked;  // segments locked in memory
    int32_t segments_to_lock;  // -1 without limit
    uint32_t max_piece_size;   // largest piece size used
    shm_addr ring_head;        // the segment with the lowest address
    shm_addr adding_segment;   // while the other virtual processors are told of it
    int32_t adding_id;         // its id
    uint32_t adding_size;      // its size
    shm_addr lowest_address;   // start of the shared memory
    shm_addr end_address;      // end of the highest segment
    shm_addr user_control;     // the user_control_block
    uint32_t server_only[33];  // not used outside the server
    shm_addr message_segment;  // the segment of kind MT_SEG_MESSAGE
    uint32_t virtual_add_size; // size of segments added for virtual pools
    uint32_t total_limit;      // on the size of all segments; 0 none
    shm_addr trace_control;    // the trace_control_area
    uint32_t refused_by_limit; // additions that the limit refused
    uint32_t reserved;
    uint32_t warn_flags;       // report flags of assertion warnings
    uint32_t fail_flags;       // report flags of assertion failures
    uint32_t reserved_b;
    int32_t report_counter;    // kind-1 reports still to print; -1 silenced, 0 without limit
    uint32_t reserved_c;
};
static_assert(sizeof(mt_shm_header) == 272);
static_assert(offsetof(mt_shm_header, lock) == 4);
static_assert(offsetof(mt_shm_header, segment_count) == 16);
static_assert(offsetof(mt_shm_header, first_segment) == 20);
static_assert(offsetof(mt_shm_header, base_key) == 24);
static_assert(offsetof(mt_shm_header, highest_key) == 28);
static_assert(offsetof(mt_shm_header, min_piece_size) == 32);
static_assert(offsetof(mt_shm_header, segments_added) == 36);
static_assert(offsetof(mt_shm_header, resident_bytes) == 40);
static_assert(offsetof(mt_shm_header, virtual_bytes) == 44);
static_assert(offsetof(mt_shm_header, message_bytes) == 48);
static_assert(offsetof(mt_shm_header, resident_locked) == 52);
static_assert(offsetof(mt_shm_header, segments_locked) == 56);
static_assert(offsetof(mt_shm_header, segments_to_lock) == 60);
static_assert(offsetof(mt_shm_header, max_piece_size) == 64);
static_assert(offsetof(mt_shm_header, ring_head) == 68);
static_assert(offsetof(mt_shm_header, adding_segment) == 72);
static_assert(offsetof(mt_shm_header, adding_id) == 76);
static_assert(offsetof(mt_shm_header, adding_size) == 80);
static_assert(offsetof(mt_shm_header, lowest_address) == 84);
static_assert(offsetof(mt_shm_header, end_address) == 88);
static_assert(offsetof(mt_shm_header, user_control) == 92);
static_assert(offsetof(mt_shm_header, message_segment) == 228);
static_assert(offsetof(mt_shm_header, virtual_add_size) == 232);
static_assert(offsetof(mt_shm_header, total_limit) == 236);
static_assert(offsetof(mt_shm_header, trace_control) == 240);
static_assert(offsetof(mt_shm_header, refused_by_limit) == 244);
static_assert(offsetof(mt_shm_header, warn_flags) == 252);
static_assert(offsetof(mt_shm_header, fail_flags) == 256);
static_assert(offsetof(mt_shm_header, report_counter) == 264);

// The server's root record and the two records it leads to, as far as tools read them.
struct user_control_block {
    shm_addr main_record; // a server_main_record
    uint8_t server_only_a[0x5C];
    shm_addr trace_record; // a server_trace_record
    uint8_t server_only_b[12];
    shm_addr global_pool; // the mt_pool that the control block also names
    uint8_t server_only_c[748];
    int16_t panic_mark; // non-zero once a panic began
    uint8_t server_only_d[42];
    int16_t server_state; // 1 or more while the server is up
};
static_assert(offsetof(user_control_block, trace_record) == 0x60);
static_assert(offsetof(user_control_block, global_pool) == 112);
static_assert(offsetof(user_control_block, panic_mark) == 864);
static_assert(offsetof(user_control_block, server_state) == 908);

struct server_main_record {
    uint8_t server_only[0x2F4];
    uint32_t main_thread_id; // operating-system id of the server's main thread
};
static_assert(offsetof(server_main_record, main_thread_id) == 0x2F4);

struct server_trace_record {
    uint8_t server_only[0xF0];
    shm_addr trace_control; // the trace_control_area; 0 without a trace facility
};
static_assert(offsetof(server_trace_record, trace_control) == 0xF0);

constexpr uint32_t mt_shm_blocks_for(uint32_t bytes)
{
    return bytes / MT_BLOCK_SIZE + (bytes % MT_BLOCK_SIZE != 0);
}

constexpr uint32_t mt_shm_bitmap_bytes(uint32_t segment_size)
{
    return (segment_size / MT_BLOCK_SIZE + 31) / 32 * 4;
}

constexpr uint32_t mt_shm_header_length(uint32_t segment_size, bool first)
{
    return sizeof(segment_t) + mt_shm_bitmap_bytes(segment_size) +
           (first ? sizeof(mt_shm_header) : 0);
}

// Whether a header from another process or a file is a segment's, and its sizes agree.
constexpr bool mt_shm_segment_valid(const segment_t &segment, bool first)
{
    return segment.magic == MT_SEGMENT_MAGIC && segment.size < MT_SEGMENT_SIZE_LIMIT &&
           segment.bitmap_bytes == mt_shm_bitmap_bytes(segment.size) &&
           segment.header_length == mt_shm_header_length(segment.size, first) &&
           segment.header_length <= segment.size;
}

// Where the global header lies in the first segment.
constexpr uint32_t mt_shm_global_offset(const segment_t &first)
{
    return sizeof(segment_t) + first.bitmap_bytes;
}

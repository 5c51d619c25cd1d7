// The trace facility in the server's shared memory. It is shared with the server: no field may
// move.
#pragma once

#include "belib/mt_shm_layout.h"

constexpr int TRACE_COMPONENTS = 71;
constexpr int TRACE_FEATURES = 41;
constexpr uint32_t TRACE_LEVEL_MASK = 0xF; // the other bits of a cell are the server's

struct trace_control_area {
    uint32_t levels[TRACE_COMPONENTS][TRACE_FEATURES];
    uint32_t on;               // 1 on, 0 off
    uint32_t allocation_error; // the server could not allocate its trace memory
    uint32_t session_filter;   // 1 on, 0 off
    uint32_t session_id;       // the session that the filter passes
    uint32_t server_only_a[4];
    shm_addr buffer; // the trace_buffer_header; 0 without a buffer
    uint32_t server_only_b;
    int32_t size;      // records in the buffer
    int32_t next_size; // the size that the server applies at its next trace event
};
static_assert(offsetof(trace_control_area, on) == 0x2D7C);
static_assert(offsetof(trace_control_area, allocation_error) == 0x2D80);
static_assert(offsetof(trace_control_area, session_filter) == 0x2D84);
static_assert(offsetof(trace_control_area, session_id) == 0x2D88);
static_assert(offsetof(trace_control_area, buffer) == 0x2D9C);
static_assert(offsetof(trace_control_area, size) == 0x2DA4);
static_assert(offsetof(trace_control_area, next_size) == 0x2DA8);

struct trace_buffer_header {
    uint32_t head;    // the slot that the server writes next
    uint32_t tail;    // the oldest record
    shm_addr records; // the array of trace_record
    uint32_t stamp;   // records with a smaller stamp are older than the buffer's strings
};
static_assert(sizeof(trace_buffer_header) == 16);
static_assert(offsetof(trace_buffer_header, records) == 8);

constexpr int TRACE_ARGUMENT_WORDS = 10;

struct trace_record {
    shm_addr file;                            // source-file name; 0 marks an empty slot
    int32_t line;                             // in that file
    int32_t time;                             // seconds since 1970
    uint32_t stamp;                           // see trace_buffer_header
    int32_t component;                        // row of the level matrix
    int32_t feature;                          // column of the level matrix
    int32_t pid;                              // process id
    int32_t csvr;                             // co-server number
    int32_t thrd;                             // thread id
    int32_t session;                          // session id
    uint32_t trans;                           // transaction
    shm_addr rstcb;                           // the thread's control block
    shm_addr format;                          // printf-style format of the message
    uint32_t arguments[TRACE_ARGUMENT_WORDS]; // saved for the format
};
static_assert(sizeof(trace_record) == 92);
static_assert(offsetof(trace_record, stamp) == 12);
static_assert(offsetof(trace_record, pid) == 24);
static_assert(offsetof(trace_record, session) == 36);
static_assert(offsetof(trace_record, format) == 48);
static_assert(offsetof(trace_record, arguments) == 52);

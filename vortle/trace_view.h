// Printing the server's circular trace buffer, once or for as long as the server runs.
#pragma once

#include "vortle/trace_layout.h"

// The buffer at one moment. Head and tail are below the size, and the records can be read.
struct trace_ring {
    trace_buffer_header header;
    uint32_t size;
};

void view_trace(bool plain, bool full, bool tail);
void view_once(bool plain, bool full);
// Ends the program when the server is gone.
[[noreturn]] void view_tail(bool plain, bool full);

// Both keep a margin ahead of a writer that is about to overwrite the oldest records. When
// view_next_index has to skip for that, it says so on standard output.
uint32_t view_start_index(const trace_ring &ring);
uint32_t view_next_index(uint32_t index, const trace_ring &ring);

// Turning trace records into lines of text.
#pragma once

#include "vortle/trace_layout.h"

// Writes the record's line to standard output, after the memory dumps that its message asks for.
// The addresses among the arguments of a record older than the header's stamp are not followed.
// When one of its addresses leads outside the server's memory it writes nothing and returns false.
// The line is cut at a fixed length; a dump is written as it is formed, however long.
bool format_trace_record(const trace_record &record, const trace_buffer_header &header, bool plain,
                         bool full);

void print_column_header(bool full);

// The time of day for today, else the date; valid until the thread's next call.
const char *trace_time_text(int32_t time);

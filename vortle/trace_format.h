// Turning trace records into lines of text.
#pragma once

#include "vortle/trace_layout.h"

#include <string_view>

// Writes the record's line to standard output, after the memory dumps that its message asks for.
// The addresses among the arguments of a record older than the header's stamp are not followed.
// When one of its addresses leads outside the server's memory it writes nothing and returns false.
// The line is cut at a fixed length; a dump is written as it is formed, however long.
bool format_trace_record(const trace_record &record, const trace_buffer_header &header, bool plain,
                         bool full);

void print_column_header(bool full); // between trace_output_begin and trace_output_end

// Between these, standard output is in binary mode and what the view writes goes through
// trace_output_write, which turns newlines into CR LF as text mode would, only faster.
void trace_output_begin();
void trace_output_write(std::string_view text);
void trace_output_end();

// The time of day for today, else the date; valid until the thread's next call.
const char *trace_time_text(int32_t time);

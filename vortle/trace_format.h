// Turning trace records into lines of text.
#pragma once

#include "vortle/trace_layout.h"

#include <string>
#include <string_view>

struct trace_message {
    std::string dumps; // memory dumps, each after the text before it; they precede the line
    std::string text;  // the rest, which follows the line's prefix
};

// Interprets a record's printf-style format. The addresses among the arguments of a record that is
// not trusted are not followed. False when one leads outside the server's memory.
bool format_trace_message(trace_message &output, bool trusted, std::string_view format,
                          const uint32_t (&arguments)[TRACE_ARGUMENT_WORDS]);

// Writes the record's line to standard output. When one of its addresses leads outside the server's
// memory it writes nothing and returns false.
bool format_trace_record(const trace_record &record, const trace_buffer_header &header, bool plain,
                         bool full);

void print_column_header(bool full);

// The time of day for today, else the date; valid until the thread's next call.
const char *trace_time_text(int32_t time);

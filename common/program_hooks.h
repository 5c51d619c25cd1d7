// Functions that the libraries call and the program around them supplies.
#pragma once

#include <cstdint>

struct trace_record;

// Called when the client runtime creates the process's client context.
void hook_noop();

// Looks a server entry up by name for the communication library; -1 when there is none.
int server_entry_lookup_stub(void *context, const char *server_name, void *result);

// A trace record for a trace point of the shared-memory pools to fill; null to trace nothing.
trace_record *trace_record_alloc(const char *format, void *pool, const char *pool_name,
                                 void *pointer, ...);

// The value to store in a trace record's file field for this source file.
uint32_t trace_file_name(const char *source_path);

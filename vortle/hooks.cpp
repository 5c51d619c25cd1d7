// The functions that the libraries expect from the program around them. The trace utility writes
// no trace records of its own and knows no server entries.
#include "common/program_hooks.h"

void hook_noop() {}

int server_entry_lookup_stub(void *, const char *, void *)
{
    return -1;
}

trace_record *trace_record_alloc(const char *, void *, const char *, void *, ...)
{
    return nullptr;
}

uint32_t trace_file_name(const char *)
{
    return 0;
}

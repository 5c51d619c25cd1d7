// The counted, zero-filling allocator behind every list. A failure is reported through the message
// hook before the caller sees null.
#pragma once

#include <cstddef>

// Blocks are aligned for pointers and nothing wider.
void *cmem_alloc(size_t size);
void cmem_free(void *block); // accepts null
char *cmem_strdup(const char *text);

// A zero-filled record with `extra` bytes behind it.
template <typename Record> Record *cmem_new(size_t extra = 0)
{
    static_assert(alignof(Record) <= alignof(size_t));
    return static_cast<Record *>(cmem_alloc(sizeof(Record) + extra));
}

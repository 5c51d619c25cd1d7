// An arena is a list of chunks sorted by free bytes, most first. A request is served from the
// tightest chunk that fits, and full chunks sink to the end, where no search reaches them.
#include "clientrt/arena.h"

#include "oslib/tls_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{

// Followed by its bytes, of which the last `free_bytes` are still to be handed out.
struct chunk {
    chunk *next;
    uint16_t free_bytes;
};
static_assert(sizeof(void *) != 4 || sizeof(chunk) == 8);

constexpr size_t CHUNK_CAPACITY = 1012; // 1,020 bytes with the header
constexpr size_t HANDLE_SIZE = 12;      // of the first chunk's bytes
constexpr size_t LARGE_REQUEST = 500;   // from here on, a new chunk is made to measure
constexpr size_t ALIGNMENT = 4;

// A chunk whose first `used` bytes are taken.
chunk *new_chunk(size_t used)
{
    const size_t capacity = used < LARGE_REQUEST ? CHUNK_CAPACITY : used;
    auto *fresh = static_cast<chunk *>(std::calloc(1, sizeof(chunk) + capacity));
    if (fresh)
        fresh->free_bytes = capacity - used;
    return fresh;
}

char *bytes_of(chunk *owner)
{
    return reinterpret_cast<char *>(owner + 1);
}

void insert_sorted(chunk **link, chunk *added)
{
    while (*link && (*link)->free_bytes > added->free_bytes)
        link = &(*link)->next;
    added->next = *link;
    *link = added;
}

} // namespace

struct arena {
    chunk *chunks;
};
static_assert(sizeof(arena) <= HANDLE_SIZE);

arena *arena_create()
{
    chunk *first = new_chunk(HANDLE_SIZE);
    if (!first)
        return nullptr;
    auto *handle = reinterpret_cast<arena *>(bytes_of(first));
    handle->chunks = first;
    return handle;
}

void *arena_alloc(size_t size)
{
    if (!tls_block.current_arena || size > PTRDIFF_MAX)
        return nullptr;
    size = std::max(ALIGNMENT, (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1));

    chunk **link = &tls_block.current_arena->chunks;
    while ((*link)->next && (*link)->next->free_bytes >= size)
        link = &(*link)->next;

    chunk *source = *link;
    if (source->free_bytes < size) {
        source = new_chunk(size);
        if (!source)
            return nullptr;
        insert_sorted(link, source);
        return bytes_of(source);
    }

    char *block = bytes_of(source) + CHUNK_CAPACITY - source->free_bytes;
    source->free_bytes -= size;
    *link = source->next;
    insert_sorted(link, source);
    return block;
}

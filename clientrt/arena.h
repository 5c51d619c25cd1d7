// A bump allocator for small blocks that are never freed.
#pragma once

#include <cstddef>

struct arena;

// Null when there is no memory.
arena *arena_create();

// A zero-filled block from tls_block.current_arena; null without such an arena or without memory.
void *arena_alloc(size_t size);

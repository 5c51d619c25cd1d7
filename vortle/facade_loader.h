// Loading a dump from standard input into "facade" segments: copies under reserved keys, attached
// anywhere, with a directory in a root segment through which a status tool finds them.
#pragma once

#include "belib/mt_shm_layout.h"

// Messages show a key as its distance from the first.
constexpr int32_t FACADE_FIRST_KEY = 0xFACADE00;
constexpr int32_t FACADE_LAST_KEY = 0xFACADEFF;
constexpr int FACADE_KEYS = FACADE_LAST_KEY - FACADE_FIRST_KEY + 1;
constexpr uint32_t FACADE_MAGIC = 0x00FACADE;

enum facade_state : uint32_t { FACADE_LOADING = 1, FACADE_LOADED = 2 };

struct facade_entry {
    int32_t id;       // of the facade segment; 0 for none
    shm_addr address; // that the segment had in the server
};

struct facade_directory {
    uint32_t magic;
    int32_t segment_count; // dumped segments
    facade_state state;
    facade_entry entries[FACADE_KEYS]; // the root itself, then one for each segment
};
static_assert(offsetof(facade_directory, state) == 8 && offsetof(facade_directory, entries) == 12);
static_assert(sizeof(facade_entry) == 8);

// 0 loaded; 1 failed, with nothing left behind.
int facade_load_stdin(int32_t root_key);
// Reads segment `index` (from 2) of `count`, waiting for a segment to become available; 0 or -1.
int facade_load_segment(facade_directory *directory, int index, int count);

// The id of a new segment under the highest free key, or -1.
int32_t facade_pick_key(uint32_t size, bool quiet);
// The id of a new segment, 0 when the key is in use, or -1. A probe removes it again at once.
int32_t facade_shmget(int32_t key, uint32_t size, bool probe, bool quiet);

[[noreturn]] void facade_signal_warn_exit(int signal);

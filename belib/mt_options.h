// What the program around the runtime decides. The defaults are those of a tool outside the server.
#pragma once

#include <cstdint>

enum : uint32_t {
    MT_OPTION_MULTIPROCESSOR = 0x4, // waiters spin between yields
    MT_OPTION_RESIDENT = 0x800,     // resident segments are locked in physical memory
};

struct mt_options_t {
    uint32_t flags;            // MT_OPTION_*
    int (*announce_segment)(); // tells the other virtual processors of a new segment; 0 or -1
    const char *alarm_program; // the configured alarm program; null or empty for none
    const char *device;        // the device setting; "nul" or "/dev/null" silences class 23
    // The server's base key from its information file, -1 without one; the panic removes it.
    int32_t (*shm_key_lookup)(uint32_t *address);
};

inline mt_options_t mt_options;

// The client runtime's per-thread variables.
#pragma once

#include "clientrt/datetime.h"
#include "clientrt/pmq_file.h"

#include <cstdint>

struct arena;

constexpr int MSG_PATH_SIZE = 128;
constexpr int MSG_BUFFER_SIZE = 160;

struct lib_thread_state {
    arena *message_arena;  // null until the first fetch
    int32_t last_error;    // of the value routines
    int32_t locale_status; // of the client locale set-up

    char *product_dir;          // DUDODAZAVUD as of the first path build
    char path[MSG_PATH_SIZE];   // result of msg_file_path
    const char *catalogue_name; // of the open catalogue; null when there is none
    pmq_file catalogue;

    char *fetch_buffer; // texts pass through here on their way into the arena
    int32_t fetch_size;

    int32_t last_number;                  // whose text message_buffer holds; 0 for none
    char message_buffer[MSG_BUFFER_SIZE]; // result of msg_text_buf

    int32_t dbtoday_flags;   // DBTODAY_EVALUATING, DBTODAY_OFFSET, DBTODAY_NONE
    dt_value dbtoday_offset; // DAY(9) TO SECOND, added to the clock while DBTODAY_OFFSET is set
};

enum : int32_t {
    DBTODAY_EVALUATING = 2, // dt_current reads the plain clock meanwhile
    DBTODAY_OFFSET = 4,
    DBTODAY_NONE = 8, // evaluated: unset or invalid
};

// The calling thread's state, zero-filled at first; null when there is no memory for it.
lib_thread_state *tstate_get();

// Without a state the getters return ERR_NO_MEMORY and the setters store nothing.
int32_t tstate_get_error();
void tstate_set_error(int32_t code);
int32_t tstate_get_status();
int32_t tstate_set_status(int32_t value); // returns the value

// Re-creating a server's shared memory from a dump file, at the addresses that the server used.
#pragma once

#include "belib/mt_shm_layout.h"

// 0, with server_root set, or 1 after a message on standard error and with nothing left behind.
// The path "stdin" goes to the facade loader instead, and ends the program with its result.
int rinfile(const char *path, int32_t facade_key);

// Creates and attaches private pieces that cover the range; 0 or -1.
int dump_segment_create(shm_addr address, uint32_t size, uint32_t min_piece_size);
void dump_segments_remove();

void dump_signals_install();
[[noreturn]] void dump_signal_remove_exit(int signal);

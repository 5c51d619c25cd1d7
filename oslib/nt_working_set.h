// Locking memory into physical pages, and the process's working set that has to hold them.
#pragma once

#include <cstdint>

// Both return 1 for success and 0 for failure.
int NT_VirtualLock(void *address, uint32_t size);
int NT_VirtualUnlock(void *address, uint32_t size);

// Makes room for `bytes` of locked memory beside the program's own pages; 1, or 0 on failure.
int nt_set_working_set(uint32_t bytes);
// The minimum working-set size; 1, or -1 when no handle of the process can be had.
int nt_get_working_set(uint32_t *size);

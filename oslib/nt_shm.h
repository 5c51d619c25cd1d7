// System V-style shared memory. A segment's id is its key; ids can be negative, so only -1 means
// failure. One thread of the process uses these calls at a time.
#pragma once

#include <cstdint>

constexpr int32_t NT_IPC_PRIVATE = 0;
enum : int { NT_IPC_RMID, NT_IPC_SET, NT_IPC_STAT };
#define NT_SHM_FAILED reinterpret_cast<void *>(-1)

// Views can only start at multiples of this.
constexpr uint32_t NT_SHM_ALIGNMENT = 0x10000;

// The largest segment that can be created; a larger one fails with NT_EINVAL. Win32 has no such
// limit, so only tests lower it, to make callers split their segments into pieces.
extern uint32_t nt_shm_max_size;

// Opens the key's segment, creating it when a size is given. The flags are ignored.
int32_t nt_shmget(int32_t key, uint32_t size, int flags);

// Creates a segment that no one else has: fails with NT_EEXIST when the key is in use.
int32_t nt_shm_create(int32_t key, uint32_t size);

// Maps the whole segment at `address`, or anywhere for null. The view is writable for
// administrators and for the process that created the segment, else read-only. Flags are ignored.
void *nt_shmat(int32_t key, void *address, int flags);
int nt_shmdt(void *address);

// Only NT_IPC_RMID exists. The memory goes when the last process lets go of it.
int nt_shmctl(int32_t key, int command, void *buffer);

// The length of a view in whole pages; 0 when there is none at that address.
uint32_t nt_shm_view_size(const void *address);
bool nt_shm_writable(const void *address);

// Whether views can cover the range: it is aligned, lies within the address space and holds
// nothing yet (or starts with a view of ours, which attaching again only counts).
bool nt_shm_range_available(uint32_t address, uint32_t size);

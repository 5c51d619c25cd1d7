// Finding a running server through its information file, and attaching its memory.
#pragma once

#include "belib/mt_shm_layout.h"

// The information file is a sequence of these, written by the server.
struct infos_record {
    int16_t type;
    int16_t subtype;
    uint32_t server_only_a;
    int32_t base_key; // of the server's shared memory
    shm_addr address; // of its first segment
    uint32_t server_only_b;
    char server_name[116];
};
static_assert(sizeof(infos_record) == 136);
static_assert(offsetof(infos_record, base_key) == 8);
static_assert(offsetof(infos_record, address) == 12);
static_assert(offsetof(infos_record, server_name) == 20);

constexpr int16_t INFOS_SHM_TYPE = 1;
constexpr int16_t INFOS_SHM_SUBTYPE = 0;
constexpr size_t INFOS_PATH_SIZE = 260;
constexpr shm_addr SERVER_DEFAULT_ADDRESS = 0x0C000000;

enum : int {
    SERVER_NOT_FOUND = 123, // its shared memory does not exist
    SERVER_NOT_UP = 156,    // its shared memory exists, but its state is too low
};

// A file of the product's etc directory; without a suffix the server's name follows the prefix.
// -1, with the buffer untouched, when a variable is unset or the path does not fit.
int infos_path(const char *prefix, const char *suffix, char (&path)[INFOS_PATH_SIZE]);
int infos_open(bool read_only);
int infos_find_record(int16_t type, int16_t subtype, infos_record *record);
// The base key; -1, and an address of -1, when the file has no shared-memory record.
int32_t infos_get_shm_key(shm_addr *address);

// 0, a SERVER_* code or the error number of the failed attach. Sets server_root.
int server_shm_attach(int minimum_state);
void server_shm_detach();

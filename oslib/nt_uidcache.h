// Private to the OS layer: the records of the users that this process holds references to.
#pragma once

#include "oslib/nt_security_state.h"

#include <cstdint>
#include <mutex>

struct nt_user {
    nt_user **link; // the slot that points at this record
    nt_user *next;  // in the same chain
    nt_account account;
    uint16_t uid;
    kernel_handle token; // of the logon that made the record, if one did
    int references;
};

// Guards the chains and every reference count.
extern std::mutex uidcache_mutex;

// Also the login user. Null until the start-up sets it; releasing it never frees it.
extern nt_user *uidcache_process_user;

// Starts an empty cache, in place of any earlier one. Returns 1, or 0 without memory.
int uidcache_init(int expected_users);

// Takes a reference to the user's record, mapping the user and making the record where needed.
// Only a new record keeps `token`. Returns 0 or a user error (nt_users.h).
int uidcache_get_user(const char *user, const char *domain, nt_user **record,
                      kernel_handle token = {});

// The caller of these holds uidcache_mutex.
int uidcache_find(uint16_t uid, nt_user **record);  // 1 when found
int uidcache_insert(uint16_t uid, nt_user *record); // 0 when there is no cache
void uidcache_free_user(nt_user *record);

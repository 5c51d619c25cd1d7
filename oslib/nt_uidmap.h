// Private to the OS layer: the server's persistent map between qualified account names and ids.
#pragma once

#include <cstdint>
#include <string>

// Returns 0 or a user error (nt_users.h). Only a new name takes the lock.
int uidmap_lookup_or_assign(const char *qualified_name, uint16_t *uid);

// Each of these returns 1 on success, else 0.
int uidmap_uid_of_name(const char *qualified_name, uint16_t *uid);
int uidmap_name_of_uid(uint16_t uid, std::string &qualified_name);
int uidmap_lock(); // waits up to five seconds for another holder
int uidmap_unlock();
int uidmap_next_uid(uint16_t *uid); // with the lock held

// Each of these returns 0 or a Win32 error.
int uidmap_add(const char *qualified_name, uint16_t uid);
int uidmap_remove(const char *qualified_name, uint16_t uid);

// Unix-style users. Windows accounts have no 16-bit ids, so each server keeps a map from qualified
// names ("domain\name") to ids in the registry. Until nt_security_init has succeeded there is no
// process user and every lookup fails.
#pragma once

#include "oslib/tls_block.h"

#include <cstdint>
#include <string>

// Catalogue message numbers. The functions that return them pass Win32 errors through as well.
enum : int {
    NT_USER_NO_NEW_ID = 12877,
    NT_USER_MAP_NOT_WRITTEN = 12878,
    NT_USER_NO_MEMORY = 12879,
    NT_USER_CACHE_INSERT = 12880,
    NT_USER_NOT_CACHED = 12881,
    NT_USER_MAP_LOCK = 12885,
};

// The id that a failed logon hands back.
constexpr uint16_t NT_UID_NOT_LOGGED_ON = 1;

// The login user's qualified name, in the calling thread's buffer. Never null.
const char *nt_getlogin();
uint16_t nt_getuid(); // 0 when there is no process user
uint16_t nt_getgid(); // always 0

// The calling thread's record, which its next lookup overwrites; null with NT_EINVAL for a user
// who is not in the map. nt_getpwnam also drops the mapping of an account that no longer exists.
nt_passwd *nt_getpwuid(uint16_t uid);
nt_passwd *nt_getpwuid_fwd(uint16_t uid, uintptr_t, uintptr_t);
nt_passwd *nt_getpwnam(const char *name);

// The domain is the first of: the one in `name`, `domain` (may be null or empty), the one that the
// authentication server finds the account in, the process user's.
std::string nt_qualify_user(const char *name, const char *domain);

// Checks the password and takes a reference to the user, which nt_user_release gives back. `user`
// loses its domain part. Returns 0 or an error.
int nt_user_logon(char *user, const char *domain, const char *password, uint16_t *uid);
int nt_user_release(uint16_t uid); // 0 or NT_USER_NOT_CACHED

// An interactive logon. Returns 0, or a Win32 error (86 for a null password) and a null token.
int nt_logon_user(const char *user, const char *domain, const char *password, void **token);

// Makes the process token's user the process user and login user. Returns 0 or an error.
int nt_current_user();

// Security start-up and the administrator test. The settings come from the registry key of the
// server that DELVANTASERVER names.
#pragma once

#include "oslib/tls_block.h"

#include <cstdint>

// Learns the process user, the server's groups and where accounts are authenticated, and gives the
// user an id. Call it on the main thread before any other thread uses this layer. Returns 0, or 1
// when DELVANTASERVER is unset, or the failing step's Win32 error or user error (nt_users.h).
int nt_security_init(int ignored);

// Frees the calling thread's name lists. Returns 0.
int nt_security_cleanup();

// 1 when the process token holds the server's administrator group. The first answer stands, and
// an unreadable token counts as no administrator.
int nt_is_admin();

// The name of the local system account; empty for as long as it cannot be looked up.
const char *nt_system_account_name();

// 1 when the name of the account S-1-5-<relative_id> was stored in `name` (NT_NAME_SIZE bytes).
int nt_sid_account_name(uint32_t relative_id, char *name);

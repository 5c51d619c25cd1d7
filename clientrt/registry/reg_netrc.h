// The current user's login for each host, and their list of protocols.
#pragma once

#include "clientrt/registry/reg_keys.h"

#include <cstddef>

constexpr size_t NETRC_FIELD_SIZE = 19;

struct netrc_entry {
    char host[NETRC_FIELD_SIZE]; // the name of the entry's subkey
    char user[NETRC_FIELD_SIZE];
    char password[NETRC_FIELD_SIZE]; // in clear here, scrambled in the registry
    char flag[2];                    // "N" for no password
};
static_assert(sizeof(netrc_entry) == 59 && offsetof(netrc_entry, flag) == 57);

constexpr size_t SCRAMBLED_PASSWORD_SIZE = 57;
enum : int32_t { ENP_SCRAMBLE = 1, ENP_RESTORE = 2 };

extern "C" {

// Reads, writes or deletes the entry of entry->host. 13 when the stored password is damaged.
int32_t DlvtRegNetrc(int32_t mode, netrc_entry *entry);

// The hosts as a packed list.
int32_t DlvtRegNetrcEnum(char *buffer, uint32_t *size, uint32_t *count);

// Reads the protocols as a packed list, or writes the *count names of one of *size bytes.
int32_t DlvtRegProtocolEnum(int32_t mode, char *buffer, uint32_t *size, uint32_t *count);

// Scrambles a password's first 18 bytes, or restores them (NETRC_FIELD_SIZE bytes; empty for a
// damaged text). Returns the buffer that it filled, null for a bad argument. The key is the user
// name, so this hides a password from a casual look and no more.
char *EnP(char *scrambled, char *password, const char *user, int32_t mode);
}

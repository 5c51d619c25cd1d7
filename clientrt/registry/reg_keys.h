// The product's registry keys and their text values: the base of the registry library.
//
// Unless it says otherwise, a function of this library returns 0, a Win32 error code (87 for a bad
// argument, 234 for a buffer that is too small) or one of the two codes below. Every text that it
// stores in a caller's buffer is terminated, whatever the registry held.
//
// A packed list is names one after the other, each with its terminator, and then an empty name. A
// function that fills one takes the buffer's size in *size, and stores the size needed there and
// the number of names in *count (unless that is null). A null buffer asks for just these two.
#pragma once

#include <cstdint>

using reg_key = struct HKEY__ *; // HKEY

enum : int32_t {
    REG_BAD_REQUEST = -1, // no such mode, string id or group, or a malformed assignment
    REG_NO_KEY = -2,      // the key cannot be opened
};

enum : int32_t { REG_MODE_READ = 1, REG_MODE_WRITE = 2, REG_MODE_DELETE = 4 };

// Any other kind is the string id of a key name under Software\Delvanta.
enum : int32_t {
    REG_KIND_ENVIRONMENT = 5, // of the server that DELVANTASERVER names
    REG_KIND_SQLHOSTS = '(',
    REG_KIND_NETRC = 41, // under HKEY_CURRENT_USER
    REG_KIND_OSAHOSTS = '.',
};

// Any access but KEY_READ creates a missing key. The caller closes the result.
int32_t reg_key_open(reg_key root, int32_t kind, uint32_t access, reg_key *key);
int32_t reg_open_kind(reg_key root, int32_t kind, int32_t mode, reg_key *key);

// Reading stores the bytes read or needed in *size; a missing value reads as empty, with size 0.
// Writing ignores *size, and deletes the value for a null or empty text.
int32_t reg_value_by_name(reg_key key, int32_t mode, const char *name, char *buffer,
                          uint32_t *size);
int32_t reg_value_by_id(reg_key key, int32_t mode, int32_t id, char *buffer, uint32_t *size);

// A machine's HKEY_LOCAL_MACHINE: this machine's for no name, or when the other is unavailable.
int32_t reg_connect_machine(const char *machine, reg_key *root);

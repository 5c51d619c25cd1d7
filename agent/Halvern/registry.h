// CRegistry: an open registry key and the key that it was opened from.
// Every operation returns a Win32 error code, 0 for success.
#pragma once

#include "agent/Halvern/api.h"

#include <windows.h>

class CRegistry
{
public:
    enum Mode : BYTE { create = 0, open_read_write = 1, open_read_only = 2 };

    HALVERN_API CRegistry();
    HALVERN_API ~CRegistry();
    CRegistry(const CRegistry &) = delete;
    // The copy gets handles of its own to the same keys.
    HALVERN_API CRegistry &operator=(const CRegistry &other);

    // Makes `subkey` of `parent` the current key; after a failure there is none. An unknown mode
    // opens nothing and returns 0. An object that is already open takes `parent` over (pass Key()
    // to descend) and closes the keys that it no longer needs. Root keys are never closed.
    HALVERN_API DWORD Init(const char *subkey, BYTE mode, HKEY parent,
                           PSECURITY_DESCRIPTOR security);
    HALVERN_API void Uninit();

    HALVERN_API DWORD Write(const char *name, const char *text, DWORD type);
    HALVERN_API DWORD Write(const char *name, DWORD number);

    // ERROR_INVALID_DATA for a value of another type. Text always comes back terminated, and a
    // failure leaves the caller's variable alone.
    HALVERN_API DWORD Read(const char *name, char *text, int size);
    HALVERN_API DWORD Read(const char *name, DWORD &number);

    // Deletes everything below `key` (null: the current key) and leaves the key itself.
    HALVERN_API DWORD DeleteKeyRecursively(HKEY key);
    // A subkey that is missing counts as deleted.
    HALVERN_API DWORD DeleteKey(const char *subkey);

    HKEY Key() const { return current_; }

private:
    HKEY current_ = nullptr;                  // what the value operations act on
    HKEY auxiliary_ = nullptr;                // only ever closed; part of the exported layout
    HKEY parent_ = nullptr;                   // what Init descended from
    PSECURITY_DESCRIPTOR security_ = nullptr; // of the last Init that created; not owned
};

// Other programs allocate these objects.
static_assert(sizeof(CRegistry) == 16);

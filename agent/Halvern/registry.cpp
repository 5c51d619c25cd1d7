// CRegistry. Its fields may hold a root key, or one handle twice, so all closing goes through
// close_keys.
#include "agent/Halvern/registry.h"

#include "common/win_handle.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace
{

bool needs_closing(HKEY key)
{
    const auto value = [](HKEY handle) { return reinterpret_cast<ULONG_PTR>(handle); };
    const bool root =
        value(key) >= value(HKEY_CLASSES_ROOT) && value(key) <= value(HKEY_PERFORMANCE_NLSTEXT);
    return key && !root;
}

// Closes each of `keys` once, except those in `kept`.
void close_keys(std::initializer_list<HKEY> keys, std::initializer_list<HKEY> kept = {})
{
    for (const HKEY *key = keys.begin(); key != keys.end(); key++) {
        const bool seen = std::find(keys.begin(), key, *key) != key;
        if (needs_closing(*key) && !seen && std::ranges::find(kept, *key) == kept.end())
            RegCloseKey(*key);
    }
}

HKEY duplicate_key(HKEY key)
{
    if (!needs_closing(key))
        return key;
    // Duplicating keeps the access rights, but another machine's key can only be opened again.
    HANDLE duplicate;
    const HANDLE process = GetCurrentProcess();
    if (DuplicateHandle(process, key, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return static_cast<HKEY>(duplicate);
    HKEY reopened;
    return RegOpenKeyExA(key, "", 0, MAXIMUM_ALLOWED, &reopened) == ERROR_SUCCESS ? reopened
                                                                                  : nullptr;
}

// Reads a value if it has one of the `types`. `size` is the room in `data`, then the bytes read.
DWORD query_value(HKEY key, const char *name, std::initializer_list<DWORD> types, void *data,
                  DWORD &size)
{
    DWORD type;
    const DWORD result =
        RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE *>(data), &size);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
        return result;
    return std::ranges::find(types, type) == types.end() ? ERROR_INVALID_DATA : result;
}

} // namespace

CRegistry::CRegistry() = default;

CRegistry::~CRegistry()
{
    Uninit();
}

CRegistry &CRegistry::operator=(const CRegistry &other)
{
    if (this == &other)
        return *this;
    Uninit();
    current_ = duplicate_key(other.current_);
    auxiliary_ = duplicate_key(other.auxiliary_);
    parent_ = duplicate_key(other.parent_);
    security_ = other.security_;
    return *this;
}

DWORD CRegistry::Init(const char *subkey, BYTE mode, HKEY parent, PSECURITY_DESCRIPTOR security)
{
    const HKEY old_current = current_, old_parent = parent_;
    if (current_)
        parent_ = parent;

    DWORD result = ERROR_SUCCESS;
    if (mode == create) {
        security_ = security;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
        result = RegCreateKeyExA(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, &attributes, &current_, nullptr);
    } else if (mode == open_read_write || mode == open_read_only) {
        const REGSAM access = mode == open_read_write ? KEY_ALL_ACCESS : KEY_READ;
        result = RegOpenKeyExA(parent, subkey, 0, access, &current_);
    }
    if (result != ERROR_SUCCESS)
        current_ = nullptr;

    close_keys({old_current, old_parent}, {current_, parent_});
    return result;
}

void CRegistry::Uninit()
{
    close_keys({auxiliary_, current_, parent_});
    auxiliary_ = current_ = parent_ = nullptr;
}

DWORD CRegistry::Write(const char *name, const char *text, DWORD type)
{
    if (!text)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExA(current_, name, 0, type, reinterpret_cast<const BYTE *>(text),
                          std::strlen(text) + 1);
}

DWORD CRegistry::Write(const char *name, DWORD number)
{
    return RegSetValueExA(current_, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                          sizeof number);
}

DWORD CRegistry::Read(const char *name, char *text, int size)
{
    if (!text || size < 0)
        return ERROR_INVALID_PARAMETER;
    const std::unique_ptr<char[]> data(new (std::nothrow) char[size]);
    if (!data)
        return ERROR_NOT_ENOUGH_MEMORY;

    DWORD stored = size;
    if (const DWORD error =
            query_value(current_, name, {REG_SZ, REG_EXPAND_SZ}, data.get(), stored))
        return error;

    // The registry does not insist on a terminator.
    const int length = std::find(data.get(), data.get() + stored, '\0') - data.get();
    if (length == size)
        return ERROR_MORE_DATA;
    *std::copy_n(data.get(), length, text) = '\0';
    return ERROR_SUCCESS;
}

DWORD CRegistry::Read(const char *name, DWORD &number)
{
    DWORD data = 0, size = sizeof data;
    const DWORD result = query_value(current_, name, {REG_DWORD}, &data, size);
    if (result == ERROR_SUCCESS)
        number = data;
    return result;
}

DWORD CRegistry::DeleteKeyRecursively(HKEY key)
{
    if (!key)
        key = current_;

    // Index 0 every time, as each deletion renumbers the rest. So a failure has to end the walk.
    char name[MAX_PATH];
    DWORD listed;
    while ((listed = RegEnumKeyA(key, 0, name, sizeof name)) == ERROR_SUCCESS) {
        key_handle subkey;
        if (const DWORD error = RegOpenKeyExA(key, name, 0, KEY_ALL_ACCESS, subkey.put()))
            return error;
        if (const DWORD error = DeleteKeyRecursively(subkey.get()))
            return error;
        subkey.reset();
        if (const DWORD error = RegDeleteKeyA(key, name))
            return error;
    }
    return listed == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : listed;
}

DWORD CRegistry::DeleteKey(const char *subkey)
{
    const DWORD result = RegDeleteKeyA(current_, subkey);
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

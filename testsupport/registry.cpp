/*
 * Reads and writes registry values for the tests through the ANSI Win32 calls. No key stays open
 * between operations: a handle is opened from the root and path when needed and dropped when the
 * call is done, so two objects that name the same path see each other's changes at once. Both set
 * overloads go through set_raw, and the typed reads through raw, which turns a missing key, a
 * missing value and a wrong type alike into an empty result.
 */
#include "testsupport/registry.h"

#include "common/win_handle.h"

#include <cstring>
#include <stdexcept>

namespace test
{

// The status is dropped: a failed open leaves the handle empty, which exists() reads as a missing
// key. Because full access is asked for, a key the caller may only read counts as missing too.
static key_handle open_key(HKEY root, const std::string &path)
{
    key_handle key;
    RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
    return key;
}

void RegistryKey::create() const
{
    key_handle key;
    if (RegCreateKeyA(root_, path_.c_str(), key.put()) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the key " + path_);
}

void RegistryKey::set(const std::string &name, const std::string &text) const
{
    // The size takes in the terminating NUL, so "abc" is stored as 4 bytes.
    set_raw(name, REG_SZ, {text.c_str(), text.size() + 1});
}

void RegistryKey::set(const std::string &name, DWORD number) const
{
    set_raw(name, REG_DWORD, {reinterpret_cast<const char *>(&number), sizeof number});
}

void RegistryKey::set_raw(const std::string &name, DWORD type, std::string_view bytes) const
{
    // Opens the key if it is already there, so its other values survive.
    create();
    if (RegSetValueExA(open_key(root_, path_).get(), name.c_str(), 0, type,
                       reinterpret_cast<const BYTE *>(bytes.data()), bytes.size()) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set " + name + " in " + path_);
}

bool RegistryKey::exists() const
{
    return static_cast<bool>(open_key(root_, path_));
}

std::optional<std::string> RegistryKey::text(const std::string &name) const
{
    const auto bytes = raw(name, REG_SZ);
    // Stops at the first NUL, which drops the stored terminator.
    return bytes ? std::optional<std::string>(bytes->c_str()) : std::nullopt;
}

std::optional<DWORD> RegistryKey::number(const std::string &name) const
{
    const auto bytes = raw(name, REG_DWORD);
    DWORD number;
    // The registry does not tie REG_DWORD to four bytes, so the size is checked before the copy.
    if (!bytes || bytes->size() != sizeof number)
        return std::nullopt;
    std::memcpy(&number, bytes->data(), sizeof number);
    return number;
}

std::optional<std::string> RegistryKey::raw(const std::string &name, DWORD type) const
{
    // A value above 64 KB does not fit and reads as none.
    std::string bytes(0x10000, '\0');
    DWORD stored_type, size = bytes.size();
    if (RegQueryValueExA(open_key(root_, path_).get(), name.c_str(), nullptr, &stored_type,
                         reinterpret_cast<BYTE *>(bytes.data()), &size) != ERROR_SUCCESS ||
        stored_type != type)
        return std::nullopt;
    return bytes.substr(0, size);
}

void RegistryKey::remove_value(const std::string &name) const
{
    RegDeleteValueA(open_key(root_, path_).get(), name.c_str());
}

void RegistryKey::remove() const
{
    // Fails harmlessly on a missing key; ScopedKey's constructor relies on this.
    RegDeleteTreeA(root_, path_.c_str());
}

} // namespace test

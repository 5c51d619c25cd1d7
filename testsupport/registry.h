// Seeds and inspects the registry with plain Win32 calls, independently of the code under test.
// Every function throws when a write fails.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace test
{

class RegistryKey
{
public:
    // Only names the key; it is created by the first write.
    RegistryKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {}

    RegistryKey operator/(const std::string &subkey) const
    {
        return {root_, path_ + "\\" + subkey};
    }
    const std::string &path() const { return path_; }

    void create() const;
    void set(const std::string &name, const std::string &text) const;
    void set(const std::string &name, DWORD number) const;
    void set_raw(const std::string &name, DWORD type, std::string_view bytes) const;

    bool exists() const;
    // None when the value is missing or has another type.
    std::optional<std::string> text(const std::string &name) const;
    std::optional<DWORD> number(const std::string &name) const;
    std::optional<std::string> raw(const std::string &name, DWORD type) const;

    void remove_value(const std::string &name) const;
    void remove() const; // with everything below it

private:
    HKEY root_;
    std::string path_;
};

// A key that is absent at the start of the scope and removed again at its end.
class ScopedKey : public RegistryKey
{
public:
    ScopedKey(HKEY root, std::string path) : RegistryKey(root, std::move(path)) { remove(); }
    ScopedKey(const ScopedKey &) = delete;
    ScopedKey &operator=(const ScopedKey &) = delete;
    ~ScopedKey() { remove(); }
};

} // namespace test

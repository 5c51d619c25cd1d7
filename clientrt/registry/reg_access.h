// Private to the registry library: the access that its exports share. Nothing here throws.
#pragma once

#include "clientrt/registry/reg_keys.h"
#include "common/win_handle.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string_view>

constexpr char REG_SERVERS_KEY[] = "Software\\Delvanta\\Morvel";

// Holds a key's path or name: the longest name has 255 characters, of up to two bytes each.
using reg_path = char[1024];

// False for a null, empty or overlong server name.
bool reg_environment_path(const char *server, reg_path &path);

// Zero-filled; null when there is no memory.
inline std::unique_ptr<char[]> reg_buffer(size_t size)
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]{});
}

inline bool is_record_mode(int32_t mode)
{
    return mode == REG_MODE_READ || mode == REG_MODE_WRITE || mode == REG_MODE_DELETE;
}

inline bool is_terminated(std::span<const char> field)
{
    return std::memchr(field.data(), '\0', field.size()) != nullptr;
}

// An empty path would name the parent itself, to be overwritten or deleted in the subkey's place.
inline bool is_subkey_name(std::span<const char> field)
{
    return is_terminated(field) && field[0] != '\0' && field[0] != '\\';
}

// Empty when the key cannot be opened.
key_handle reg_kind_key(HKEY root, int32_t kind, int32_t mode);

// Opens the key for REG_MODE_READ; opens or creates it with full access for any other mode.
int32_t reg_subkey(HKEY parent, const char *name, int32_t mode, key_handle &key);

// Deletes a key with everything below it, which RegDeleteKey refuses to do on NT.
int32_t reg_delete_tree(HKEY parent, const char *name);

// Reads like reg_value_by_name, except that a missing value is an error.
int32_t reg_query(HKEY key, const char *name, char *buffer, uint32_t &size);
int32_t reg_store(HKEY key, const char *name, const char *text);

// Reads or writes a record's field. One without a terminator is not written.
int32_t reg_transfer(HKEY key, int32_t mode, int32_t id, std::span<char> field);

// Calls visit(name) until it returns an error. Names that would not fit `name_size` are left out:
// no record could hold them.
template <typename Visit> int32_t reg_for_each_subkey(HKEY key, size_t name_size, Visit visit)
{
    for (DWORD index = 0;; index++) {
        reg_path name;
        int32_t result = RegEnumKeyA(key, index, name, sizeof name);
        if (result == 0 && std::strlen(name) < name_size)
            result = visit(name);
        if (result != 0)
            return result == ERROR_NO_MORE_ITEMS ? 0 : result;
    }
}

// Calls visit(name, text) for every value, with its data up to the first zero byte as the text.
template <typename Visit> int32_t reg_for_each_value(HKEY key, Visit visit)
{
    DWORD longest_name, largest_data;
    if (const int32_t error =
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &longest_name, &largest_data, nullptr, nullptr))
        return error;
    const DWORD name_size = 2 * longest_name + 1; // a character may take two bytes
    const auto name = reg_buffer(name_size);
    const auto text = reg_buffer(largest_data + 1);
    if (!name || !text)
        return E_OUTOFMEMORY;

    for (DWORD index = 0;; index++) {
        DWORD name_length = name_size;
        DWORD size = largest_data;
        if (const int32_t error =
                RegEnumValueA(key, index, name.get(), &name_length, nullptr, nullptr,
                              reinterpret_cast<BYTE *>(text.get()), &size))
            return error == ERROR_NO_MORE_ITEMS ? 0 : error;
        text[size] = '\0';
        visit(name.get(), text.get());
    }
}

// Fills a caller's packed list up to the first name that does not fit, and measures all of it.
class packed_list
{
public:
    packed_list(char *buffer, uint32_t size) : buffer_(buffer), size_(buffer ? size : 0) {}

    // Adds one name, made of these pieces.
    void add(std::initializer_list<std::string_view> pieces);

    // Closes the list and stores its measures. Returns `error` if there is one, else 0 or 234.
    // `tail` is an uncounted text in the place of the closing empty name.
    int32_t finish(int32_t error, uint32_t *size, uint32_t *count, std::string_view tail = {});

private:
    char *buffer_;
    size_t size_;
    size_t written_ = 0;
    size_t needed_ = 0;
    uint32_t count_ = 0;
};

// The names of a key's subkeys, as a packed list.
int32_t reg_list_subkeys(HKEY key, size_t name_size, char *buffer, uint32_t *size, uint32_t *count);

// Key paths, value reads and writes, and packed lists.
#include "clientrt/registry/reg_access.h"

#include "clientrt/registry/reg_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

static int32_t open_path(HKEY parent, const char *path, REGSAM access, HKEY *key)
{
    if (access == KEY_READ)
        return RegOpenKeyExA(parent, path, 0, access, key);
    char key_class[] = "Delvanta Registry Info";
    return RegCreateKeyExA(parent, path, 0, key_class, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key, nullptr);
}

static REGSAM access_for(int32_t mode)
{
    return mode == REG_MODE_READ ? KEY_READ : KEY_ALL_ACCESS;
}

bool reg_environment_path(const char *server, reg_path &path)
{
    return server && *server &&
           std::snprintf(path, sizeof path, "%s\\%s\\Environment", REG_SERVERS_KEY, server) <
               std::ssize(path);
}

int32_t reg_key_open(reg_key root, int32_t kind, uint32_t access, reg_key *key)
{
    reg_path path;
    if (kind == REG_KIND_ENVIRONMENT) {
        if (!reg_environment_path(std::getenv("DELVANTASERVER"), path))
            return REG_NO_KEY;
    } else {
        const char *name = reg_string(kind);
        if (!name)
            return REG_BAD_REQUEST;
        std::snprintf(path, sizeof path, "%s\\%s\\%s", reg_string(REG_ID_SOFTWARE),
                      reg_string(REG_ID_MAKER), name);
    }
    return open_path(root, path, access, key);
}

int32_t reg_open_kind(reg_key root, int32_t kind, int32_t mode, reg_key *key)
{
    return reg_key_open(root, kind, access_for(mode), key);
}

key_handle reg_kind_key(HKEY root, int32_t kind, int32_t mode)
{
    HKEY key;
    return reg_open_kind(root, kind, mode, &key) == 0 ? key_handle(key) : key_handle();
}

int32_t reg_subkey(HKEY parent, const char *name, int32_t mode, key_handle &key)
{
    return open_path(parent, name, access_for(mode), key.put());
}

int32_t reg_delete_tree(HKEY parent, const char *name)
{
    key_handle key;
    int32_t result = RegOpenKeyExA(parent, name, 0, KEY_READ, key.put());
    reg_path child;
    while (result == 0 && RegEnumKeyA(key.get(), 0, child, sizeof child) == 0)
        result = reg_delete_tree(key.get(), child);
    return RegDeleteKeyA(parent, name); // fails in its turn if anything is left
}

int32_t reg_connect_machine(const char *machine, reg_key *root)
{
    if (machine && *machine) {
        const int32_t result = RegConnectRegistryA(machine, HKEY_LOCAL_MACHINE, root);
        if (result != RPC_S_SERVER_UNAVAILABLE)
            return result;
    }
    *root = HKEY_LOCAL_MACHINE;
    return 0;
}

int32_t reg_query(HKEY key, const char *name, char *buffer, uint32_t &size)
{
    const uint32_t room = buffer ? size : 0;
    DWORD stored = room;
    const int32_t result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &stored);
    size = result == 0 || result == ERROR_MORE_DATA ? stored : 0;
    if (result != 0 || size == 0) {
        if (room > 0)
            buffer[0] = '\0';
        return result;
    }
    if (!buffer || buffer[size - 1] == '\0')
        return 0;

    // The value was stored without a terminator.
    size++;
    buffer[std::min(size, room) - 1] = '\0';
    return size <= room ? 0 : ERROR_MORE_DATA;
}

int32_t reg_store(HKEY key, const char *name, const char *text)
{
    if (text && *text)
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                              std::strlen(text) + 1);
    const int32_t result = RegDeleteValueA(key, name);
    return result == ERROR_FILE_NOT_FOUND ? 0 : result;
}

int32_t reg_value_by_name(reg_key key, int32_t mode, const char *name, char *buffer, uint32_t *size)
{
    if (mode == REG_MODE_WRITE)
        return reg_store(key, name, buffer);
    if (mode != REG_MODE_READ)
        return REG_BAD_REQUEST;
    const int32_t result = reg_query(key, name, buffer, *size);
    return result == ERROR_FILE_NOT_FOUND || result == ERROR_BADKEY ? 0 : result;
}

int32_t reg_value_by_id(reg_key key, int32_t mode, int32_t id, char *buffer, uint32_t *size)
{
    const char *name = reg_string(id);
    return name ? reg_value_by_name(key, mode, name, buffer, size) : REG_BAD_REQUEST;
}

int32_t reg_transfer(HKEY key, int32_t mode, int32_t id, std::span<char> field)
{
    if (mode == REG_MODE_WRITE && !is_terminated(field))
        return ERROR_INVALID_PARAMETER;
    uint32_t size = field.size();
    return reg_value_by_id(key, mode, id, field.data(), &size);
}

void packed_list::add(std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        needed_ += piece.size();
    needed_++;
    count_++;
    if (needed_ > size_)
        return;
    for (const std::string_view piece : pieces)
        written_ += piece.copy(buffer_ + written_, piece.size());
    buffer_[written_++] = '\0';
}

int32_t packed_list::finish(int32_t error, uint32_t *size, uint32_t *count, std::string_view tail)
{
    if (count)
        *count = count_;
    add({tail});
    if (needed_ > size_ && written_ < size_) // close what there is of a cut list
        buffer_[written_] = '\0';
    *size = needed_;
    if (error != 0)
        return error;
    return buffer_ && *size > size_ ? ERROR_MORE_DATA : 0;
}

int32_t reg_list_subkeys(HKEY key, size_t name_size, char *buffer, uint32_t *size, uint32_t *count)
{
    packed_list list(buffer, *size);
    const int32_t result = reg_for_each_subkey(key, name_size, [&list](const char *name) {
        list.add({name});
        return 0;
    });
    return list.finish(result, size, count);
}

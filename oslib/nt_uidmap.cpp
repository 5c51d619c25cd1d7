// The UID map. It may be in another machine's registry, where no mutex reaches, so the lock is a
// key: whoever creates it holds it. The key is volatile, so that no lock outlives a restart.
#include "oslib/nt_uidmap.h"

#include "oslib/nt_api.h"
#include "oslib/nt_security_state.h"
#include "oslib/nt_users.h"
#include "oslib/registry_value.h"

#include <cstring>

namespace
{

constexpr char lock_key[] = "Lock";
constexpr char seed_value[] = "UIDSeed";
constexpr int lock_attempts = 51;
constexpr uint32_t lock_retry_ms = 100;
constexpr DWORD highest_uid = 0xFFFF;

std::string users_path()
{
    return nt_security.server_key + "\\Security\\Users";
}

std::string names_path()
{
    return users_path() + "\\Usernames";
}

std::string uid_value(uint16_t uid)
{
    return "UID" + std::to_string(uid);
}

LONG open_for_writing(const std::string &path, key_handle &key)
{
    return RegOpenKeyExA(nt_security.registry_root(), path.c_str(), 0, KEY_ALL_ACCESS, key.put());
}

LONG write_number(HKEY key, const char *name, DWORD number)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                          sizeof number);
}

int assign_under_lock(const char *qualified_name, uint16_t *uid)
{
    // The holder that we waited for may have been mapping the same user.
    if (uidmap_uid_of_name(qualified_name, uid))
        return 0;
    if (!uidmap_next_uid(uid))
        return NT_USER_NO_NEW_ID;
    return uidmap_add(qualified_name, *uid) == 0 ? 0 : NT_USER_MAP_NOT_WRITTEN;
}

} // namespace

int uidmap_lookup_or_assign(const char *qualified_name, uint16_t *uid)
{
    if (uidmap_uid_of_name(qualified_name, uid))
        return 0;
    if (!uidmap_lock())
        return NT_USER_MAP_LOCK;
    const int result = assign_under_lock(qualified_name, uid);
    return uidmap_unlock() ? result : NT_USER_MAP_LOCK;
}

int uidmap_uid_of_name(const char *qualified_name, uint16_t *uid)
{
    DWORD number;
    if (reg_read_number(nt_security.registry_root(), names_path(), qualified_name, number) != 0)
        return 0;
    *uid = static_cast<uint16_t>(number);
    return 1;
}

int uidmap_name_of_uid(uint16_t uid, std::string &qualified_name)
{
    return reg_read_text(nt_security.registry_root(), names_path(), uid_value(uid).c_str(),
                         NT_NAME_SIZE, qualified_name) == 0;
}

int uidmap_lock()
{
    // Creating the lock by its whole path would make a missing Users key volatile too.
    key_handle users;
    if (open_for_writing(users_path(), users) != 0)
        return 0;
    for (int attempt = 1; attempt <= lock_attempts; attempt++) {
        if (attempt > 1)
            nt_sleep_ms(lock_retry_ms);
        key_handle lock;
        DWORD disposition;
        if (RegCreateKeyExA(users.get(), lock_key, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, lock.put(), &disposition) != 0)
            return 0;
        if (disposition == REG_CREATED_NEW_KEY)
            return 1;
    }
    return 0;
}

int uidmap_unlock()
{
    key_handle users;
    return open_for_writing(users_path(), users) == 0 && RegDeleteKeyA(users.get(), lock_key) == 0;
}

int uidmap_next_uid(uint16_t *uid)
{
    key_handle users;
    DWORD seed;
    if (open_for_writing(users_path(), users) != 0 ||
        reg_read_number(nt_security.registry_root(), users_path(), seed_value, seed) != 0 ||
        seed >= highest_uid || write_number(users.get(), seed_value, seed + 1) != 0)
        return 0;
    *uid = static_cast<uint16_t>(seed + 1);
    return 1;
}

int uidmap_add(const char *qualified_name, uint16_t uid)
{
    key_handle names;
    if (const LONG error =
            RegCreateKeyExA(nt_security.registry_root(), names_path().c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, names.put(), nullptr))
        return error;
    if (const LONG error = write_number(names.get(), qualified_name, uid))
        return error;
    return RegSetValueExA(names.get(), uid_value(uid).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(qualified_name),
                          std::strlen(qualified_name) + 1);
}

int uidmap_remove(const char *qualified_name, uint16_t uid)
{
    key_handle names;
    if (const LONG error = open_for_writing(names_path(), names))
        return error;
    if (const LONG error = RegDeleteValueA(names.get(), uid_value(uid).c_str()))
        return error;
    return RegDeleteValueA(names.get(), qualified_name);
}

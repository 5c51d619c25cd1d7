// The server lookup's view of Windows: host and user names through the OS layer, paths through the
// file system, and group members through the registry library.
#include "asf/srv_host.h"

#include "clientrt/registry/reg_environment.h"
#include "clientrt/registry/reg_hosts.h"
#include "common/win_handle.h"
#include "oslib/nt_api.h"
#include "oslib/nt_host.h"
#include "oslib/nt_users.h"

#include <windows.h>

#include <cstring>
#include <direct.h>
#include <vector>

int asf_os_host_name(char *buffer, size_t size)
{
    return nt_hostname(buffer, static_cast<int>(size)) == 0 ? 0 : -1;
}

int asf_os_login_name(char *buffer, size_t size)
{
    const uint16_t uid = nt_getuid();
    const nt_passwd *user = uid ? nt_getpwuid_fwd(uid, 0, 0) : nullptr;
    if (!user || std::strlen(user->pw_name) >= size)
        return -1;
    std::strcpy(buffer, user->pw_name);
    return 0;
}

uint32_t asf_os_thread_id()
{
    return nt_thread_id();
}

int asf_os_getcwd(char *buffer, size_t size)
{
    return _getcwd(buffer, static_cast<int>(size)) ? 0 : -1;
}

bool asf_os_path_exists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool asf_os_is_directory(const char *path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int asf_os_full_path(const char *path, char *buffer, size_t size)
{
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), buffer, nullptr);
    if (length == 0 || length >= size)
        return -1;
    // "dir" names the same directory as "dir"; a root keeps its separator.
    if (length > 3 && (buffer[length - 1] == '\\' || buffer[length - 1] == '/'))
        buffer[--length] = '\0';
    return 0;
}

int32_t asf_registry_group_members(const char *group, std::string &records)
{
    records.clear();
    char machine[16] = "";
    uint32_t size = sizeof machine;
    if (DlvtRegGetEnv(HKEY_LOCAL_MACHINE, "DELVANTASQLHOSTS", machine, &size) != 0)
        machine[0] = '\0';
    HKEY root = HKEY_LOCAL_MACHINE;
    key_handle remote;
    if (reg_connect_machine(machine, &root) != 0)
        root = HKEY_LOCAL_MACHINE;
    else if (root != HKEY_LOCAL_MACHINE)
        remote = key_handle(root);

    key_handle hosts;
    int32_t result = reg_open_kind(root, REG_KIND_SQLHOSTS, REG_MODE_READ, hosts.put());
    if (result != 0 && root != HKEY_LOCAL_MACHINE)
        result = reg_open_kind(HKEY_LOCAL_MACHINE, REG_KIND_SQLHOSTS, REG_MODE_READ, hosts.put());
    if (result != 0)
        return result;

    uint32_t count = reg_group_member_count(hosts.get(), group);
    if (count == 0)
        return REG_BAD_REQUEST;
    std::vector<sqlhosts_short_entry> members(count);
    result = reg_group_members(hosts.get(), group, members.data(), &count);
    // A member that did not read in full is left out by the registry library; the others count.
    if (count > 0)
        records.assign(reinterpret_cast<const char *>(members.data()),
                       count * sizeof(sqlhosts_short_entry));
    return count > 0 ? 0 : result;
}

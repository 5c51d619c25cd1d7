// Stands in for the Windows host in the native build: POSIX paths and names, no user and no
// registry.
#include "asf/srv_host.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

int asf_os_host_name(char *buffer, size_t size)
{
    return gethostname(buffer, size) == 0 && std::memchr(buffer, '\0', size) ? 0 : -1;
}

int asf_os_login_name(char *, size_t)
{
    return -1;
}

uint32_t asf_os_thread_id()
{
    return static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

int asf_os_getcwd(char *buffer, size_t size)
{
    return getcwd(buffer, size) ? 0 : -1;
}

bool asf_os_path_exists(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

bool asf_os_is_directory(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

int asf_os_full_path(const char *path, char *buffer, size_t size)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved) || std::strlen(resolved) >= size)
        return -1;
    std::strcpy(buffer, resolved);
    return 0;
}

int32_t asf_registry_group_members(const char *, std::string &records)
{
    records.clear();
    return -1;
}

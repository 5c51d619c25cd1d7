// What the server lookup needs from the operating system: this host's name, the process user's
// login name, the calling thread's id, and the file system's answers about paths. The Windows
// forms live in srv_host_win32.cpp; the native build's stand-ins with its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

int asf_os_host_name(char *buffer, size_t size);  // 0 or -1
int asf_os_login_name(char *buffer, size_t size); // 0 or -1
uint32_t asf_os_thread_id();
int asf_os_getcwd(char *buffer, size_t size);      // 0 or -1
bool asf_os_path_exists(const char *path);
bool asf_os_is_directory(const char *path);
// The absolute form of an existing path, without changing the current directory; 0 or -1.
int asf_os_full_path(const char *path, char *buffer, size_t size);

// The members of a SQLHOSTS group as consecutive 96-byte records: name, host, service, connection
// type (19 bytes each) and options (20). The registry machine is DELVANTASQLHOSTS of the server's
// environment key, else this one.
int32_t asf_registry_group_members(const char *group, std::string &records);

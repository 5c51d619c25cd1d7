// Private to the client runtime and its tests: what the remote-user check calls, which tests
// replace to log on without accounts and to keep hosts.equiv in a Windows directory of their own.
#pragma once

#include <cstdint>

struct rhost_calls {
    int (*logon)(char *user, const char *domain, const char *password, uint16_t *uid);
    int (*release)(uint16_t uid);
    unsigned (*windows_dir)(char *buffer, unsigned size);
};
extern rhost_calls rhost;

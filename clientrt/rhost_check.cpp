// The remote-user check: a password logon, or without a password a host that hosts.equiv in the
// Windows directory trusts. The local host is checked like any other: a peer can call itself
// "localhost".
#include "clientrt/rhost_check_seam.h"
#include "clientrt/trusted_hosts.h"

#include "oslib/oslib.h"

#include <string>

rhost_calls rhost = {nt_user_logon, nt_user_release, nt_windows_dir};

namespace
{

std::string hosts_equiv_path()
{
    char directory[260];
    const unsigned length = rhost.windows_dir(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory)
        return {};
    return std::string(directory, length) + "\\system32\\drivers\\etc\\hosts.equiv";
}

bool trusted(const char *host, const char *user)
{
    const std::string path = hosts_equiv_path();
    return !path.empty() && hosts_equiv_trusts(path.c_str(), host, user);
}

} // namespace

int rhost_check_user(char *user, const char *password, const char *host, const uint8_t *options,
                     uint16_t *token, int *flag, char *text)
{
    if (!host || !*host)
        return RHOST_NO_HOST;
    *token = NT_UID_NOT_LOGGED_ON;
    *flag = 1;
    if (text)
        *text = '\0';
    if (rhost.logon(user, nullptr, password, token) == 0)
        return 0;

    int result = RHOST_LOGON_FAILED;
    if (!password) {
        const bool may_trust = options && (options[0] & 1) && *token != 0;
        result = may_trust && trusted(host, user) ? 0 : RHOST_NOT_TRUSTED;
    }
    if (result != 0 && *token != NT_UID_NOT_LOGGED_ON) {
        rhost.release(*token);
        *token = NT_UID_NOT_LOGGED_ON;
    }
    return result;
}

// The passwd-style lookups and password logons, over the UID map and the user cache.
#include "oslib/nt_users.h"

#include "oslib/nt_api.h"
#include "oslib/nt_security_state.h"
#include "oslib/nt_uidcache.h"
#include "oslib/nt_uidmap.h"

#include <cstring>

namespace
{

template <size_t Size> void copy_text(char (&buffer)[Size], const std::string &text)
{
    buffer[text.copy(buffer, Size - 1)] = '\0';
}

// A name without a backslash has an empty domain.
nt_account split_account(const std::string &qualified)
{
    const size_t separator = qualified.find('\\');
    if (separator == qualified.npos)
        return {"", qualified};
    return {qualified.substr(0, separator), qualified.substr(separator + 1)};
}

// Asks the authentication server. Returns 0 or a Win32 error.
int find_account_domain(const char *name, std::string &domain)
{
    const std::string &server = nt_security.auth_server;
    alignas(SID) BYTE sid[SECURITY_MAX_SID_SIZE];
    char found[NT_NAME_SIZE];
    DWORD sid_size = sizeof sid, found_size = sizeof found;
    SID_NAME_USE use;
    if (!nt_accounts.lookup_account_name(server.empty() ? nullptr : server.c_str(), name, sid,
                                         &sid_size, found, &found_size, &use))
        return GetLastError();
    domain = found;
    return 0;
}

nt_account resolve_account(const char *name, const char *domain)
{
    if (std::strchr(name, '\\'))
        return split_account(name);
    nt_account account = {domain ? domain : "", name};
    if (account.domain.empty() && find_account_domain(name, account.domain) != 0)
        account.domain = nt_security.process_user.domain;
    return account;
}

nt_passwd *passwd_record(const std::string &name, uint16_t uid)
{
    copy_text(tls_block.passwd.pw_name, name);
    tls_block.passwd.pw_uid = uid;
    return &tls_block.passwd;
}

nt_passwd *no_such_user()
{
    tls_block.nt_errno = NT_EINVAL;
    return nullptr;
}

} // namespace

const char *nt_getlogin()
{
    if (const nt_user *user = uidcache_process_user)
        copy_text(tls_block.login_name, user->account.qualified());
    return tls_block.login_name;
}

uint16_t nt_getuid()
{
    return uidcache_process_user ? uidcache_process_user->uid : 0;
}

uint16_t nt_getgid()
{
    return 0;
}

nt_passwd *nt_getpwuid(uint16_t uid)
{
    {
        const std::lock_guard guard(uidcache_mutex);
        nt_user *user;
        if (uidcache_find(uid, &user))
            return passwd_record(user->account.name, uid);
    }
    std::string qualified;
    if (!uidmap_name_of_uid(uid, qualified))
        return no_such_user();
    return passwd_record(split_account(qualified).name, uid);
}

nt_passwd *nt_getpwuid_fwd(uint16_t uid, uintptr_t, uintptr_t)
{
    return nt_getpwuid(uid);
}

nt_passwd *nt_getpwnam(const char *name)
{
    if (!name)
        return no_such_user();
    const nt_account account = resolve_account(name, nullptr);
    const std::string qualified = account.qualified();
    uint16_t uid;
    if (!uidmap_uid_of_name(qualified.c_str(), &uid))
        return no_such_user();

    std::string domain;
    const int error = find_account_domain(qualified.c_str(), domain);
    // Any other error, such as an unreachable server, must not cost a user their id.
    if (error == ERROR_NONE_MAPPED)
        uidmap_remove(qualified.c_str(), uid);
    return error ? no_such_user() : passwd_record(account.name, uid);
}

std::string nt_qualify_user(const char *name, const char *domain)
{
    return resolve_account(name, domain).qualified();
}

int nt_user_logon(char *user, const char *domain, const char *password, uint16_t *uid)
{
    const nt_account account = resolve_account(user, domain);
    std::strcpy(user, account.name.c_str());
    *uid = NT_UID_NOT_LOGGED_ON;

    kernel_handle token;
    if (const int error = nt_logon_user(user, account.domain.c_str(), password, token.put()))
        return error;
    nt_user *record;
    if (const int error =
            uidcache_get_user(user, account.domain.c_str(), &record, std::move(token)))
        return error;
    *uid = record->uid;
    return 0;
}

int nt_user_release(uint16_t uid)
{
    const std::lock_guard guard(uidcache_mutex);
    nt_user *user;
    if (!uidcache_find(uid, &user))
        return NT_USER_NOT_CACHED;
    if (user->references > 1)
        user->references--;
    else if (user != uidcache_process_user)
        uidcache_free_user(user);
    return 0;
}

int nt_logon_user(const char *user, const char *domain, const char *password, void **token)
{
    if (password && nt_accounts.logon_user(user, domain, password, LOGON32_LOGON_INTERACTIVE,
                                           LOGON32_PROVIDER_DEFAULT, token))
        return 0;
    *token = nullptr;
    return password ? GetLastError() : ERROR_INVALID_PASSWORD;
}

int nt_current_user()
{
    const nt_account &account = nt_security.process_user;
    return uidcache_get_user(account.name.c_str(), account.domain.c_str(), &uidcache_process_user);
}

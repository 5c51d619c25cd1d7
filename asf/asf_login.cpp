// The server's check of the user who connects: the authentication modes, the user check through
// the remote-user check of the client runtime, and the error a failed check leaves.
//
// The name an association is known by is the one the check accepted; a user id, group id or name
// that the peer wrote into its own identity record is never taken, not even from the local host.
#include "asf/asf.h"
#include "asf/asf_requests.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char local_system_user[] = "delvanta";
constexpr size_t user_size = 257; // the check may write the name back without its domain

// Account names compare without regard to case.
bool same_account(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

} // namespace

int asf_check_user(const asf_lookup_identity *user, const char *peer_host, uint8_t security_byte,
                   int password_mode, uint16_t *out_token, int *out_flag, char **out_name)
{
    if (out_name)
        *out_name = nullptr;
    char name[user_size] = {};
    const char *claimed = user && user->user ? user->user : "";
    const char *system = asf_login_os.system_account ? asf_login_os.system_account() : nullptr;
    if (system && *system && same_account(claimed, system))
        claimed = local_system_user;
    const char *password = password_mode == 1 && user ? user->password : nullptr;
    uint16_t token = 1;
    int flag = 0;
    int result;
    char text[user_size] = {};
    if (std::strlen(claimed) < sizeof name) {
        std::snprintf(name, sizeof name, "%s", claimed);
        uint8_t options[1] = {security_byte};
        result = asf_login_os.check_user(name, password, peer_host, options, &token, &flag, text);
    } else {
        // Cut short it would be another user's name: no account has one this long.
        flag = 1;
        result = password ? ASF_E_LOGON : ASF_E_UNTRUSTED;
    }
    if (out_name && result == 0) {
        *out_name = asf_strdup(0, *text ? text : name);
        if (!*out_name) {
            // The check failed after all: its logon is given back.
            if (token != ASF_NO_LOGON && asf_login_os.release_user)
                asf_login_os.release_user(token);
            token = ASF_NO_LOGON;
            result = ASF_E_MEMORY;
        }
    }
    if (out_token)
        *out_token = token;
    if (out_flag)
        *out_flag = flag;
    return result;
}

void asf_logon_keep(asf_assoc_control *control, uint16_t token)
{
    asf_logon_drop(control);
    control->logon_uid = token;
    control->logon_held = token != ASF_NO_LOGON;
}

void asf_logon_drop(asf_assoc_control *control)
{
    if (control && control->logon_held && asf_login_os.release_user)
        asf_login_os.release_user(control->logon_uid);
    if (control)
        control->logon_held = 0;
}

int asf_authenticate(asf_lookup_identity *user, const char *peer_host, uint32_t mode,
                     uint8_t security_byte, uint16_t *out_token, int *out_flag, char **out_name)
{
    switch (mode) {
    case ASF_AUTH_NONE:
        return 0;
    case ASF_AUTH_PASSWORD: {
        if (!user || user->type != ASF_ID_USER)
            return ASF_E_AUTH_MODE;
        int result =
            asf_check_user(user, peer_host, security_byte, 1, out_token, out_flag, out_name);
        if (result == 0)
            user->words[0] |= 1;
        return result;
    }
    case ASF_AUTH_MODULE:
        // The module stack has run (the login's part): only a user it marked checked goes on to
        // the user check, without a password.
        if (!user || !(user->words[0] & 1))
            return ASF_E_NOT_CHECKED;
        return asf_check_user(user, peer_host, security_byte, 0, out_token, out_flag, out_name);
    default:
        return ASF_E_AUTH_MODE;
    }
}

int asf_auth_failure(asf_call_context *context, int32_t code, const char *user,
                     const char *peer_host)
{
    context->code = ASF_CLASS_MODULE;
    context->second_code = code;
    context->text[0] = '\0';
    const char *name = user ? user : "";
    if (code == ASF_E_LOGON)
        std::snprintf(context->text, sizeof context->text, "%s", name);
    else if (code == ASF_E_UNTRUSTED)
        std::snprintf(context->text, sizeof context->text, "(%s@%s)", name,
                      peer_host ? peer_host : "");
    return -1;
}

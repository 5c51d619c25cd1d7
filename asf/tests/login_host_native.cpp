// Stands in for the Windows system in the native build: no system account, no trusted host, no
// process user and no transports. Tests replace what they need.
#include "asf/asf_requests.h"

namespace {

const char *no_system_account()
{
    return "";
}

int nothing_trusted(char *, const char *, const char *, const uint8_t *, uint16_t *token,
                    int *flag, char *text)
{
    *token = 1;
    *flag = 1;
    if (text)
        *text = '\0';
    return ASF_E_UNTRUSTED;
}

uint16_t no_user()
{
    return 0;
}

int no_transports(asf_call_context *, const asf_init_params *)
{
    return 0;
}

int no_control(asf_call_context *, void *)
{
    return 0;
}

int no_user_name(char *, size_t)
{
    return -1;
}

} // namespace

asf_login_hooks asf_login_os = {no_system_account, nothing_trusted, no_user,   no_user,
                                no_transports,     no_transports,   no_control, no_user_name,
                                nullptr};

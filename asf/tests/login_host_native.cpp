// Stands in for the Windows user check in the native build: no system account, and no host is
// trusted. Tests replace both.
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

} // namespace

asf_login_hooks asf_login_os = {no_system_account, nothing_trusted};

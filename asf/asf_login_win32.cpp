// The front bound to the system: the security layer's system account and process user, the
// client runtime's remote-user check, and the transports.
#include "asf/asf.h"
#include "asf/asf_requests.h"
#include "asf/srv_lookup.h"
#include "clientrt/trusted_hosts.h"
#include "oslib/nt_security.h"
#include "oslib/nt_users.h"

asf_login_hooks asf_login_os = {nt_system_account_name, rhost_check_user, nt_getuid,
                                nt_getgid,              asf_drv_init_all, asf_drv_term_all,
                                asf_drv_control,        asf_get_user_name,
                                nt_user_release};

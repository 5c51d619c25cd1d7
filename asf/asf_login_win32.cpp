// The server's user check bound to the system: the security layer's name of the local system
// account and the client runtime's remote-user check.
#include "asf/asf_requests.h"
#include "clientrt/trusted_hosts.h"
#include "oslib/nt_security.h"

asf_login_hooks asf_login_os = {nt_system_account_name, rhost_check_user};

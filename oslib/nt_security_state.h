// Private to the OS layer and its tests: what the security start-up has learnt, and the way to
// the platform's account services.
#pragma once

#include "common/win_handle.h"

#include <lm.h>

#include <string>
#include <vector>

struct nt_account {
    std::string domain;
    std::string name;

    std::string qualified() const { return domain + '\\' + name; }
};

// Written only by nt_security_init (the administrator answer on first use), so read unlocked.
struct nt_security_state {
    std::string server_key; // path of the server's registry key
    std::string computer_name;
    nt_account process_user;
    key_handle remote_registry; // the REGMACHINE machine's, when that is another machine
    nt_account admin_group;
    std::string security_officer_group;
    std::string audit_officer_group;
    std::string users_group;
    std::string auth_server; // empty when accounts are this machine's own
    bool admin_known = false;
    std::vector<BYTE> admin_sid; // of the token's matching group; empty for no administrator

    // Holds the groups and the UID map.
    HKEY registry_root() const
    {
        return remote_registry ? remote_registry.get() : HKEY_LOCAL_MACHINE;
    }
};
extern nt_security_state nt_security;

// The calls whose answers depend on the machine's accounts and its place in a domain. Tests
// replace entries to stand on a machine of another kind.
struct nt_account_calls {
    decltype(&OpenProcessToken) open_process_token = OpenProcessToken;
    decltype(&LookupAccountSidA) lookup_account_sid = LookupAccountSidA;
    decltype(&LookupAccountNameA) lookup_account_name = LookupAccountNameA;
    decltype(&LogonUserA) logon_user = LogonUserA;
    decltype(&RegConnectRegistryW) connect_registry = RegConnectRegistryW;
    decltype(&NetServerGetInfo) server_get_info = NetServerGetInfo;
    decltype(&NetGetDCName) get_dc_name = NetGetDCName;
};
extern nt_account_calls nt_accounts;

// The steps of nt_security_init, in their order. Each returns 0 or a Win32 error.
int nt_process_identity();
int nt_registry_machine();
int nt_load_groups();
int nt_auth_domain();

// Security start-up. A server's Environment key is always on this machine; its groups and its UID
// map may be kept on another one, so that several machines share them.
#include "oslib/nt_security.h"

#include "oslib/nt_security_state.h"
#include "oslib/nt_uidcache.h"
#include "oslib/nt_users.h"
#include "oslib/registry_value.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>

nt_security_state nt_security;
nt_account_calls nt_accounts;

namespace
{

constexpr int expected_users = 1000;
constexpr DWORD auth_server_size = 16;

using net_buffer = owned_handle<void *, NetApiBufferFree>;

std::wstring widen(const std::string &text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), text.size(), wide.data(), wide.size()));
    return wide;
}

std::string narrow(std::wstring_view wide)
{
    std::string text(wide.size() * MB_LEN_MAX, '\0');
    text.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), wide.size(), text.data(), text.size(),
                                    nullptr, nullptr));
    return text;
}

bool same_name(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

std::string environment_key()
{
    return nt_security.server_key + "\\Environment";
}

std::string unc_computer_name()
{
    return "\\\\" + nt_security.computer_name;
}

// Empty on failure, with the last error set.
std::vector<BYTE> process_token_information(TOKEN_INFORMATION_CLASS kind)
{
    kernel_handle token;
    if (!nt_accounts.open_process_token(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    if (!GetTokenInformation(token.get(), kind, information.data(), size, &size))
        return {};
    return information;
}

// Returns 0 or a Win32 error.
int account_of_sid(PSID sid, nt_account &account)
{
    char name[NT_NAME_SIZE], domain[NT_NAME_SIZE];
    DWORD name_size = sizeof name, domain_size = sizeof domain;
    SID_NAME_USE use;
    if (!nt_accounts.lookup_account_sid(nullptr, sid, name, &name_size, domain, &domain_size, &use))
        return GetLastError();
    account = {domain, name};
    return 0;
}

bool is_domain_controller()
{
    BYTE *info = nullptr;
    if (nt_accounts.server_get_info(nullptr, 101, &info) != NERR_Success)
        return false;
    const net_buffer owner(info);
    return reinterpret_cast<SERVER_INFO_101 *>(info)->sv101_type &
           (SV_TYPE_DOMAIN_CTRL | SV_TYPE_DOMAIN_BAKCTRL);
}

int find_domain_controller(const std::string &domain, std::string &controller)
{
    BYTE *name = nullptr;
    if (const int error = nt_accounts.get_dc_name(nullptr, widen(domain).c_str(), &name))
        return error;
    const net_buffer owner(name);
    controller = narrow(reinterpret_cast<wchar_t *>(name));
    return 0;
}

// A token names the machine's predefined groups with the domain BUILTIN, not the computer name.
bool is_admin_group(PSID sid)
{
    const nt_account &admin = nt_security.admin_group;
    nt_account group;
    return account_of_sid(sid, group) == 0 && same_name(group.name, admin.name) &&
           (same_name(group.domain, admin.domain) || same_name(group.domain, "BUILTIN"));
}

std::vector<BYTE> find_admin_sid()
{
    const std::vector<BYTE> information = process_token_information(TokenGroups);
    if (information.empty())
        return {};
    const auto *token = reinterpret_cast<const TOKEN_GROUPS *>(information.data());
    for (const SID_AND_ATTRIBUTES &group : std::span(token->Groups, token->GroupCount)) {
        if (is_admin_group(group.Sid)) {
            const auto *sid = static_cast<const BYTE *>(group.Sid);
            return {sid, sid + GetLengthSid(group.Sid)};
        }
    }
    return {};
}

void free_name_list(char **&list)
{
    for (char **name = list; name && *name; name++)
        std::free(*name);
    std::free(std::exchange(list, nullptr));
}

} // namespace

int nt_process_identity()
{
    char computer_name[NT_NAME_SIZE];
    DWORD size = sizeof computer_name;
    if (!GetComputerNameA(computer_name, &size))
        return GetLastError();
    nt_security.computer_name = computer_name;

    const std::vector<BYTE> information = process_token_information(TokenUser);
    if (information.empty())
        return GetLastError();
    return account_of_sid(reinterpret_cast<const TOKEN_USER *>(information.data())->User.Sid,
                          nt_security.process_user);
}

int nt_registry_machine()
{
    key_handle environment;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, environment_key().c_str(), 0,
                                         KEY_QUERY_VALUE, environment.put()))
        return error;

    wchar_t machine[NT_NAME_SIZE + 1] = {};
    DWORD size = NT_NAME_SIZE * sizeof(wchar_t);
    const bool named = RegQueryValueExW(environment.get(), L"REGMACHINE", nullptr, nullptr,
                                        reinterpret_cast<BYTE *>(machine), &size) == 0 &&
                       machine[0];
    if (!named || same_name(narrow(machine), unc_computer_name()))
        return 0;
    return nt_accounts.connect_registry(machine, HKEY_LOCAL_MACHINE,
                                        nt_security.remote_registry.put());
}

int nt_load_groups()
{
    const struct {
        const char *key;
        const char *value;
        std::string &setting;
    } settings[] = {
        {"DVDBSA Group", "Name", nt_security.admin_group.name},
        {"DVDBSA Group", "Domain", nt_security.admin_group.domain},
        {"DVDBSSO Group", "Name", nt_security.security_officer_group},
        {"DVAAO Group", "Name", nt_security.audit_officer_group},
        {"DVUSERS Group", "Name", nt_security.users_group},
    };
    for (const auto &[key, value, setting] : settings) {
        const std::string path = nt_security.server_key + "\\Security\\" + key;
        if (const LONG error =
                reg_read_text(nt_security.registry_root(), path, value, NT_NAME_SIZE, setting))
            return error;
    }
    return 0;
}

int nt_auth_domain()
{
    const std::string &domain = nt_security.admin_group.domain;
    std::string &server = nt_security.auth_server;
    if (same_name(nt_security.computer_name, domain))
        return 0;
    if (same_name(nt_security.process_user.domain, domain) && is_domain_controller()) {
        server = unc_computer_name();
        return 0;
    }
    reg_read_text(HKEY_LOCAL_MACHINE, environment_key(), "Domain Authentication Server",
                  auth_server_size, server);
    return server.empty() ? find_domain_controller(domain, server) : 0;
}

int nt_security_init(int)
{
    const char *server = std::getenv("DELVANTASERVER");
    if (!server)
        return 1;
    nt_security = {};
    nt_security.server_key = std::string("SOFTWARE\\Delvanta\\Morvel\\") + server;

    for (const auto step :
         {nt_process_identity, nt_registry_machine, nt_load_groups, nt_auth_domain})
        if (const int error = step())
            return error;
    if (!uidcache_init(expected_users))
        return NT_USER_NO_MEMORY;
    return nt_current_user();
}

int nt_security_cleanup()
{
    for (nt_group &group : std::span(tls_block.groups, tls_block.group_count))
        free_name_list(group.gr_mem);
    free_name_list(tls_block.group_names);
    return 0;
}

int nt_is_admin()
{
    if (!std::exchange(nt_security.admin_known, true))
        nt_security.admin_sid = find_admin_sid();
    return !nt_security.admin_sid.empty();
}

const char *nt_system_account_name()
{
    static char name[NT_NAME_SIZE];
    if (!name[0])
        nt_sid_account_name(SECURITY_LOCAL_SYSTEM_RID, name);
    return name;
}

int nt_sid_account_name(uint32_t relative_id, char *name)
{
    SID sid = {SID_REVISION, 1, {SECURITY_NT_AUTHORITY}, {relative_id}};
    nt_account account;
    if (account_of_sid(&sid, account) != 0)
        return 0;
    std::strcpy(name, account.name.c_str());
    return 1;
}

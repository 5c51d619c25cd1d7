#include "oslib/tests/security_fixture.h"

#include <cstring>

namespace
{

using SecurityInit = SecurityFixture;
using IsAdmin = SecurityFixture;

int calls;
std::wstring asked_for;

template <DWORD Type> NET_API_STATUS WINAPI server_of_type(LPWSTR, DWORD, BYTE **info)
{
    NetApiBufferAllocate(sizeof(SERVER_INFO_101), reinterpret_cast<void **>(info));
    reinterpret_cast<SERVER_INFO_101 *>(*info)->sv101_type = Type;
    return NERR_Success;
}

NET_API_STATUS WINAPI find_controller(LPCWSTR, LPCWSTR domain, BYTE **name)
{
    constexpr wchar_t controller[] = L"\\\\FIFTEEN-LETTERS";
    asked_for = domain;
    NetApiBufferAllocate(sizeof controller, reinterpret_cast<void **>(name));
    std::memcpy(*name, controller, sizeof controller);
    return NERR_Success;
}

// Every account and group appears to belong to the domain SALES.
BOOL WINAPI lookup_in_sales(LPCSTR system, PSID sid, LPSTR name, DWORD *name_size, LPSTR domain,
                            DWORD *domain_size, SID_NAME_USE *use)
{
    const BOOL found = LookupAccountSidA(system, sid, name, name_size, domain, domain_size, use);
    std::strcpy(domain, "SALES");
    return found;
}

LONG WINAPI refuse_connection(LPCWSTR, HKEY, HKEY *)
{
    return ERROR_BAD_NETPATH;
}

std::string lower_case(std::string text)
{
    CharLowerA(text.data());
    return text;
}

TEST_F(SecurityInit, NeedsTheServerVariable)
{
    const test::ScopedEnv unset("DELVANTASERVER", nullptr);
    EXPECT_EQ(nt_security_init(0), 1);
    EXPECT_EQ(registry.users().number("UIDSeed"), registry.uid_seed);
}

TEST_F(SecurityInit, LoadsTheGroups)
{
    ASSERT_EQ(nt_security_init(0), 0);
    EXPECT_EQ(nt_security.admin_group.qualified(), test::computer_name() + "\\Administrators");
    EXPECT_EQ(nt_security.security_officer_group, "Security Officers");
    EXPECT_EQ(nt_security.audit_officer_group, "Audit Officers");
    EXPECT_EQ(nt_security.users_group, "Users");
}

TEST_F(SecurityInit, ReturnsTheErrorOfTheFirstStepThatFails)
{
    // From the last step to the first, so that each fault hides the ones before it.
    registry.users().set("UIDSeed", 0xFFFF);
    EXPECT_EQ(nt_security_init(0), NT_USER_NO_NEW_ID);
    registry.group("DVDBSA").set("Domain", "SALES");
    nt_accounts.get_dc_name = [](LPCWSTR, LPCWSTR, BYTE **)
                                  WINAPI -> NET_API_STATUS { return NERR_DCNotFound; };
    EXPECT_EQ(nt_security_init(0), NERR_DCNotFound);
    EXPECT_EQ(nt_security.auth_server, "");
    registry.group("DVUSERS").set("Name", std::string(260, 'x'));
    EXPECT_EQ(nt_security_init(0), ERROR_MORE_DATA);
    registry.group("DVAAO").set("Name", 7);
    EXPECT_EQ(nt_security_init(0), ERROR_INVALID_DATA);
    registry.environment().set("REGMACHINE", "\\\\ELSEWHERE");
    nt_accounts.connect_registry = refuse_connection;
    EXPECT_EQ(nt_security_init(0), ERROR_BAD_NETPATH);
    registry.environment().remove();
    EXPECT_EQ(nt_security_init(0), ERROR_FILE_NOT_FOUND);
    nt_accounts.lookup_account_sid = fail_with<ERROR_NONE_MAPPED>;
    EXPECT_EQ(nt_security_init(0), ERROR_NONE_MAPPED);
    nt_accounts.open_process_token = fail_with<ERROR_ACCESS_DENIED>;
    EXPECT_EQ(nt_security_init(0), ERROR_ACCESS_DENIED);
}

TEST_F(SecurityInit, UsesTheLocalRegistryWhenNoOtherMachineIsNamed)
{
    nt_accounts.connect_registry = refuse_connection;
    for (const std::string &machine : {std::string(), "\\\\" + lower_case(test::computer_name())}) {
        registry.environment().set("REGMACHINE", machine);
        EXPECT_EQ(nt_security_init(0), 0) << machine;
    }
}

TEST_F(SecurityInit, TakesGroupsAndIdsButNotTheEnvironmentFromTheRegistryMachine)
{
    static constexpr char remote_root[] = "Software\\oslib_security_remote";
    const test::ScopedKey remote(HKEY_CURRENT_USER, remote_root);
    const test::RegistryKey security = remote / registry.server().path() / "Security";
    for (const char *group : {"DVDBSA Group", "DVDBSSO Group", "DVAAO Group", "DVUSERS Group"})
        (security / group).set("Name", "Remote");
    (security / "DVDBSA Group").set("Domain", "SALES");
    (security / "Users").set("UIDSeed", 70);
    registry.environment().set("REGMACHINE", "\\\\ELSEWHERE");
    registry.environment().set("Domain Authentication Server", "\\\\AUTH");
    nt_accounts.connect_registry = [](LPCWSTR machine, HKEY, HKEY *root) WINAPI {
        asked_for = machine;
        return RegOpenKeyA(HKEY_CURRENT_USER, remote_root, root);
    };

    ASSERT_EQ(nt_security_init(0), 0);
    EXPECT_EQ(asked_for, L"\\\\ELSEWHERE");
    EXPECT_EQ(nt_security.admin_group.qualified(), "SALES\\Remote");
    EXPECT_EQ(nt_security.auth_server, "\\\\AUTH");
    EXPECT_EQ(nt_getuid(), 71);
    EXPECT_EQ((security / "Users" / "Usernames").text("UID71"), nt_getlogin());
    EXPECT_EQ(registry.users().number("UIDSeed"), registry.uid_seed);
}

TEST_F(SecurityInit, ChoosesWhereAccountsAreAuthenticated)
{
    const std::string computer = test::computer_name();
    const auto primary = server_of_type<SV_TYPE_NT | SV_TYPE_DOMAIN_CTRL>;
    const auto backup = server_of_type<SV_TYPE_NT | SV_TYPE_DOMAIN_BAKCTRL>;
    const auto member = server_of_type<SV_TYPE_NT>;
    const struct {
        std::string admin_domain;
        decltype(primary) machine;
        const char *configured;
        std::string expected;
    } cases[] = {
        {lower_case(computer), primary, "\\\\AUTH", ""},
        {"sales", primary, "\\\\AUTH", "\\\\" + computer},
        {"SALES", backup, "\\\\AUTH", "\\\\" + computer},
        {"SALES", member, "\\\\AUTH", "\\\\AUTH"},
        {"PLANT", primary, "\\\\AUTH", "\\\\AUTH"},
        {"SALES", member, "", "\\\\FIFTEEN-LETTERS"},
        {"PLANT", member, nullptr, "\\\\FIFTEEN-LETTERS"},
    };
    nt_accounts.lookup_account_sid = lookup_in_sales;
    nt_accounts.get_dc_name = find_controller;
    for (const auto &[admin_domain, machine, configured, expected] : cases) {
        registry.group("DVDBSA").set("Domain", admin_domain);
        nt_accounts.server_get_info = machine;
        if (configured)
            registry.environment().set("Domain Authentication Server", configured);
        else
            registry.environment().remove_value("Domain Authentication Server");
        ASSERT_EQ(nt_security_init(0), 0) << admin_domain;
        EXPECT_EQ(nt_security.auth_server, expected) << admin_domain;
    }
    EXPECT_EQ(asked_for, L"PLANT");
}

TEST_F(IsAdmin, MatchesTheGroupsNameAndDomain)
{
    const struct {
        std::string name, domain;
        bool token_in_sales;
        int expected;
    } cases[] = {
        {"Administrators", test::computer_name(), false, 1},
        {"aDMINISTRATORS", "BUILTIN", false, 1},
        {"Somebody Else's Group", "BUILTIN", false, 0},
        {"Administrators", "sales", true, 1},
        {"Administrators", "PLANT", true, 0},
    };
    registry.environment().set("Domain Authentication Server", "\\\\AUTH");
    for (const auto &[name, domain, token_in_sales, expected] : cases) {
        registry.group("DVDBSA").set("Name", name);
        registry.group("DVDBSA").set("Domain", domain);
        nt_accounts.lookup_account_sid = token_in_sales ? lookup_in_sales : LookupAccountSidA;
        ASSERT_EQ(nt_security_init(0), 0);
        EXPECT_EQ(nt_is_admin(), expected) << domain << '\\' << name;
    }
}

TEST_F(IsAdmin, OpensTheTokenOnce)
{
    for (const bool administrator : {true, false}) {
        registry.set_administrator(administrator);
        nt_accounts.open_process_token = [](HANDLE process, DWORD access, HANDLE *token) WINAPI {
            calls++;
            return OpenProcessToken(process, access, token);
        };
        ASSERT_EQ(nt_security_init(0), 0);
        calls = 0;
        EXPECT_EQ(nt_is_admin(), administrator);
        EXPECT_EQ(nt_is_admin(), administrator);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(IsAdmin, AnUnreadableTokenIsNoAdministratorForGood)
{
    ASSERT_EQ(nt_security_init(0), 0);
    nt_accounts.open_process_token = fail_with<ERROR_ACCESS_DENIED>;
    EXPECT_EQ(nt_is_admin(), 0);
    nt_accounts = {};
    EXPECT_EQ(nt_is_admin(), 0);
}

TEST_F(SecurityFixture, SystemAccountNameIsRetriedUntilFoundAndThenKept)
{
    nt_accounts.lookup_account_sid = fail_with<ERROR_NONE_MAPPED>;
    EXPECT_STREQ(nt_system_account_name(), "");
    nt_accounts = {};
    EXPECT_STREQ(nt_system_account_name(), "SYSTEM");
    nt_accounts.lookup_account_sid = fail_with<ERROR_NONE_MAPPED>;
    EXPECT_STREQ(nt_system_account_name(), "SYSTEM");
}

TEST(SecurityCleanup, ClearsTheThreadsNameLists)
{
    for (char ***list : {&tls_block.groups[1].gr_mem, &tls_block.group_names}) {
        *list = static_cast<char **>(std::calloc(2, sizeof(char *)));
        (*list)[0] = _strdup("ann");
    }
    tls_block.group_count = 2;
    EXPECT_EQ(nt_security_cleanup(), 0);
    EXPECT_EQ(tls_block.groups[1].gr_mem, nullptr);
    EXPECT_EQ(tls_block.group_names, nullptr);
}

} // namespace

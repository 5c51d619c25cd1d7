#include "oslib/nt_uidmap.h"
#include "oslib/tests/security_fixture.h"

#include <cstring>
#include <thread>

namespace
{

std::string asked_server, logged_on_as;
HANDLE last_token;

BOOL WINAPI find_in_sales(LPCSTR server, LPCSTR, PSID, DWORD *, LPSTR domain, DWORD *,
                          SID_NAME_USE *)
{
    asked_server = server ? server : "(local)";
    std::strcpy(domain, "SALES");
    return TRUE;
}

// Accepts one password. An event stands in for the token.
BOOL WINAPI check_password(LPCSTR user, LPCSTR domain, LPCSTR password, DWORD, DWORD, HANDLE *token)
{
    logged_on_as = nt_account{domain, user}.qualified();
    // A refused password returns before last_token changes, so that always names the latest token
    // handed out. The code that logged on closes it; the tests keep only the value, to ask is_open
    // about.
    if (std::strcmp(password, "right") != 0)
        return fail_with<ERROR_LOGON_FAILURE>();
    *token = last_token = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return TRUE;
}

bool is_open(HANDLE token)
{
    // SetEvent fails on a handle that has been closed.
    return SetEvent(token);
}

class Users : public StartedSecurityFixture
{
protected:
    // Set before SetUp runs, so nt_security_init already finds the replacement.
    Users() { nt_accounts.logon_user = check_password; }

    // Takes a copy because nt_user_logon writes the bare name back into its argument.
    static uint16_t log_on(std::string user)
    {
        uint16_t uid = 0;
        EXPECT_EQ(nt_user_logon(user.data(), nullptr, "right", &uid), 0) << user;
        return uid;
    }

    // "name:id", or the error number.
    static std::string describe(const nt_passwd *record)
    {
        // Reading the error also clears it, so a stale number cannot turn up in a later
        // description.
        if (!record)
            return "errno " + std::to_string(std::exchange(tls_block.nt_errno, 0));
        return record->pw_name + (':' + std::to_string(record->pw_uid));
    }
};

TEST_F(Users, TheProcessUserIsTheLoginUser)
{
    char name[NT_NAME_SIZE];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &size));
    const std::string record = name + std::string(":1001");

    EXPECT_EQ(nt_getlogin(), test::computer_name() + '\\' + name);
    EXPECT_EQ(nt_getuid(), 1001);
    EXPECT_EQ(nt_getgid(), 0);
    EXPECT_EQ(describe(nt_getpwuid_fwd(nt_getuid(), 0, 0)), record);
    EXPECT_EQ(describe(nt_getpwnam(nt_getlogin())), record);
    EXPECT_EQ(describe(nt_getpwnam(name)), record);
}

TEST_F(Users, GetpwuidAsksTheCacheAndThenTheMap)
{
    const uint16_t cached = log_on("SALES\\ann");
    // With the map entry gone, only the cache can still answer for this id.
    ASSERT_EQ(uidmap_remove("SALES\\ann", cached), 0);
    EXPECT_EQ(describe(nt_getpwuid(cached)), "ann:1002");

    registry.usernames().set("UID5", "SALES\\bob");
    registry.usernames().set_raw("UID6", REG_SZ, "no domain, no terminator");
    registry.usernames().set("UID7", 7);
    registry.usernames().set("UID8", std::string(300, 'x'));
    EXPECT_EQ(describe(nt_getpwuid(5)), "bob:5");
    EXPECT_EQ(describe(nt_getpwuid(6)), "no domain, no terminator:6");
    // A number in place of text, an overlong name and a missing entry all end in the same error.
    for (const uint16_t uid : {7, 8, 9})
        EXPECT_EQ(describe(nt_getpwuid(uid)), "errno 22") << uid;
}

TEST_F(Users, EachThreadHasItsOwnRecord)
{
    registry.usernames().set("UID5", "SALES\\bob");
    const nt_passwd *mine = nt_getpwuid(5);
    // This lookup would overwrite mine if the threads shared one record.
    std::thread([] { EXPECT_NE(nt_getpwuid(nt_getuid()), nullptr); }).join();
    EXPECT_EQ(describe(mine), "bob:5");
}

TEST_F(Users, GetpwnamFindsOnlyMappedAccounts)
{
    nt_accounts.lookup_account_name = find_in_sales;
    ASSERT_EQ(uidmap_add("SALES\\bob", 5), 0);
    EXPECT_EQ(describe(nt_getpwnam("bob")), "bob:5");
    EXPECT_EQ(describe(nt_getpwnam("ann")), "errno 22");
    EXPECT_EQ(describe(nt_getpwnam(nullptr)), "errno 22");
}

TEST_F(Users, GetpwnamDropsAMappingOnlyWhenTheAccountIsGone)
{
    const std::string gone = test::computer_name() + "\\gone";
    ASSERT_EQ(uidmap_add(gone.c_str(), 5), 0);

    // An unreachable server says nothing about the account, so the mapping stays. The real lookup,
    // put back below, finds no such account, and the entries in both directions go.
    nt_accounts.lookup_account_name = fail_with<RPC_S_SERVER_UNAVAILABLE>;
    EXPECT_EQ(describe(nt_getpwnam("gone")), "errno 22");
    EXPECT_EQ(registry.usernames().number(gone), 5u);

    nt_accounts = {};
    EXPECT_EQ(describe(nt_getpwnam("gone")), "errno 22");
    EXPECT_EQ(registry.usernames().number(gone), std::nullopt);
    EXPECT_EQ(registry.usernames().text("UID5"), std::nullopt);
}

TEST_F(Users, QualifiesNames)
{
    EXPECT_EQ(nt_qualify_user("nobody", nullptr), test::computer_name() + "\\nobody");

    nt_accounts.lookup_account_name = find_in_sales;
    // A domain inside the name wins over the argument. An empty argument counts as none, which
    // sends the name to the account lookup.
    EXPECT_EQ(nt_qualify_user("PLANT\\ann", "OFFICE"), "PLANT\\ann");
    EXPECT_EQ(nt_qualify_user("ann", "OFFICE"), "OFFICE\\ann");
    EXPECT_EQ(nt_qualify_user("ann", ""), "SALES\\ann");
    EXPECT_EQ(asked_server, "(local)");

    registry.group("DVDBSA").set("Domain", "SALES");
    registry.environment().set("Domain Authentication Server", "\\\\AUTH");
    ASSERT_EQ(nt_security_init(0), 0);
    EXPECT_EQ(nt_qualify_user("ann", nullptr), "SALES\\ann");
    EXPECT_EQ(asked_server, "\\\\AUTH");
}

TEST_F(Users, TheFirstLogonsTokenLivesUntilTheLastRelease)
{
    char user[] = "SALES\\ann";
    uint16_t uid;
    ASSERT_EQ(nt_user_logon(user, nullptr, "right", &uid), 0);
    EXPECT_STREQ(user, "ann");
    EXPECT_EQ(logged_on_as, "SALES\\ann");
    EXPECT_EQ(registry.usernames().number("SALES\\ann"), uid);
    const HANDLE first_token = last_token;

    // The second logon brings its own token, which is closed at once while the cached one stays.
    // Two logons need two releases, and a third finds nothing.
    EXPECT_EQ(log_on("SALES\\ann"), uid);
    EXPECT_FALSE(is_open(last_token));
    EXPECT_EQ(nt_user_release(uid), 0);
    EXPECT_TRUE(is_open(first_token));
    EXPECT_EQ(nt_user_release(uid), 0);
    EXPECT_FALSE(is_open(first_token));
    EXPECT_EQ(nt_user_release(uid), NT_USER_NOT_CACHED);
}

TEST_F(Users, AFailedLogonGivesIdOneAndLeavesNothingBehind)
{
    // No id is left, so even the right password fails, but only after a token was made. That token
    // must be closed again.
    registry.users().set("UIDSeed", 0xFFFF);
    const std::pair<const char *, int> cases[] = {
        {nullptr, 86}, {"wrong", ERROR_LOGON_FAILURE}, {"right", NT_USER_NO_NEW_ID}};
    for (const auto &[password, error] : cases) {
        char user[] = "ann";
        uint16_t uid = 0;
        EXPECT_EQ(nt_user_logon(user, "SALES", password, &uid), error);
        EXPECT_EQ(uid, 1);
    }
    EXPECT_FALSE(is_open(last_token));
}

TEST_F(Users, ABackslashInTheDomainDoesNotLengthenTheCallersName)
{
    char user[32] = "ann";
    uint16_t uid;
    // Cut at its first backslash, the joined name would give "much longer\ann", which is longer
    // than the name passed in. The 32 bytes leave room for that to show.
    nt_user_logon(user, "SALES\\much longer", "wrong", &uid);
    EXPECT_STREQ(user, "ann");
}

TEST_F(Users, TheProcessUserIsNeverFreed)
{
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(nt_user_release(nt_getuid()), 0);
    EXPECT_EQ(nt_getuid(), 1001);
}

TEST_F(Users, UsersThatShareAChainAreReleasedInAnyOrder)
{
    // Has to equal the number of chains in the user table. The ids 9, 1762, 3515 and 5268 all
    // leave 9 when divided by 1753, so they share a chain, and the release order takes them from
    // different places in it.
    constexpr uint16_t chains = 1753;
    const auto id = [](int i) { return static_cast<uint16_t>(9 + i * chains); };
    for (int i = 0; i < 4; i++) {
        const std::string name = "SALES\\user" + std::to_string(i);
        ASSERT_EQ(uidmap_add(name.c_str(), id(i)), 0);
        ASSERT_EQ(log_on(name), id(i));
    }
    for (const int i : {1, 0, 3, 2}) {
        EXPECT_EQ(nt_user_release(id(i)), 0) << i;
        EXPECT_EQ(nt_user_release(id(i)), NT_USER_NOT_CACHED) << i;
    }
}

// A death test, for a process in which no other test has run the start-up.
TEST(UsersDeathTest, LookupsFailCleanlyBeforeTheStartUp)
{
    // Exit code 0 needs every operand to be false: an empty login name, id 0, null records and a
    // refused release.
    EXPECT_EXIT(nt_exit(*nt_getlogin() || nt_getuid() || nt_getpwuid(0) || nt_getpwnam("") ||
                        nt_user_release(0) != NT_USER_NOT_CACHED),
                testing::ExitedWithCode(0), "");
}

} // namespace

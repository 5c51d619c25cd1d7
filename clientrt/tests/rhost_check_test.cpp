// The remote-user check through the logon seam, with hosts.equiv in a Windows directory of the
// test's own, and .netrc in a scratch home directory.
#include "clientrt/net_lookup.h"
#include "clientrt/rhost_check_seam.h"
#include "clientrt/trusted_hosts.h"
#include "oslib/nt_host_seam.h"
#include "oslib/tests/security_fixture.h"
#include "testsupport/files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{

// Accepts one password. An event stands in for the token.
BOOL WINAPI check_password(LPCSTR, LPCSTR, LPCSTR password, DWORD, DWORD, HANDLE *token)
{
    if (std::strcmp(password, "right") != 0)
        return fail_with<ERROR_LOGON_FAILURE>();
    *token = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return TRUE;
}

std::string windows_directory;
int windows_dir_calls;

unsigned test_windows_dir(char *buffer, unsigned size)
{
    windows_dir_calls++;
    return std::snprintf(buffer, size, "%s", windows_directory.c_str());
}

class RemoteUser : public StartedSecurityFixture
{
protected:
    RemoteUser()
    {
        nt_accounts.logon_user = check_password;
        rhost.windows_dir = test_windows_dir;
        windows_directory = windows.path();
        windows_dir_calls = 0;
    }
    ~RemoteUser() override { rhost = saved_; }

    void trust(const std::string &lines)
    {
        test::write_file(windows / "system32/drivers/etc/hosts.equiv", lines);
    }

    // The result, and what the out fields hold as "token flag text".
    int check(const char *user, const char *password, const char *host, uint8_t options = 3)
    {
        char name[NT_NAME_SIZE];
        std::strcpy(name, user);
        token = 0, flag = 0;
        std::strcpy(text, "stale");
        return rhost_check_user(name, password, host, &options, &token, &flag, text);
    }

    test::TempDir windows;
    uint16_t token;
    int flag;
    char text[16];

private:
    rhost_calls saved_ = rhost;
};

TEST_F(RemoteUser, ACorrectPasswordIsAcceptedWithoutTheFile)
{
    trust("-localhost\n");
    EXPECT_EQ(check("ann", "right", "localhost"), 0);
    EXPECT_GT(token, 1000);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(windows_dir_calls, 0);
    EXPECT_EQ(nt_user_release(token), 0);

    EXPECT_EQ(check("ann", "wrong", "alpha"), RHOST_LOGON_FAILED);
    EXPECT_EQ(token, 1);
    EXPECT_EQ(check("ann", "right", nullptr), RHOST_NO_HOST);
    EXPECT_EQ(check("ann", "right", ""), RHOST_NO_HOST);
}

TEST_F(RemoteUser, WithoutAPasswordTheHostMustBeTrusted)
{
    trust("alpha\n");
    EXPECT_EQ(check("ann", nullptr, "localhost"), RHOST_NOT_TRUSTED);
    EXPECT_EQ(check("ann", nullptr, "alpha"), 0);
    EXPECT_EQ(token, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(check("ann", nullptr, "alpha", 2), RHOST_NOT_TRUSTED); // the options allow no file

    trust("localhost\n+ fred\n-beta\n+\n");
    EXPECT_EQ(check("ann", nullptr, "localhost"), 0);
    EXPECT_EQ(check("fred", nullptr, "gamma"), 0);
    EXPECT_EQ(check("fred", nullptr, "beta"), 0);
    EXPECT_EQ(check("ann", nullptr, "beta"), RHOST_NOT_TRUSTED);
    EXPECT_EQ(check("ann", nullptr, "gamma"), 0);

    trust("alpha" + std::string(125, ' ') + "fred\nalpha\n");
    EXPECT_EQ(check("ann", nullptr, "alpha"), RHOST_NOT_TRUSTED);
    std::filesystem::remove(windows / "system32/drivers/etc/hosts.equiv");
    EXPECT_EQ(check("ann", nullptr, "alpha"), RHOST_NOT_TRUSTED);
}

uint16_t released;

int logon_with_token(char *, const char *, const char *, uint16_t *uid)
{
    *uid = 77;
    return ERROR_LOGON_FAILURE;
}

int record_release(uint16_t uid)
{
    released = uid;
    return 0;
}

TEST_F(RemoteUser, AFailedCheckReleasesItsToken)
{
    rhost.logon = logon_with_token;
    rhost.release = record_release;
    for (const char *password : {"wrong", static_cast<const char *>(nullptr)}) {
        released = 0;
        EXPECT_LT(check("ann", password, "alpha"), 0);
        EXPECT_EQ(released, 77);
        EXPECT_EQ(token, 1);
    }
}

char peer[4] = {10, 0, 0, 7}, elsewhere[4] = {10, 9, 9, 9};
char *peer_list[] = {peer, nullptr}, *elsewhere_list[] = {elsewhere, nullptr};
char *no_aliases[] = {nullptr};

hostent *WINAPI claims_trusted_name(const char *, int, int)
{
    static hostent entry{const_cast<char *>("trusted.corp"), no_aliases, AF_INET, 4, peer_list};
    return &entry;
}

hostent *WINAPI trusted_name_is_elsewhere(const char *name)
{
    static hostent entry;
    entry = {const_cast<char *>(name), no_aliases, AF_INET, 4, elsewhere_list};
    return &entry;
}

TEST_F(RemoteUser, APeerCannotBorrowATrustedNameThroughItsReverseEntry)
{
    nt_host.get_host_by_addr = claims_trusted_name;
    nt_host.get_host_by_name = trusted_name_is_elsewhere;
    trust("trusted.corp\n");
    net_host_record record;
    EXPECT_EQ(net_host_by_addr(peer, 4, AF_INET, &record), -1);
    nt_host = {};
    // The transport names such a peer by its address.
    EXPECT_EQ(check("ann", nullptr, "a000007"), RHOST_NOT_TRUSTED);
    EXPECT_EQ(check("ann", nullptr, "trusted.corp"), 0);
}

class HomeNetrc : public StartedSecurityFixture
{
protected:
    test::TempDir home, current;
    test::ScopedEnv drive{"HOMEDRIVE", home.path().substr(0, 2)};
    test::ScopedEnv path{"HOMEPATH", home.path().substr(2)};
    char login[NETRC_WORD_SIZE], password[NETRC_WORD_SIZE];
};

TEST_F(HomeNetrc, IsReadFromTheHomeDirectoryOnly)
{
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(current.path().c_str());
    test::write_file(current / ".netrc", "machine h login planted password stolen\n");
    EXPECT_EQ(netrc_lookup("h", "me", login, password), -1);
    EXPECT_STREQ(login, "me");
    EXPECT_STREQ(password, "");

    test::write_file(home / ".netrc", "machine h login mine password secret\n");
    EXPECT_EQ(netrc_lookup("h", "me", login, password), 0);
    EXPECT_STREQ(login, "mine");
    EXPECT_STREQ(password, "secret");

    const test::ScopedEnv no_home{"HOMEPATH", nullptr};
    EXPECT_EQ(netrc_lookup("h", "me", login, password), -1);
    SetCurrentDirectoryA(previous);
}

} // namespace

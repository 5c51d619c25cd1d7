// The server's user check and authentication modes over a stand-in remote-user check that accepts
// one user and password, and the error texts of a failed check.
#include "asf/asf.h"
#include "asf/asf_requests.h"
#include "asf/tests/inherit_fixture.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Seen {
    std::string user;
    bool had_password = false;
    std::string host;
    uint8_t options = 0;
    int calls = 0;
} seen;

const char *system_account() { return "SYSTEM"; }

// Accepts "ann" with password "pw" from anywhere, and "delvanta" without a password.
int check(char *user, const char *password, const char *host, const uint8_t *options,
          uint16_t *token, int *flag, char *text)
{
    seen.user = user;
    seen.had_password = password != nullptr;
    seen.host = host ? host : "";
    seen.options = options[0];
    ++seen.calls;
    *token = 1;
    *flag = 1;
    *text = '\0';
    if (password)
        return std::strcmp(user, "ann") == 0 && std::strcmp(password, "pw") == 0 ? 0 : ASF_E_LOGON;
    if (std::strcmp(user, "delvanta") == 0) {
        *token = 7;
        return 0;
    }
    return ASF_E_UNTRUSTED;
}

struct Login : testing::Test {
    asf_login_hooks saved = asf_login_os;
    Login()
    {
        asf_login_os.system_account = system_account;
        asf_login_os.check_user = check;
        seen = Seen{};
    }
    ~Login() override { asf_login_os = saved; }
};

asf_lookup_identity identity(int32_t type, const char *user, const char *password)
{
    return {type, const_cast<char *>(user), const_cast<char *>(password), {0, 0}};
}

TEST_F(Login, AuthenticationModes)
{
    const struct { uint32_t mode; int32_t type; const char *user, *password; int result;
                   int calls; int32_t marked; } cases[] = {
        {ASF_AUTH_NONE, ASF_ID_NONE, nullptr, nullptr, 0, 0, 0}, // configured by the server
        {ASF_AUTH_PASSWORD, ASF_ID_USER, "ann", "pw", 0, 1, 0},
        {ASF_AUTH_PASSWORD, ASF_ID_USER, "ann", "wrong", ASF_E_LOGON, 1, 0},
        {ASF_AUTH_PASSWORD, ASF_ID_USER, "bob", nullptr, ASF_E_UNTRUSTED, 1, 0},
        {ASF_AUTH_PASSWORD, ASF_ID_CURRENT, "ann", "pw", ASF_E_AUTH_MODE, 0, 0},
        // The module layer's mark decides, and the check then goes without the password.
        {ASF_AUTH_MODULE, ASF_ID_USER, "ann", "pw", ASF_E_NOT_CHECKED, 0, 0},
        {ASF_AUTH_MODULE, ASF_ID_USER, "SYSTEM", "pw", 0, 1, 1},
        {ASF_AUTH_MODULE, ASF_ID_USER, "ann", "pw", ASF_E_UNTRUSTED, 1, 1},
        {ASF_AUTH_AT_LOGIN, ASF_ID_USER, "ann", "pw", ASF_E_AUTH_MODE, 0, 0},
    };
    for (auto c : cases) {
        seen = Seen{};
        asf_lookup_identity user = identity(c.type, c.user, c.password);
        user.words[0] = c.marked;
        char *name = nullptr;
        uint16_t token = 0;
        int flag = 0;
        EXPECT_EQ(asf_authenticate(&user, "peerhost", c.mode, 1, &token, &flag, &name), c.result)
            << c.mode << ' ' << (c.user ? c.user : "");
        EXPECT_EQ(seen.calls, c.calls);
        if (c.mode == ASF_AUTH_MODULE && c.calls) {
            EXPECT_FALSE(seen.had_password);
        }
        // Only a passed check marks the record checked and names the user.
        EXPECT_EQ(user.words[0] & 1, (c.result == 0 && c.calls) || c.marked ? 1 : 0);
        if (c.result == 0 && c.calls) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.mode == ASF_AUTH_MODULE ? "delvanta" : c.user);
            EXPECT_EQ(seen.host, "peerhost");
            EXPECT_EQ(seen.options, 1);
        } else {
            EXPECT_EQ(name, nullptr);
        }
        asf_free(0, name);
    }
}

TEST_F(Login, SystemAccountIsCheckedAsDelvanta)
{
    for (const char *claimed : {"SYSTEM", "system"}) {
        asf_lookup_identity user = identity(ASF_ID_USER, claimed, nullptr);
        char *name = nullptr;
        uint16_t token = 0;
        int flag = 0;
        ASSERT_EQ(asf_check_user(&user, "h", 0, 0, &token, &flag, &name), 0) << claimed;
        EXPECT_EQ(seen.user, "delvanta");
        EXPECT_FALSE(seen.had_password);
        EXPECT_STREQ(name, "delvanta");
        EXPECT_EQ(token, 7);
        EXPECT_EQ(flag, 1);
        EXPECT_STREQ(user.user, claimed); // the peer's record is left as it came
        asf_free(0, name);
    }
}

TEST_F(Login, PasswordModeZeroWithholdsThePassword)
{
    asf_lookup_identity user = identity(ASF_ID_USER, "ann", "pw");
    char *name = nullptr;
    EXPECT_EQ(asf_check_user(&user, "h", 0, 0, nullptr, nullptr, &name), ASF_E_UNTRUSTED);
    EXPECT_FALSE(seen.had_password);
    EXPECT_EQ(name, nullptr);
}

TEST_F(Login, NameTooLongToCheckIsRefusedUnchecked)
{
    // Cut to fit, the check would see another name than the one the peer claimed.
    const std::string long_name = "ann" + std::string(297, 'x');
    for (const char *password : {"pw", static_cast<const char *>(nullptr)}) {
        seen = Seen{};
        asf_lookup_identity user = identity(ASF_ID_USER, long_name.c_str(), password);
        char *name = nullptr;
        uint16_t token = 0;
        int flag = 0;
        EXPECT_EQ(asf_check_user(&user, "h", 1, 1, &token, &flag, &name),
                  password ? ASF_E_LOGON : ASF_E_UNTRUSTED);
        EXPECT_EQ(seen.calls, 0);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(token, 1);
    }
    const std::string longest(256, 'a');
    asf_lookup_identity user = identity(ASF_ID_USER, longest.c_str(), "pw");
    asf_check_user(&user, "h", 1, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen.user, longest);
}

TEST_F(Login, NothingIsLeftAllocated)
{
    test::AsfMemoryCount count;
    for (const char *password : {"pw", "wrong"}) {
        asf_lookup_identity user = identity(ASF_ID_USER, "ann", password);
        char *name = nullptr;
        asf_authenticate(&user, "h", ASF_AUTH_PASSWORD, 0, nullptr, nullptr, &name);
        asf_free(0, name);
    }
    EXPECT_EQ(count.outstanding(), 0u);
}

const char *process_user = nullptr; // what the system tells of the process user; null: nothing

int user_name(char *buffer, size_t size)
{
    if (!process_user)
        return -1;
    std::snprintf(buffer, size, "%s", process_user);
    return 0;
}

// A login whose service record names nobody stands for the process user: without that user's name
// it fails with -25590 before any check. The caller's record comes back as it was.
TEST_F(Login, ALoginRecordThatNamesNobodyNeedsTheProcessUser)
{
    asf_login_os.user_name = user_name;
    const struct { int32_t type; const char *user; const char *process; bool given; int32_t code; } cases[] = {
        {ASF_ID_NONE, nullptr, nullptr, true, ASF_E_NOT_CHECKED},
        {ASF_ID_USER, nullptr, nullptr, true, ASF_E_NOT_CHECKED},
        {ASF_ID_NONE, nullptr, nullptr, false, ASF_E_NOT_CHECKED}, // the login's own record
        {ASF_ID_NONE, nullptr, "svc", true, 0},
        {ASF_ID_USER, nullptr, "svc", false, 0},
        {ASF_ID_USER, "named", nullptr, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.user ? c.user : "") + (c.process ? c.process : ""));
        seen = Seen{};
        process_user = c.process;
        inherit_test::Global global;
        asf_association *server = inherit_test::make_association(ASF_KIND_SERVER);
        asf_assoc_control &control = *server->control;
        control.auth_mode = ASF_AUTH_AT_LOGIN;
        asf_lookup_identity &peer = control.conninfo->identity;
        asf_free(1, peer.user);
        peer.user = asf_strdup(1, "ann");
        peer.password = asf_strdup(1, "pw");
        asf_request_area *area = asf_request_area_of(server);
        area->state = ASF_RQ_LOGIN_EXPECTED;
        area->protocol_level = -1; // a direct association: no login packet

        asf_conninfo service{};
        std::strcpy(service.service_name, "brontak");
        service.identity = identity(c.type, c.user, nullptr);
        asf_request login{};
        ASSERT_EQ(asf_request_block_init(ASF_REQ_LOGIN, &login), 0);
        login.login.protocol_level = -1;
        login.login.exchanged = -1;
        login.login.service = c.given ? &service : nullptr;
        asf_call_context context{};
        context.mode = 1;
        context.timeout_ms = -1;
        EXPECT_EQ(asf_request_dispatch(&context, server, &login), c.code ? -1 : 0);
        EXPECT_EQ(context.code, c.code);
        EXPECT_EQ(seen.calls, c.code ? 0 : 1); // ann's check
        EXPECT_EQ(service.identity.type, c.type);
        EXPECT_EQ(service.identity.user, c.user);
    }
    process_user = nullptr;
}

std::vector<uint16_t> released;

int release(uint16_t uid)
{
    released.push_back(uid);
    return 0;
}

// A passed logon's user-cache reference is given back once, when the association drops it; a
// check that logged nobody on and a token the peer sent hold nothing.
TEST_F(Login, ALogonIsGivenBackWhenItsAssociationDropsIt)
{
    asf_login_os.release_user = release;
    released.clear();
    test::AsfMemoryCount memory;
    asf_call_context context{};
    asf_association *association = asf_assoc_create(&context, ASF_KIND_SERVER, nullptr);
    context.current = association;
    asf_assoc_control *control = association->control;
    control->peer_identity.words[0] = 42;
    EXPECT_EQ(asf_close_assoc(&context, ASF_REQ_ABORT, nullptr), 0);
    EXPECT_TRUE(released.empty());
    asf_logon_keep(control, 7);
    asf_logon_keep(control, 9); // a second login gives the first back
    EXPECT_EQ(released, std::vector<uint16_t>{7});
    EXPECT_EQ(asf_close_assoc(&context, ASF_REQ_ABORT, nullptr), 0);
    EXPECT_EQ(asf_close_assoc(&context, ASF_REQ_ABORT, nullptr), 0);
    EXPECT_EQ(released, (std::vector<uint16_t>{7, 9}));
    asf_logon_keep(control, ASF_NO_LOGON);
    EXPECT_EQ(asf_close_assoc(&context, ASF_REQ_ABORT, nullptr), 0);
    EXPECT_EQ(released.size(), 2u);
    // Handed over: the child holds no reference in this process, so the parent gives it back.
    asf_logon_keep(control, 11);
    asf_inherit_release(association);
    EXPECT_EQ(released, (std::vector<uint16_t>{7, 9, 11}));
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AuthFailure, TextsTakeTheUserAsAnArgumentAndNeverThePassword)
{
    std::string long_user(300, 'u');
    long_user.replace(10, 4, "%s%n");
    const struct { int32_t code; std::string user; std::string text; } cases[] = {
        {ASF_E_LOGON, "ann", "ann"},
        {ASF_E_UNTRUSTED, "ann", "(ann@peerhost)"},
        {ASF_E_LOGON, long_user, long_user.substr(0, 263)},
        {ASF_E_UNTRUSTED, long_user, "(" + long_user.substr(0, 262)},
        {ASF_E_AUTH_MODE, "ann", ""},
    };
    for (const auto &c : cases) {
        asf_call_context context{};
        std::strcpy(context.text, "secret-password");
        EXPECT_EQ(asf_auth_failure(&context, c.code, c.user.c_str(), "peerhost"), -1);
        EXPECT_EQ(context.code, ASF_CLASS_MODULE);
        EXPECT_EQ(context.second_code, c.code);
        EXPECT_EQ(std::string(context.text), c.text) << c.code;
    }
}

} // namespace

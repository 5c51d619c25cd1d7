#include "oslib/tests/security_fixture.h"

using SecurityInit = SecurityFixture;
using IsAdmin = SecurityFixture;

TEST_F(IsAdmin, FollowsTheFixture)
{
    for (const bool administrator : {true, false}) {
        registry.set_administrator(administrator);
        ASSERT_EQ(nt_security_init(0), 0);
        EXPECT_EQ(nt_is_admin(), administrator);
        EXPECT_EQ(nt_getuid(), registry.uid_seed + 1);
        EXPECT_NE(nt_getpwnam(nt_getlogin()), nullptr) << nt_getlogin();
    }
}

// A seeded server, and the platform's real account services again after each test.
#pragma once

#include "oslib/nt_security_state.h"
#include "oslib/oslib.h"
#include "testsupport/server_registry.h"

#include <gtest/gtest.h>

class SecurityFixture : public testing::Test
{
protected:
    ~SecurityFixture() override { nt_accounts = {}; }

    test::ServerRegistry registry{"oslib_security"};
};

class StartedSecurityFixture : public SecurityFixture
{
protected:
    void SetUp() override { ASSERT_EQ(nt_security_init(0), 0); }
};

// Stands in for any call that reports its failure through the last error.
template <DWORD Error, typename... Arguments> BOOL WINAPI fail_with(Arguments...)
{
    SetLastError(Error);
    return FALSE;
}

// vortle does nothing, not even print its version, until the security start-up has passed.
#include "testsupport/server_registry.h"
#include "vortle/tests/vortle_fixture.h"

namespace
{

constexpr char server_name[] = "startup_security";

void expect_refusal()
{
    const test::RunResult result = vortle({"-V"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Could not initialize the security subsystem. Please ensure that this "
                          "account has the necessary privileges.\n");
    EXPECT_EQ(result.err, "");
}

TEST(StartupSecurity, AnyUserStartsAndKeepsOneIdAcrossRuns)
{
    test::ServerRegistry registry(server_name);
    for (const bool administrator : {true, false}) {
        registry.set_administrator(administrator);
        EXPECT_THAT(output_of({"-V"}), testing::HasSubstr("Version"));
        EXPECT_EQ(registry.users().number("UIDSeed"), registry.uid_seed + 1);
    }
}

TEST(StartupSecurity, RefusesWithoutTheServerVariable)
{
    const test::ServerRegistry registry(server_name);
    const test::ScopedEnv unset("DELVANTASERVER", nullptr);
    expect_refusal();
}

TEST(StartupSecurity, RefusesWhenAKeyOrValueIsMissing)
{
    const struct {
        std::string key;
        const char *value; // null for the whole key
    } settings[] = {
        {"Environment", nullptr},
        {"Security\\DVDBSA Group", nullptr},
        {"Security\\DVDBSA Group", "Name"},
        {"Security\\DVDBSA Group", "Domain"},
        {"Security\\DVDBSSO Group", nullptr},
        {"Security\\DVAAO Group", nullptr},
        {"Security\\DVUSERS Group", nullptr},
        {"Security\\DVUSERS Group", "Name"},
        {"Security\\Users", "UIDSeed"},
    };
    for (const auto &[key, value] : settings) {
        SCOPED_TRACE(key + ' ' + (value ? value : ""));
        const test::ServerRegistry registry(server_name);
        if (value)
            (registry.server() / key).remove_value(value);
        else
            (registry.server() / key).remove();
        expect_refusal();
    }
}

} // namespace

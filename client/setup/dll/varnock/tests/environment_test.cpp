// The environment helpers change the variables of the process that calls them.
#include "client/setup/dll/varnock/tests/system_helpers.h"
#include "testsupport/environment.h"

namespace
{

using testing::ElementsAre;
using testing::StartsWith;

class Environment : public SystemHelpers
{
protected:
    // What the process itself sees, apart from the C runtime's copy.
    static std::optional<std::string> variable(const char *name)
    {
        char value[4096];
        const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
        return length && length < sizeof value ? std::optional<std::string>(value) : std::nullopt;
    }

    const test::ScopedEnv path_{"PATH", std::getenv("PATH")};
    const test::ScopedEnv variable_{"VARNOCK_TEST", nullptr};
};

TEST_F(Environment, SetsAndReadsProcessVariables)
{
    EXPECT_EQ(DLLGetEnv("VARNOCK_TEST"), nullptr);
    EXPECT_EQ(DLLPutEnv("VARNOCK_TEST=one two"), 0);
    EXPECT_EQ(variable("VARNOCK_TEST"), "one two");
    EXPECT_STREQ(DLLGetEnv("VARNOCK_TEST"), "one two");
    EXPECT_EQ(DLLPutEnv("VARNOCK_TEST="), 0);
    EXPECT_EQ(variable("VARNOCK_TEST"), std::nullopt);
    EXPECT_EQ(DLLPutEnv("no assignment"), -1);
}

TEST_F(Environment, PutsTheDirectoryBehindTheGivenPath)
{
    EXPECT_EQ(DLLAddToPath("C:\\new", "C:\\a;C:\\b"), 0);
    EXPECT_EQ(variable("PATH"), "C:\\a;C:\\b;C:\\new");
    EXPECT_STREQ(DLLGetEnv("PATH"), "C:\\a;C:\\b;C:\\new");

    {
        void *(*no_memory)(size_t, size_t) = [](size_t, size_t) -> void * { return nullptr; };
        const ScopedImport failing_calloc(library_name, "calloc",
                                          reinterpret_cast<void *>(no_memory));
        EXPECT_EQ(DLLAddToPath("C:\\other", "C:\\a"), -1);
    }
    EXPECT_THAT(take_boxes(), ElementsAre(StartsWith("Memory Allocation Error!: ")));
    EXPECT_EQ(variable("PATH"), "C:\\a;C:\\b;C:\\new");
}

} // namespace

// Host names through the lookup seam with a seeded domain, and command spawn end to end.
#include "oslib/nt_host_seam.h"
#include "oslib/oslib.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/environment.h"
#include "testsupport/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace
{

const char *fake_host_name = "myhost";

int WINAPI fake_gethostname(char *buffer, int size)
{
    std::strncpy(buffer, fake_host_name, size);
    return 0;
}

int WINAPI failing_gethostname(char *, int)
{
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
}

BOOL WINAPI fake_computer_name(char *buffer, DWORD *size)
{
    std::strcpy(buffer, "MYBOX");
    *size = 5;
    return TRUE;
}

hostent *WINAPI refusing_lookup(const char *)
{
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
}

char peer_address[4] = {10, 1, 2, 3};
char *peer_addresses[] = {peer_address, nullptr};
char *no_aliases[] = {nullptr};
hostent peer_entry = {nullptr, no_aliases, AF_INET, 4, peer_addresses};

hostent *WINAPI fake_reverse_lookup(const char *, int, int)
{
    return &peer_entry;
}

// The Tcpip service's Domain value for the scope, and the one before it again afterwards.
class SeededDomain
{
public:
    SeededDomain() : previous_(key_.raw("Domain", REG_SZ)) {}
    ~SeededDomain()
    {
        if (previous_)
            key_.set_raw("Domain", REG_SZ, *previous_);
        else
            key_.remove_value("Domain");
        nt_host_forget_domain();
    }
    void set(DWORD type, std::string_view bytes)
    {
        key_.set_raw("Domain", type, bytes);
        nt_host_forget_domain();
    }

private:
    test::RegistryKey key_{HKEY_LOCAL_MACHINE,
                           "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"};
    std::optional<std::string> previous_;
};

class HostNames : public testing::Test
{
protected:
    HostNames()
    {
        nt_host.get_host_name = fake_gethostname;
        nt_host.get_host_by_addr = fake_reverse_lookup;
    }
    ~HostNames() override { nt_host = {}; }

    static std::string host_name()
    {
        char buffer[256];
        return nt_gethostname(buffer, sizeof buffer) == 0 ? buffer : "(failed)";
    }
    static std::string reverse_name()
    {
        const hostent *entry = nt_gethostbyaddr(peer_address, 4, AF_INET);
        return entry ? entry->h_name : "(failed)";
    }

    SeededDomain domain;
};

TEST_F(HostNames, ADotlessNameIsQualifiedWithTheDomain)
{
    const struct {
        DWORD type;
        std::string_view value;
        const char *name;
        const char *expected;
    } table[] = {
        {REG_SZ, {"corp.example\0", 13}, "myhost", "myhost.corp.example"},
        {REG_SZ, "corp.example", "myhost", "myhost.corp.example"}, // stored without terminator
        {REG_SZ, {"corp.example\0", 13}, "my.host", "my.host"},
        {REG_SZ, {"\0", 1}, "myhost", "myhost"},
        {REG_EXPAND_SZ, {"corp.example\0", 13}, "myhost", "myhost"}, // strings only
        {REG_BINARY, "corp.example", "myhost", "myhost"},
    };
    for (const auto &row : table) {
        domain.set(row.type, row.value);
        fake_host_name = peer_entry.h_name = const_cast<char *>(row.name);
        EXPECT_EQ(host_name(), row.expected) << row.value << " " << row.name;
        EXPECT_EQ(reverse_name(), row.expected) << row.value << " " << row.name;
    }
    char text[8];
    int size = sizeof text;
    domain.set(REG_SZ, "corp.example");
    EXPECT_EQ(nt_tcpip_domain(text, &size), 1);
    EXPECT_STREQ(text, "corp.ex");
    EXPECT_EQ(size, 7);
}

TEST_F(HostNames, NothingIsWrittenPastTheCallersBuffer)
{
    domain.set(REG_SZ, "corp.example");
    fake_host_name = "myhost";
    char buffer[20] = "untouched";
    EXPECT_EQ(nt_gethostname(buffer, 19), -1); // 19 characters and the terminator
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(nt_gethostname(buffer, 20), 0);
    EXPECT_STREQ(buffer, "myhost.corp.example");

    char four[4];
    EXPECT_EQ(nt_hostname(four, 4), 0);
    EXPECT_STREQ(four, "myh");
    EXPECT_EQ(nt_hostname(four, 0), -1);
}

TEST_F(HostNames, WithoutAHostNameTheComputerNameStandsInLowerCase)
{
    domain.set(REG_SZ, "corp.example");
    nt_host.get_host_name = failing_gethostname;
    nt_host.get_computer_name = fake_computer_name;
    EXPECT_EQ(host_name(), "mybox");
    EXPECT_STREQ(nt_computer_name(), "MYBOX");
}

TEST_F(HostNames, LookupsKeepTheSocketError)
{
    tls_block.nt_errno = 99;
    EXPECT_NE(nt_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(tls_block.nt_errno, 0);

    nt_host.get_host_by_name = refusing_lookup;
    EXPECT_EQ(nt_gethostbyname("nowhere"), nullptr);
    EXPECT_EQ(tls_block.nt_errno, WSAHOST_NOT_FOUND);
}

// What the children of one spawn recorded: their paths and command lines, one per line.
class Spawn : public testing::Test
{
protected:
    Spawn()
    {
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        previous_directory_ = current;
        SetCurrentDirectoryA(work.path().c_str());
    }
    ~Spawn() override
    {
        SetCurrentDirectoryA(previous_directory_.c_str());
        nt_host = {};
    }

    std::string run(const std::string &command, const char *arguments, int console = -1)
    {
        void *process = nt_spawn_cmd(command.c_str(), arguments, console);
        if (!process)
            return "(not started)";
        EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
        CloseHandle(process);
        return test::read_file(record);
    }

    const std::string child = test::built_file("record_command_line.exe");
    test::TempDir work;
    const std::string record = work / "record.txt";
    test::ScopedEnv record_to{"RECORD_COMMAND_LINE_TO", record};

private:
    std::string previous_directory_;
};

std::string with_slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

TEST_F(Spawn, TheChildGetsTheCommandWithoutExecAndWithBackslashes)
{
    EXPECT_EQ(run("exec " + with_slashes(child) + " -x a/b", "c/d"),
              child + "\n" + child + " -x a\\b c\\d\n");
}

TEST_F(Spawn, ALongCommandArrivesWhole)
{
    std::string command = child + ' ';
    command.append(440 - command.size(), 'w');
    EXPECT_EQ(run(command, nullptr), child + "\n" + command + " \n");
}

TEST_F(Spawn, ArgumentsAreLiteralText)
{
    const char *arguments = "x & echo planted > planted.txt | (y) ^z \"q\" !w! < nul";
    EXPECT_EQ(run(child, arguments), child + "\n" + child + ' ' + arguments + '\n');
    EXPECT_FALSE(std::filesystem::exists(work / "planted.txt"));
}

TEST_F(Spawn, ACommandProcessorInTheCurrentDirectoryIsNotRun)
{
    std::filesystem::copy_file(child, work / "cmd.exe");
    EXPECT_EQ(run(child, "z"), child + "\n" + child + " z\n");
}

DWORD last_flags;
std::string last_line;

BOOL WINAPI recording_create_process(const char *program, char *line, SECURITY_ATTRIBUTES *process,
                                     SECURITY_ATTRIBUTES *thread, BOOL inherit, DWORD flags,
                                     void *environment, const char *directory,
                                     STARTUPINFOA *startup, PROCESS_INFORMATION *started)
{
    last_flags = flags;
    last_line = line;
    EXPECT_TRUE(inherit);
    return CreateProcessA(program, line, process, thread, inherit, flags, environment, directory,
                          startup, started);
}

TEST_F(Spawn, ANewConsoleOnlyForAConsoleArgumentOfZeroOrMore)
{
    nt_host.create_process = recording_create_process;
    for (const int console : {-1, 0, 1}) {
        std::filesystem::remove(record);
        run(child, nullptr, console);
        EXPECT_EQ(last_flags & CREATE_NEW_CONSOLE, console >= 0 ? CREATE_NEW_CONSOLE : 0u);
    }
}

BOOL WINAPI refused_create_process(const char *, char *, SECURITY_ATTRIBUTES *,
                                   SECURITY_ATTRIBUTES *, BOOL, DWORD, void *, const char *,
                                   STARTUPINFOA *, PROCESS_INFORMATION *)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Wine's command processor expands a variable whatever stands inside its name, so the caret that
// keeps a percent sign literal on Windows is checked in the command line.
TEST_F(Spawn, APercentSignGetsACaretAfterIt)
{
    nt_host.create_process = recording_create_process;
    run("echo", "%PATH% 50%% ^%");
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    EXPECT_EQ(last_line, '"' + std::string(system) +
                             "\\cmd.exe\" /V:OFF /S /C \"echo %^PATH%^ 50%^%^ ^^%\"");
}

TEST_F(Spawn, FailuresGiveNoProcess)
{
    EXPECT_EQ(nt_spawn_cmd(nullptr, nullptr, -1), nullptr);
    EXPECT_EQ(nt_spawn_cmd("", "x", -1), nullptr);
    EXPECT_EQ(nt_spawn_cmd("exec ", nullptr, -1), nullptr);

    nt_host.create_process = refused_create_process;
    testing::internal::CaptureStdout();
    EXPECT_EQ(nt_spawn_cmd(child.c_str(), nullptr, -1), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::MatchesRegex("Create Process Failed: w32ec=5 at nt_spawn.cpp:\\d+\n"));
}

} // namespace

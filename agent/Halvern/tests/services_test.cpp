// The service exports of the built DLL, against the real service manager and stand-in agents.
// The DLL's sleeps are diverted, so that a poll lasts only until the service has settled.
#include "agent/Halvern/halvern.h"

#include "testsupport/agent_fixture.h"
#include "testsupport/import_hook.h"
#include "testsupport/process.h"
#include "testsupport/server_registry.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>

#define HALVERN_HOOK(function, name, ...)                                                          \
    const test::ImportHook<function> name                                                          \
    {                                                                                              \
        "Halvern.dll", #function, __VA_ARGS__                                                      \
    }

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

constexpr char instance[] = "halv_one";
constexpr char loader[] = "fenlock30-halv_one";
constexpr char password[] = "a password of more than nineteen characters";

// A handler for a call that fails.
template <typename Result> auto failing(DWORD error)
{
    return [error](auto...) {
        SetLastError(error);
        return Result{};
    };
}

// The texts of the log's lines, which is checked for its format and then removed.
std::vector<std::string> take_log(const std::string &path)
{
    static const std::regex line("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d - ([ -~]*)\n\r\n");
    std::vector<std::string> texts;
    std::string rest = test::read_file(path);
    for (std::smatch match;
         std::regex_search(rest, match, line, std::regex_constants::match_continuous);
         rest = match.suffix())
        texts.push_back(match[1]);
    EXPECT_EQ(rest, "");
    std::remove(path.c_str());
    return texts;
}

// Keeps a stand-in agent starting or stopping until it is released.
class Hold
{
public:
    explicit Hold(std::string path) : path_(std::move(path)) { test::write_file(path_, ""); }
    ~Hold() { release(); }
    void release() const { std::remove(path_.c_str()); }

private:
    std::string path_;
};

class Services : public testing::Test
{
protected:
    ~Services() override { EXPECT_THAT(handles, IsEmpty()) << "left open"; }

    SC_HANDLE opened(SC_HANDLE handle)
    {
        if (handle)
            handles.insert(handle);
        return handle;
    }

    std::vector<std::string> log() const { return take_log(directory + "\\agent_halv_one.log"); }
    std::string starts(const std::string &program) const
    {
        return test::read_file(directory + "\\bin\\" + program + ".starts");
    }
    Hold hold(const std::string &step) const
    {
        return Hold(directory + "\\bin\\Fenlock.exe.hold_" + step);
    }

    test::AgentMachine machine;
    const std::string directory = machine.add_instance(instance);
    std::set<SC_HANDLE> handles;
    std::string given_password;
    int sleeps = 0;

    HALVERN_HOOK(Sleep, settles, [this](DWORD milliseconds) {
        EXPECT_EQ(milliseconds, 1000u);
        sleeps++;
        test::settle_service(loader);
        test::settle_service("osagent30");
    });
    HALVERN_HOOK(OpenSCManagerA, managers,
                 [this](auto... arguments) { return opened(OpenSCManagerA(arguments...)); });
    HALVERN_HOOK(OpenServiceA, opens,
                 [this](auto... arguments) { return opened(OpenServiceA(arguments...)); });
    HALVERN_HOOK(CreateServiceA, creates, [this](auto... arguments) {
        given_password = std::get<sizeof...(arguments) - 1>(std::tuple(arguments...));
        return opened(CreateServiceA(arguments...));
    });
    HALVERN_HOOK(CloseServiceHandle, closes, [this](SC_HANDLE handle) {
        EXPECT_EQ(handles.erase(handle), 1u) << "closed twice";
        const BOOL closed = CloseServiceHandle(handle);
        SetLastError(ERROR_SUCCESS); // as Windows may
        return closed;
    });
};

TEST_F(Services, AreCreatedStoppedRestartedAndRemoved)
{
    const struct {
        int (*create)(const char *, const char *);
        int (*stop)(const char *);
        int (*remove)(const char *);
        std::string name, display_name, program, arguments, start;
    } cases[] = {
        {CreateInstance, StopInstance, RemoveInstance, loader, "TWAD Server Agent 3.0 - halv_one",
         "Fenlock.exe", " halv_one", "halv_one|halv_one\n"},
        {CreateOsagent, StopOsagent, RemoveOsagent, "osagent30", "TWAD ORB 3.0 Osagent",
         "osagent.exe", "", "|\n"},
    };
    for (const auto &service : cases) {
        SCOPED_TRACE(service.name);
        test::set_server_account(instance, "SALES\\server");
        ASSERT_EQ(service.create(instance, password), 1);
        EXPECT_EQ(test::service_state(service.name), DWORD{SERVICE_RUNNING});

        // A running service is restarted as it is.
        test::set_server_account(instance, "OTHER\\server");
        EXPECT_EQ(service.create(instance, "another"), 1);
        EXPECT_EQ(given_password, password);
        EXPECT_THAT(test::service_config(service.name),
                    testing::FieldsAre(service.display_name,
                                       directory + "\\bin\\" + service.program + service.arguments,
                                       "SALES\\delvanta", SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL));

        EXPECT_EQ(service.stop(instance), 1);
        EXPECT_EQ(test::service_state(service.name), DWORD{SERVICE_STOPPED});
        EXPECT_EQ(service.stop(instance), 1);
        EXPECT_EQ(service.create(instance, password), 1);
        EXPECT_EQ(starts(service.program), service.start + service.start + service.start);

        sleeps = 0;
        EXPECT_EQ(service.remove(instance), 1);
        EXPECT_EQ(sleeps, 3); // one poll, and two after the deletion
        EXPECT_TRUE(test::eventually(
            [&] { return test::service_state(service.name) == test::no_service; }));
    }
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Services, AccountIsInTheDomainOfTheServersAccount)
{
    HALVERN_HOOK(StartServiceA, no_start, failing<BOOL>(ERROR_SERVICE_LOGON_FAILED));
    const std::string computer = test::computer_name();
    const std::pair<const char *, std::string> cases[] = {
        {nullptr, computer}, // no server service at all
        {".\\server", computer},
        {"NULL\\server", computer},
        {"plain", "plain"},
        {"LocalSystem", "."},
        {"NT AUTHORITY\\NetworkService", "."},
        {"NT Authority\\System", "."},
    };
    for (const auto &[account, domain] : cases) {
        if (account)
            test::set_server_account(instance, account);
        CreateInstance(instance, password);
        EXPECT_EQ(test::service_config(loader).account, domain + "\\delvanta");
        test::remove_service(loader);
    }
}

TEST_F(Services, ProgramPathWithABlankIsQuoted)
{
    const std::string spaced = machine.add_instance(instance, "Program Files");
    ASSERT_EQ(CreateInstance(instance, password), 1);
    EXPECT_EQ(test::service_config(loader).binary_path,
              '"' + spaced + "\\bin\\Fenlock.exe\" halv_one");
    EXPECT_EQ(test::read_file(spaced + "\\bin\\Fenlock.exe.starts"), "halv_one|halv_one\n");
}

TEST_F(Services, WaitsTimeOutAfter241Polls)
{
    const auto expect_time_out = [&](auto call, const char *text) {
        HALVERN_HOOK(Sleep, hurried, [&](DWORD) { sleeps++; });
        sleeps = 0;
        EXPECT_EQ(call(instance), 0);
        EXPECT_EQ(sleeps, 241);
        EXPECT_THAT(log(), ElementsAre(text));
    };
    const auto create = [](const char *name) { return CreateInstance(name, password); };

    {
        const Hold start = hold("start");
        expect_time_out(create, "Time out to start up service");
    }
    const std::pair<int (*)(const char *), const char *> stops[] = {
        {create, "Time out to install service"},
        {StopInstance, "Time out to delete service"},
        {RemoveInstance, "Time out to delete service"},
    };
    for (const auto &[call, text] : stops) {
        test::settle_service(loader);
        ASSERT_EQ(create(instance), 1);
        const Hold stop = hold("stop");
        expect_time_out(call, text);
    }
}

TEST_F(Services, StopAndStartOfARestartShareTheirPolls)
{
    ASSERT_EQ(CreateInstance(instance, password), 1);
    const Hold stop = hold("stop"), start = hold("start");
    sleeps = 0;
    HALVERN_HOOK(Sleep, hurried, [&](DWORD) {
        if (++sleeps == 100) {
            stop.release();
            test::settle_service(loader);
        }
    });
    EXPECT_EQ(CreateInstance(instance, password), 0);
    EXPECT_EQ(sleeps, 241);
    EXPECT_THAT(log(), ElementsAre("Time out to start up service"));
}

TEST_F(Services, FailuresAreAppendedToTheLogWithTheDate)
{
    HALVERN_HOOK(GetLocalTime, clock, [](SYSTEMTIME *now) { *now = {2003, 2, 0, 9, 7, 5, 1, 0}; });
    char text[200];
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_SERVICE_DOES_NOT_EXIST, 0, text,
                   sizeof text, nullptr);
    const std::string line = "02/09/03 07:05:01 - DeleteService() failed: 1060: " +
                             std::string(text, std::strcspn(text, "\r\n")) + "\n\r\n";

    EXPECT_EQ(StopInstance(instance), 0);
    EXPECT_EQ(RemoveOsagent(instance), 0);
    EXPECT_EQ(test::read_file(directory + "\\agent_halv_one.log"), line + line);
}

TEST_F(Services, EachFailingCallIsLoggedWithItsOwnError)
{
    const auto expect_failure = [&](int result, const std::string &call) {
        EXPECT_EQ(result, 0) << call;
        EXPECT_THAT(log(), ElementsAre(StartsWith(call + "() failed: 5: Access")));
    };
    {
        HALVERN_HOOK(OpenSCManagerA, denied, failing<SC_HANDLE>(ERROR_ACCESS_DENIED));
        expect_failure(CreateInstance(instance, password), "OpenSCManager");
        expect_failure(StopInstance(instance), "OpenSCManager");
    }
    {
        HALVERN_HOOK(CreateServiceA, denied, failing<SC_HANDLE>(ERROR_ACCESS_DENIED));
        expect_failure(CreateInstance(instance, password), "CreateService");
    }
    {
        HALVERN_HOOK(OpenServiceA, denied, failing<SC_HANDLE>(ERROR_ACCESS_DENIED));
        expect_failure(CreateInstance(instance, password), "OpenService");
    }
    {
        HALVERN_HOOK(StartServiceA, denied, failing<BOOL>(ERROR_ACCESS_DENIED));
        expect_failure(CreateInstance(instance, password), "StartService");
    }
    {
        HALVERN_HOOK(QueryServiceStatus, denied, failing<BOOL>(ERROR_ACCESS_DENIED));
        expect_failure(CreateInstance(instance, password), "QueryServiceStatus");
    }
    ASSERT_EQ(CreateInstance(instance, password), 1);
    {
        HALVERN_HOOK(ControlService, denied, failing<BOOL>(ERROR_ACCESS_DENIED));
        expect_failure(RemoveInstance(instance), "ControlService");
    }
    HALVERN_HOOK(DeleteService, denied, failing<BOOL>(ERROR_ACCESS_DENIED));
    expect_failure(RemoveInstance(instance), "DeleteService");
}

TEST_F(Services, SystemTextIsCutAndMayBeMissing)
{
    const std::string prefix = "DeleteService() failed: 1060: ";
    const std::pair<std::string, std::string> cases[] = {
        {std::string(150, 'x'), std::string(98 - prefix.size(), 'x')},
        {"100%s d\xE9j\xE0", "100%s d"},
    };
    for (const auto &[text, logged] : cases) {
        HALVERN_HOOK(FormatMessageA, system_text,
                     [&text](DWORD, const void *, DWORD, DWORD, char *result, auto...) {
                         *reinterpret_cast<char **>(result) = std::strcpy(
                             static_cast<char *>(LocalAlloc(LMEM_FIXED, 200)), text.c_str());
                         return text.size();
                     });
        EXPECT_EQ(StopInstance(instance), 0);
        EXPECT_THAT(log(), ElementsAre(prefix + logged));
    }

    HALVERN_HOOK(FormatMessageA, no_text, failing<DWORD>(ERROR_MR_MID_NOT_FOUND));
    EXPECT_EQ(StopInstance(instance), 0);
    EXPECT_THAT(log(), ElementsAre("FormatMessage() failed: 317: ", prefix));
}

TEST_F(Services, ProductDirectoryHasAtMost255Characters)
{
    char buffer[product_directory_size] = "unchanged";
    machine.set_product_directory(instance, std::string(256, 'd'));
    EXPECT_EQ(GetDlvmDir(instance, buffer), 0);
    EXPECT_EQ(GetDlvmDir("unknown", buffer), 0);
    EXPECT_STREQ(buffer, "unchanged");

    machine.set_product_directory("a^b", std::string(255, 'd'));
    EXPECT_EQ(GetDlvmDir("a^b", buffer), 1);
    EXPECT_EQ(buffer, std::string(255, 'd'));
}

TEST_F(Services, UnusableNamesFailAndAreLoggedInTheTemporaryDirectory)
{
    machine.set_product_directory("deep", "C:\\" + std::string(238, 'd')); // one too many
    const struct {
        std::string instance, log_name, text;
    } cases[] = {
        {"unknown", "unknown", "GetDlvmDir() failed"},
        {"x\\..\\..\\y", "x_.._.._y", "GetDlvmDir() failed"},
        {std::string(5000, 'n'), std::string(63, 'n'), "GetDlvmDir() failed"},
        {"deep", "deep", "Agent log path is too long"},
    };
    for (const auto &bad : cases) {
        EXPECT_EQ(CreateInstance(bad.instance.c_str(), password), 0);
        EXPECT_EQ(CreateOsagent(bad.instance.c_str(), password), 0);
        EXPECT_THAT(take_log(machine.root / ("agent_" + bad.log_name + ".log")),
                    ElementsAre(bad.text, bad.text));
        EXPECT_EQ(RemoveInstance(bad.instance.c_str()), 0);
    }
    EXPECT_EQ(CreateInstance(nullptr, password), 0);
    EXPECT_EQ(given_password, "") << "a service was created";
}

TEST_F(Services, AreRemovedEvenWhenTheInstanceIsGone)
{
    ASSERT_EQ(CreateInstance(instance, password), 1);
    machine.servers.remove();
    EXPECT_EQ(RemoveInstance(instance), 1);
}

} // namespace

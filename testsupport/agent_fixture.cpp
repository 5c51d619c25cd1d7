#include "testsupport/agent_fixture.h"

#include "common/win_handle.h"
#include "testsupport/process.h"

#include <filesystem>
#include <stdexcept>

namespace test
{

static SC_HANDLE manager()
{
    static const service_handle handle(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    return handle.get();
}

static service_handle open_service(const std::string &name)
{
    return service_handle(OpenServiceA(manager(), name.c_str(), SERVICE_ALL_ACCESS));
}

DWORD service_state(const std::string &name)
{
    const service_handle service = open_service(name);
    SERVICE_STATUS status;
    return service && QueryServiceStatus(service.get(), &status) ? status.dwCurrentState
                                                                 : no_service;
}

ServiceConfig service_config(const std::string &name)
{
    std::vector<char> buffer(8192);
    auto *config = reinterpret_cast<QUERY_SERVICE_CONFIGA *>(buffer.data());
    DWORD needed;
    if (!QueryServiceConfigA(open_service(name).get(), config, buffer.size(), &needed))
        throw std::runtime_error("no service " + name);
    return {config->lpDisplayName, config->lpBinaryPathName, config->lpServiceStartName,
            config->dwServiceType, config->dwStartType,      config->dwErrorControl};
}

void settle_service(const std::string &name)
{
    eventually([&] {
        const DWORD state = service_state(name);
        return state != SERVICE_START_PENDING && state != SERVICE_STOP_PENDING;
    });
}

void set_server_account(const std::string &name, const char *account)
{
    remove_service(name);
    if (!service_handle(CreateServiceA(manager(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_NORMAL, "C:\\server.exe", nullptr, nullptr,
                                       nullptr, account, nullptr)))
        throw std::runtime_error("cannot create the service " + name);
}

void remove_service(const std::string &name)
{
    if (const service_handle service = open_service(name)) {
        SERVICE_STATUS status;
        settle_service(name);
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        settle_service(name);
        DeleteService(service.get());
    }
    eventually([&] { return service_state(name) == no_service; });
}

AgentMachine::AgentMachine()
{
    remove_service("osagent30");
}

AgentMachine::~AgentMachine()
{
    remove_service("osagent30");
    for (const std::string &instance : instances_) {
        remove_service("fenlock30-" + instance);
        remove_service(instance);
    }
}

std::string AgentMachine::add_instance(const std::string &name, const std::string &folder)
{
    // A run that was killed may have left these behind.
    remove_service("fenlock30-" + name);
    remove_service(name);
    instances_.push_back(name);

    const std::string directory = root / (folder.empty() ? name : folder);
    std::filesystem::create_directories(directory + "\\bin");
    for (const char *program : {"\\bin\\Fenlock.exe", "\\bin\\osagent.exe"})
        std::filesystem::copy_file(built_file("stand_in_agent.exe"), directory + program);
    set_product_directory(name, directory);
    return directory;
}

void AgentMachine::set_product_directory(const std::string &instance,
                                         const std::string &directory) const
{
    (servers / instance / "Environment").set("DUDODAZAVUD", directory);
}

} // namespace test

// Drives the service manager. The administration agent keeps this library loaded for long, so
// every handle has an owner that closes it when an Error passes.
#include "agent/Halvern/service_control.h"

#include "agent/Halvern/error.h"
#include "common/win_handle.h"

#include <vector>

namespace halvern
{

namespace
{

constexpr DWORD poll_interval_ms = 1000;
constexpr int max_polls = 240;

// One operation on one service. All its waits draw on the same count of polls.
class ServiceOperation
{
public:
    ServiceOperation(const char *instance, const std::string &name)
        : instance_(instance), name_(name.c_str()),
          manager_(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))
    {
        check(manager_.get(), "OpenSCManager() failed");
    }

    void check(bool succeeded, const char *message) const
    {
        if (succeeded)
            return;
        // Made before the throw, which allocates and so may change the last error.
        const Error error(Error::call_failed, message, instance_);
        throw error;
    }

    bool open()
    {
        service_ = service_handle(OpenServiceA(manager_.get(), name_, SERVICE_ALL_ACCESS));
        return service_.get();
    }

    void create(const service_definition &definition)
    {
        const service_handle created(
            CreateServiceA(manager_.get(), name_, definition.display_name.c_str(),
                           SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                           SERVICE_ERROR_NORMAL, definition.binary_path.c_str(), nullptr, nullptr,
                           nullptr, definition.account.c_str(), definition.password));
        check(created.get(), "CreateService() failed");
        check(open(), "OpenService() failed");
    }

    void start(const char *argument)
    {
        check(StartServiceA(service_.get(), argument ? 1 : 0, argument ? &argument : nullptr),
              "StartService() failed");
        wait_for(SERVICE_RUNNING, "Time out to start up service");
    }

    void stop(const char *time_out_message)
    {
        if (state() == SERVICE_STOPPED)
            return;
        SERVICE_STATUS status;
        check(ControlService(service_.get(), SERVICE_CONTROL_STOP, &status),
              "ControlService() failed");
        wait_for(SERVICE_STOPPED, time_out_message);
    }

    void remove()
    {
        check(DeleteService(service_.get()), "DeleteService() failed");
        // Time for the program to end, before the caller goes on to delete its file.
        Sleep(poll_interval_ms);
        Sleep(poll_interval_ms);
    }

private:
    DWORD state() const
    {
        SERVICE_STATUS status;
        check(QueryServiceStatus(service_.get(), &status), "QueryServiceStatus() failed");
        return status.dwCurrentState;
    }

    void wait_for(DWORD wanted, const char *time_out_message)
    {
        for (bool reached = false; !reached;) {
            Sleep(poll_interval_ms);
            reached = state() == wanted;
            if (++polls_ > max_polls)
                throw Error(Error::plain_text, time_out_message, instance_);
        }
    }

    const char *instance_;
    const char *name_;
    service_handle manager_;
    service_handle service_;
    int polls_ = 0;
};

} // namespace

void install_and_start(const char *instance, const service_definition &definition)
{
    ServiceOperation service(instance, definition.name);
    if (service.open())
        service.stop("Time out to install service");
    else
        service.create(definition);
    service.start(definition.start_argument);
}

void stop_or_delete(const char *instance, const std::string &service_name, stop_action action)
{
    // The log speaks of deleting for both actions.
    ServiceOperation service(instance, service_name);
    service.check(service.open(), "DeleteService() failed");
    service.stop("Time out to delete service");
    if (action == stop_action::delete_service)
        service.remove();
}

std::string start_account(const char *service_name)
{
    const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return {};
    const service_handle service(OpenServiceA(manager.get(), service_name, SERVICE_QUERY_CONFIG));

    DWORD size = 8192; // the most that a configuration takes
    std::vector<char> buffer(size);
    auto *config = reinterpret_cast<QUERY_SERVICE_CONFIGA *>(buffer.data());
    if (!service || !QueryServiceConfigA(service.get(), config, size, &size) ||
        !config->lpServiceStartName)
        return {};
    return config->lpServiceStartName;
}

} // namespace halvern

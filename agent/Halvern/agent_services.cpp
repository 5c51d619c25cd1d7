// The two services of the administration agent, and the exports that create, stop and remove them.
#include "agent/Halvern/error.h"
#include "agent/Halvern/halvern.h"
#include "agent/Halvern/service_control.h"

#include <cstring>
#include <exception>

using namespace halvern;

namespace
{

struct agent_service {
    const char *name;
    const char *display_name;
    const char *program;
    bool per_instance; // the instance is part of both names, and the program's argument
};

constexpr agent_service agent_loader{"fenlock30", "TWAD Server Agent 3.0", "Fenlock.exe", true};
constexpr agent_service orb_agent{"osagent30", "TWAD ORB 3.0 Osagent", "osagent.exe", false};

std::string instance_suffix(const agent_service &service, const char *separator,
                            const char *instance)
{
    return service.per_instance ? std::string(separator) + instance : "";
}

std::string service_name(const agent_service &service, const char *instance)
{
    return service.name + instance_suffix(service, "-", instance);
}

std::string program_path(const agent_service &service, const char *instance)
{
    char directory[product_directory_size];
    if (!GetDlvmDir(instance, directory) || !directory[0])
        throw Error(Error::plain_text, "GetDlvmDir() failed", instance);

    // Unquoted, "C:\Program Files\..." would start C:\Program.exe if someone planted one.
    const std::string path = std::string(directory) + "\\bin\\" + service.program;
    return path.find(' ') == path.npos ? path : '"' + path + '"';
}

std::string computer_name()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? name : ".";
}

// The agent's account is in the domain of the account that the server instance runs under.
std::string account_domain(const char *instance)
{
    const std::string account = start_account(instance);
    const std::string domain = account.substr(0, account.find('\\'));
    if (domain.empty() || domain == "." || domain == "NULL")
        return computer_name();
    const bool built_in = _stricmp(account.c_str(), "LocalSystem") == 0 ||
                          _stricmp(domain.c_str(), "NT AUTHORITY") == 0;
    return built_in ? "." : domain;
}

void check_log_path(const char *instance)
{
    char directory[product_directory_size];
    log_path path;
    if (GetDlvmDir(instance, directory) && !format_log_path(path, directory, instance))
        throw Error(Error::plain_text, "Agent log path is too long", instance);
}

// Runs the work of an export and gives the export's result.
template <typename Work> int logging_failure(const char *instance, Work work)
{
    if (!instance)
        return 0;
    try {
        check_log_path(instance);
        work();
        return 1;
    } catch (const Error &error) {
        error.Report();
    } catch (const std::exception &error) {
        Error(Error::plain_text, error.what(), instance).Report();
    }
    return 0;
}

int create(const agent_service &service, const char *instance, const char *password)
{
    return logging_failure(instance, [&] {
        const service_definition definition{
            .name = service_name(service, instance),
            .display_name = service.display_name + instance_suffix(service, " - ", instance),
            .binary_path =
                program_path(service, instance) + instance_suffix(service, " ", instance),
            .account = account_domain(instance) + "\\delvanta",
            .password = password,
            .start_argument = service.per_instance ? instance : nullptr,
        };
        install_and_start(instance, definition);
    });
}

int stop(const agent_service &service, const char *instance, stop_action action)
{
    return logging_failure(
        instance, [&] { stop_or_delete(instance, service_name(service, instance), action); });
}

} // namespace

int CreateInstance(const char *instance, const char *password)
{
    return create(agent_loader, instance, password);
}

int StopInstance(const char *instance)
{
    return stop(agent_loader, instance, stop_action::stop_service);
}

int RemoveInstance(const char *instance)
{
    return stop(agent_loader, instance, stop_action::delete_service);
}

int CreateOsagent(const char *instance, const char *password)
{
    return create(orb_agent, instance, password);
}

int StopOsagent(const char *instance)
{
    return stop(orb_agent, instance, stop_action::stop_service);
}

int RemoveOsagent(const char *instance)
{
    return stop(orb_agent, instance, stop_action::delete_service);
}

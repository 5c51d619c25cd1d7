// Each switch walks the server instances in the registry and has Halvern act on their services.
#include "agent/Pemwick/commands.h"

#include "agent/Halvern/halvern.h"
#include "client/setup/dll/common/param_file.h"
#include "common/win_handle.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr char usage[] = "usage: Pemwick <-install | -uninstall | -stopServices>";
constexpr char no_server_key[] = "Unable to open subkey for Morvel";

constexpr char agent_key[] = "AdmAgent";

// The setting that gives the account's password when the installer has left none.
constexpr char default_password_variable[] = "DLVM_DEFAULT_PASSWORD";
constexpr char default_password_when_unset[] = " ";

using instance_list = std::vector<std::string>;

void show_error(const char *text)
{
    MessageBoxA(nullptr, text, "Pemwick", MB_OK | MB_ICONERROR);
}

std::string product_key_path(const char *product)
{
    std::string path = std::string("SOFTWARE^Delvanta^") + product;
    ConvertChar(path.data(), '^', '\\');
    return path;
}

bool is_server_instance(std::string_view key_name)
{
    const bool version_number = key_name[0] >= '0' && key_name[0] <= '9';
    return !version_number && key_name != "CurrentVersion" && key_name != "Users";
}

// None when the servers' key cannot be opened.
std::optional<instance_list> server_instances()
{
    key_handle servers;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, product_key_path("morvel").c_str(), 0,
                      KEY_ENUMERATE_SUB_KEYS, servers.put()) != ERROR_SUCCESS)
        return std::nullopt;

    instance_list instances;
    char name[MAX_PATH];
    for (DWORD i = 0; RegEnumKeyA(servers.get(), i, name, sizeof name) == ERROR_SUCCESS; i++)
        if (is_server_instance(name))
            instances.push_back(name);
    return instances;
}

// The machine has one ORB agent, which goes with the first instance. Halvern logs what fails.
template <typename Action, typename... Arguments>
void for_each_service(const instance_list &instances, Action on_orb_agent, Action on_agent_loader,
                      Arguments... arguments)
{
    if (!instances.empty())
        on_orb_agent(instances.front().c_str(), arguments...);
    for (const std::string &instance : instances)
        on_agent_loader(instance.c_str(), arguments...);
}

// The file stays behind in the temporary directory, so the password is taken out of it.
std::string take_password(const param_file &parameters)
{
    if (const auto password = parameters.read(param_password)) {
        parameters.remove(param_password);
        return *password;
    }
    const char *setting = std::getenv(default_password_variable);
    return setting ? setting : default_password_when_unset;
}

// Tells the administration agent where Halvern is, if its console is installed.
void register_instance_dll(const std::string &instance)
{
    char directory[product_directory_size];
    CRegistry key;
    if (GetDlvmDir(instance.c_str(), directory) &&
        key.Init(product_key_path("TWAD").c_str(), CRegistry::open_read_write, HKEY_LOCAL_MACHINE,
                 nullptr) == ERROR_SUCCESS &&
        key.Init(agent_key, CRegistry::create, key.Key(), nullptr) == ERROR_SUCCESS)
        key.Write("InstanceDLL", (directory + std::string("\\bin\\Halvern.dll")).c_str(), REG_SZ);
    key.Uninit();
}

void unregister_instance_dll()
{
    CRegistry key;
    if (key.Init(product_key_path("TWAD").c_str(), CRegistry::open_read_only, HKEY_LOCAL_MACHINE,
                 nullptr) == ERROR_SUCCESS)
        key.DeleteKey(agent_key);
}

void install()
{
    const param_file parameters = param_file::in_temp_variable(product_service_agent);
    const std::string password = take_password(parameters);
    const auto instances = server_instances();
    if (!instances)
        return show_error(no_server_key);

    for_each_service(*instances, CreateOsagent, CreateInstance, password.c_str());
    if (!instances->empty())
        register_instance_dll(instances->back());
    parameters.write_post_install_flag(post_install::proceed);
}

void uninstall()
{
    const auto instances = server_instances();
    if (!instances)
        return show_error(no_server_key);
    for_each_service(*instances, RemoveOsagent, RemoveInstance);
    unregister_instance_dll();
}

void stop_services()
{
    if (const auto instances = server_instances())
        for_each_service(*instances, StopOsagent, StopInstance);
}

} // namespace

void run_command_line(int argc, char **argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    const bool alone = argc == 2;
    if (command == "-install") {
        if (!alone)
            show_error(usage);
        install();
    } else if (command == "-uninstall" && alone) {
        uninstall();
    } else if (command == "-stopservices" && alone) {
        stop_services();
    } else {
        show_error(usage);
    }
}

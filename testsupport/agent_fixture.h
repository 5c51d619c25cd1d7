// A machine with server instances, for the tests of the service agent setup. Services are made and
// inspected with plain Win32 calls. A test that uses this needs the lock product_registry.
#pragma once

#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/registry.h"

#include <string>
#include <vector>

namespace test
{

struct ServiceConfig {
    std::string display_name;
    std::string binary_path;
    std::string account;
    DWORD type;
    DWORD start_type;
    DWORD error_control;
};

constexpr DWORD no_service = 0;

// A SERVICE_ state, or no_service.
DWORD service_state(const std::string &name);
// Throws when there is no such service.
ServiceConfig service_config(const std::string &name);
// Waits until the service is neither starting nor stopping.
void settle_service(const std::string &name);
// Creates the service of a server instance, never started, in place of any that has the name.
void set_server_account(const std::string &name, const char *account);
// Stops and deletes the service if it exists.
void remove_service(const std::string &name);

// Starts without any server key, agent key or agent service, and with TEMP and TMP set to a
// directory of its own. Removes them all again at the end of the scope.
class AgentMachine
{
public:
    AgentMachine();
    ~AgentMachine();

    // Registers the instance with a product directory that holds the stand-in agents, and returns
    // that directory.
    std::string add_instance(const std::string &name, const std::string &folder = "");
    void set_product_directory(const std::string &instance, const std::string &directory) const;

    const TempDir root;
    const ScopedKey servers{HKEY_LOCAL_MACHINE, "SOFTWARE\\Delvanta\\morvel"};
    const ScopedKey console{HKEY_LOCAL_MACHINE, "SOFTWARE\\Delvanta\\TWAD"};

private:
    ScopedEnv temp_{"TEMP", root.path()}, tmp_{"TMP", root.path()};
    std::vector<std::string> instances_;
};

} // namespace test

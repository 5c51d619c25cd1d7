// The steps that Halvern takes with the service manager. Failures are thrown as Error, for the log
// of `instance`.
#pragma once

#include <string>

namespace halvern
{

struct service_definition {
    std::string name;
    std::string display_name;
    std::string binary_path;
    std::string account;
    const char *password;
    const char *start_argument; // null for none
};

enum class stop_action { stop_service, delete_service };

// Creates the service, or stops the one that exists, then starts it and waits until it runs.
void install_and_start(const char *instance, const service_definition &definition);

void stop_or_delete(const char *instance, const std::string &service_name, stop_action action);

// The account that a service starts under; empty when it has none or cannot be asked.
std::string start_account(const char *service_name);

} // namespace halvern

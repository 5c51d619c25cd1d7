// The registry settings without which no program passes the security start-up. Needs no test
// framework. Other tests enumerate the product's servers, so hold the lock `product_registry`.
#pragma once

#include "testsupport/environment.h"
#include "testsupport/registry.h"

#include <string>

namespace test
{

std::string computer_name();

// For its lifetime DELVANTASERVER names a server with an Environment key, four groups and an empty
// UID map, all local to this machine. Whatever the server's key held before is lost.
class ServerRegistry
{
public:
    static constexpr DWORD uid_seed = 1000; // the first user gets the id after it

    explicit ServerRegistry(const std::string &server_name, bool administrator = true);

    // Whether programs started from now on are in the server's administrator group.
    void set_administrator(bool administrator);

    RegistryKey server() const { return server_; }
    RegistryKey environment() const { return server_ / "Environment"; }
    // `role` is "DVDBSA" (the administrators), "DVDBSSO", "DVAAO" or "DVUSERS".
    RegistryKey group(const std::string &role) const
    {
        return server_ / "Security" / (role + " Group");
    }
    RegistryKey users() const { return server_ / "Security" / "Users"; }
    RegistryKey usernames() const { return users() / "Usernames"; }

private:
    ScopedEnv variable_;
    ScopedKey server_;
};

} // namespace test

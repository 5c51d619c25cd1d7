/*
 * Builds one server's registry settings for a test. The members are set up first, which sets the
 * variable and clears the server's key, and the constructor body then fills that empty key; they
 * are destroyed in reverse order, so the key goes before the variable.
 */
#include "testsupport/server_registry.h"

namespace test
{

std::string computer_name()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return name;
}

ServerRegistry::ServerRegistry(const std::string &server_name, bool administrator)
    : variable_("DELVANTASERVER", server_name),
      server_(HKEY_LOCAL_MACHINE, "SOFTWARE\\Delvanta\\Morvel\\" + server_name)
{
    environment().create();
    set_administrator(administrator);
    // With the computer as the domain, no domain controller is looked for.
    group("DVDBSA").set("Domain", computer_name());
    group("DVDBSSO").set("Name", "Security Officers");
    group("DVAAO").set("Name", "Audit Officers");
    group("DVUSERS").set("Name", "Users");
    users().set("UIDSeed", uid_seed);
    usernames().create();
}

void ServerRegistry::set_administrator(bool administrator)
{
    // Overwrites only the group's name, so a test can switch back and forth; a program sees the
    // change when it next reads the value.
    group("DVDBSA").set("Name", administrator ? "Administrators" : "Somebody Else's Group");
}

} // namespace test

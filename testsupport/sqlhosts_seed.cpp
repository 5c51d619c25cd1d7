// Seeding SQLHOSTS through the registry library: a group's member list is a subkey per member
// under the group's own key, which the library writes as an entry named "group\member".
#include "testsupport/sqlhosts_seed.h"

#include "clientrt/registry/reg_hosts.h"

#include <cstring>
#include <stdexcept>

namespace test
{

namespace
{

// N includes the terminator, so a field holds N - 1 characters; a longer text throws instead of
// being cut to another name.
template <size_t N> void put(char (&field)[N], const std::string &text)
{
    if (text.size() >= N)
        throw std::length_error("field too long for SQLHOSTS: " + text);
    std::memcpy(field, text.c_str(), text.size() + 1);
}

void write(const std::string &name, const std::string &host, const std::string &service,
           const std::string &protocol, const std::string &options)
{
    sqlhosts_entry entry{};
    put(entry.name, name);
    put(entry.host, host);
    put(entry.service, service);
    put(entry.protocol, protocol);
    put(entry.options, options);
    if (DlvtRegSqlHostsEx(nullptr, REG_MODE_WRITE, REG_KIND_SQLHOSTS, 1, &entry) != 0)
        throw std::runtime_error("cannot write SQLHOSTS entry " + name);
}

} // namespace

void SqlHostsSeed::entry(const std::string &name, const std::string &host,
                         const std::string &service, const std::string &protocol,
                         const std::string &options)
{
    // Noted before the write, so that an entry whose write fails halfway is still deleted at the
    // end.
    names_.push_back(name);
    write(name, host, service, protocol, options);
}

void SqlHostsSeed::group(const std::string &name, const std::vector<std::string> &members,
                         const std::string &options)
{
    // Only the group's name is noted. The members lie under its key, so the cleanup relies on the
    // delete taking them along.
    names_.push_back(name);
    write(name, "", "", "group", options);
    // Group "g" with member "m" writes the entry "g\m", with every other field empty.
    for (const std::string &member : members)
        write(name + "\\" + member, "", "", "", "");
}

SqlHostsSeed::~SqlHostsSeed()
{
    for (const std::string &name : names_) {
        sqlhosts_entry entry{};
        std::memcpy(entry.name, name.c_str(), name.size() + 1);
        // The result is ignored: an entry that was never written may be missing, and a destructor
        // should not throw.
        DlvtRegSqlHostsEx(nullptr, REG_MODE_DELETE, REG_KIND_SQLHOSTS, 1, &entry);
    }
}

} // namespace test

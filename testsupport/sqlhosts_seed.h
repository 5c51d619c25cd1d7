// Server entries and groups in the SQLHOSTS key of the test prefix, written through the registry
// library and removed again at the end of the scope. Tests that use it hold the lock `sqlhosts`.
#pragma once

#include <string>
#include <vector>

namespace test
{

class SqlHostsSeed
{
public:
    SqlHostsSeed() = default;
    ~SqlHostsSeed();
    SqlHostsSeed(const SqlHostsSeed &) = delete;
    SqlHostsSeed &operator=(const SqlHostsSeed &) = delete;

    // `protocol` is the connection type: "mwsoctcp", ...
    void entry(const std::string &name, const std::string &host, const std::string &service,
               const std::string &protocol, const std::string &options = "");
    // A group entry and its member list; the members are entries of their own.
    void group(const std::string &name, const std::vector<std::string> &members,
               const std::string &options = "");

private:
    std::vector<std::string> names_;
};

} // namespace test

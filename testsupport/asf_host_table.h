// Stands in for the program's server-entry lookup: for its lifetime the communication library's
// lookup answers from a table of host nodes, and the table notes every name it was asked for.
#pragma once

#include "asf/srv_lookup.h"

#include <map>
#include <string>
#include <vector>

namespace test
{

// A node of the given fields; the connection type is the kind followed by the protocol.
asf_host_node host_node(const std::string &name, const std::string &kind,
                        const std::string &protocol, const std::string &host,
                        const std::string &service, const std::string &options = "");
// A group's own node.
asf_host_node group_node(const std::string &name, const std::string &options = "");

class HostTable
{
public:
    explicit HostTable(std::vector<asf_host_node> nodes = {});
    ~HostTable();
    HostTable(const HostTable &) = delete;
    HostTable &operator=(const HostTable &) = delete;

    void add(const asf_host_node &node) { nodes_[node.name] = node; }
    // An answer other than a node (-1, -25555, ...) for the name.
    void fail(const std::string &name, int code) { failures_[name] = code; }
    const std::vector<std::string> &asked() const { return asked_; }

private:
    static int lookup(void *hosts, const char *name, void *node);

    std::map<std::string, asf_host_node> nodes_;
    std::map<std::string, int> failures_;
    std::vector<std::string> asked_;
    asf_lookup_hook saved_;
};

} // namespace test

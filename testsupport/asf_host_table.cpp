// The table-driven server-entry lookup of the tests.
#include "testsupport/asf_host_table.h"

#include <cstring>

namespace test
{

namespace
{

HostTable *current = nullptr;

template <size_t N> void put(char (&field)[N], const std::string &text)
{
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

} // namespace

asf_host_node host_node(const std::string &name, const std::string &kind,
                        const std::string &protocol, const std::string &host,
                        const std::string &service, const std::string &options)
{
    asf_host_node node{};
    put(node.name, name);
    put(node.connection_type, kind + protocol);
    put(node.kind, kind);
    put(node.protocol, protocol);
    put(node.host, host);
    put(node.service, service);
    put(node.options, options);
    return node;
}

asf_host_node group_node(const std::string &name, const std::string &options)
{
    asf_host_node node = host_node(name, "", "", "", "", options);
    put(node.connection_type, "group");
    return node;
}

HostTable::HostTable(std::vector<asf_host_node> nodes) : saved_(asf_server_lookup)
{
    for (const asf_host_node &node : nodes)
        add(node);
    current = this;
    asf_server_lookup = lookup;
}

HostTable::~HostTable()
{
    asf_server_lookup = saved_;
    current = nullptr;
}

int HostTable::lookup(void *, const char *name, void *node)
{
    current->asked_.push_back(name);
    if (const auto failure = current->failures_.find(name); failure != current->failures_.end())
        return failure->second;
    const auto found = current->nodes_.find(name);
    if (found == current->nodes_.end())
        return ASF_E_NOT_FOUND;
    *static_cast<asf_host_node *>(node) = found->second;
    return 0;
}

} // namespace test

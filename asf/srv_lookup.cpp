// The server lookup: from what the caller names to a server list, through the program's lookup
// hook, the SQLHOSTS groups and the DBPATH search.
//
// What the hook and the registry hand over is outside input: every fixed field of a node is cut to
// its size before it is used, and a node list is always freed by whoever built it.
#include "asf/srv_lookup.h"

#include "asf/asf.h"
#include "asf/srv_host.h"
#include "clientrt/environment.h"
#include "common/program_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{

int64_t time_now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

template <size_t N> void terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}

void terminate_node(asf_host_node &node)
{
    terminate(node.name);
    terminate(node.connection_type);
    terminate(node.kind);
    terminate(node.protocol);
    terminate(node.host);
    terminate(node.service);
    terminate(node.options);
    node.next = nullptr;
}

// The hook's node, or its failure.
int ask_hook(void *hosts, const char *name, asf_host_node &node)
{
    node = {};
    const int result = asf_server_lookup(hosts, name, &node);
    terminate_node(node);
    return result;
}

// A field of a member record, which need not be terminated.
template <size_t N> void copy_member_field(char (&field)[N], const char *record, size_t size)
{
    const size_t length = strnlen(record, size);
    const size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(field, record, n);
    field[n] = '\0';
}

// DELVANTASERVER as a server name, or its error.
int default_server(std::string &name)
{
    const char *value = env_get("DELVANTASERVER");
    if (!value || !*value)
        return ASF_E_SERVER_UNSET;
    if (std::strlen(value) > ASF_SERVER_NAME_MAX)
        return ASF_E_SERVER_LONG;
    name = value;
    return 0;
}

asf_host_node *node_from_record(const char *record)
{
    auto *node = static_cast<asf_host_node *>(asf_zalloc(0, sizeof(asf_host_node)));
    if (!node)
        return nullptr;
    copy_member_field(node->name, record, 19);
    copy_member_field(node->host, record + 19, 19);
    copy_member_field(node->service, record + 38, 19);
    copy_member_field(node->connection_type, record + 57, 19);
    copy_member_field(node->options, record + 76, 20);
    char type[20];
    copy_member_field(type, record + 57, 19);
    const size_t length = std::strlen(type);
    // A type of just a protocol has the own, empty prefix.
    if (length >= 6) {
        std::strcpy(node->protocol, type + length - 6);
        const size_t prefix = length - 6 < 8 ? length - 6 : 8;
        std::memcpy(node->kind, type, prefix);
        node->kind[prefix] = '\0';
    }
    return node;
}

int fail(asf_call_context *context, int32_t code)
{
    context->code = code;
    return -1;
}

} // namespace

asf_lookup_hook asf_server_lookup = server_entry_lookup_stub;
asf_random_terms asf_random = {std::rand, time_now, asf_os_thread_id};
asf_group_reader asf_read_group_members = asf_registry_group_members;

int asf_hosts_open()
{
    return 1;
}

void asf_hosts_close(int) {}

int asf_srv_init_hook()
{
    return 0;
}

int asf_srv_term_hook()
{
    return 0;
}

int32_t asf_random_start()
{
    // In unsigned arithmetic the product wraps instead of overflowing, and the top bit is dropped
    // so the value is never negative.
    uint32_t value = static_cast<uint32_t>(asf_random.rand()) *
                     static_cast<uint32_t>(asf_random.time());
    const uint32_t thread = asf_random.thread_id();
    value /= thread ? thread : 1;
    return static_cast<int32_t>(value & 0x7FFFFFFF);
}

int asf_get_user_name(char *buffer, size_t size)
{
    return buffer && asf_os_login_name(buffer, size) == 0 && buffer[0] ? 0 : -1;
}

void asf_free_nodes(asf_host_node *nodes)
{
    while (nodes) {
        asf_host_node *next = nodes->next;
        asf_free(0, nodes);
        nodes = next;
    }
}

int asf_read_server_entries(void *hosts, const char *group, const asf_host_node *group_node,
                            asf_host_node **out)
{
    *out = nullptr;
    std::string name;
    if (group) {
        name = group;
    } else if (const int error = default_server(name)) {
        return error;
    }
    asf_host_node asked;
    if (!group_node) {
        if (const int result = ask_hook(hosts, name.c_str(), asked))
            return result;
        group_node = &asked;
    }
    asf_server_options options;
    if (const int result = asf_parse_options(group_node, &options))
        return result;
    asf_free(0, options.csm);

    std::string records;
    const int32_t read = asf_read_group_members(name.c_str(), records);
    std::vector<asf_host_node *> nodes;
    for (size_t at = 0; read == 0 && at + ASF_MEMBER_RECORD_SIZE <= records.size();
         at += ASF_MEMBER_RECORD_SIZE) {
        asf_host_node *node = node_from_record(records.data() + at);
        if (!node) {
            for (asf_host_node *made : nodes)
                asf_free(0, made);
            return ASF_E_MEMORY;
        }
        nodes.push_back(node);
    }
    if (nodes.empty())
        return group ? ASF_E_NOT_FOUND : ASF_E_NO_SERVER;

    size_t first = 0;
    if (options.random_start)
        first = static_cast<size_t>(asf_random_start()) % nodes.size();
    // The ring stays as it is; only its start moves.
    for (size_t i = 0; i + 1 < nodes.size(); i++)
        nodes[(first + i) % nodes.size()]->next = nodes[(first + i + 1) % nodes.size()];
    nodes[(first + nodes.size() - 1) % nodes.size()]->next = nullptr;
    *out = nodes[first];
    return 0;
}

int asf_srv_lookup(asf_call_context *context, int mode, const asf_lookup_identity *identity,
                   const asf_address_value *address, asf_server_list **out)
{
    if (!context)
        return -1;
    if (out)
        *out = nullptr;
    context->code = context->second_code = 0;
    if (asf_lookup_args_check(context, identity, address, out) != 0)
        return fail(context, ASF_E_PARAMETER);
    auto *list = static_cast<asf_server_list *>(asf_zalloc(0, sizeof(asf_server_list)));
    if (!list)
        return fail(context, ASF_E_MEMORY);

    asf_lookup_identity id = *identity;
    char user[257];
    if (id.type == ASF_ID_NONE || (id.type == ASF_ID_USER && !id.user)) {
        if (asf_get_user_name(user, sizeof user) != 0) {
            asf_free_server_list(0, list);
            return fail(context, ASF_E_NO_USER);
        }
        id = {ASF_ID_CURRENT, user, nullptr, {0, 0}};
    }

    char server[ASF_SERVER_NAME_MAX + 1] = "", database[ASF_DATABASE_MAX + 1] = "";
    bool slashes = false;
    int result = 0;
    std::string name;
    if (address->type == ASF_NAME_LITERAL) {
        result = asf_entry_from_address(list, &id, 0, address);
    } else {
        if (address->type == ASF_NAME_DATABASE) {
            result = asf_split_db_server(address->text, server, database);
            int none;
            asf_find_server_sep(address->text, &none);
            slashes = none != 0 && std::strncmp(address->text, "//", 2) == 0;
        }
        const bool named = server[0] != '\0';
        if (result == 0)
            result = named ? (name = server, 0) : default_server(name);
        const int hosts_handle = asf_hosts_open();
        void *hosts = reinterpret_cast<void *>(static_cast<intptr_t>(hosts_handle));
        asf_host_node node;
        asf_host_node *members = nullptr;
        if (result == 0)
            result = ask_hook(hosts, name.c_str(), node);
        const asf_host_node *nodes = &node;
        if (result == 0 && std::strcmp(node.connection_type, "group") == 0) {
            result = asf_read_server_entries(hosts, named ? server : nullptr, &node, &members);
            nodes = members;
        }
        if (result == 0 && slashes &&
            (std::strcmp(nodes->kind, "mv") == 0 || std::strcmp(nodes->kind, "mw") == 0) &&
            database[0] == '/' && !std::strchr(database + 1, '/'))
            std::memmove(database, database + 1, std::strlen(database));
        if (result == 0) {
            if ((named && !database[0]) || address->type == ASF_NAME_NO_DATABASE) {
                result = asf_entries_from_nodes(hosts, nodes, ASF_MAX_SERVERS, nullptr, &id,
                                                list, server, 0);
            } else {
                result = asf_entries_from_nodes(hosts, nodes, ASF_MAX_SERVERS, database, &id,
                                                list, server, 0);
                if (result == 0 && mode != 1 && !named)
                    result = dbpath_search(hosts, database, nodes, &id, list);
            }
        }
        asf_free_nodes(members);
        asf_hosts_close(hosts_handle);
    }

    if (result == 0) {
        *out = list;
        return 0;
    }
    asf_free_server_list(0, list);
    if (result == -1)
        result = ASF_E_LOOKUP_HOOK;
    if (result == ASF_E_NOT_FOUND)
        std::snprintf(context->text, sizeof context->text, "%s", name.c_str());
    return fail(context, result);
}

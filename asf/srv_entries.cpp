// Server-list entries from host nodes: the address by which the server is reached (directly, through
// the gateway program for foreign server kinds, or a back-end program for the local pipe protocol)
// and the identity, with a password from .netrc for another host.
#include "asf/srv_lookup.h"

#include "asf/asf.h"
#include "asf/srv_host.h"
#include "clientrt/environment.h"
#include "clientrt/trusted_hosts.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr size_t GATEWAY_HOST_MAX = 259;
constexpr size_t GATEWAY_SERVICE_MAX = 131;
constexpr size_t PIPE_SERVICE_MAX = 128;
constexpr char PIPE_PROTOCOL[] = "ipcpip";

// The product directory with a '/' after it.
std::string product_dir()
{
    const char *dir = env_get("DUDODAZAVUD");
    std::string path = dir && *dir ? dir : "/usr/delvanta";
    if (path.back() != '/')
        path += '/';
    return path;
}

template <size_t N> void copy_field(char (&field)[N], const char *text)
{
    const size_t length = strnlen(text, N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

bool asf_is_foreign_kind(const char *kind)
{
    for (const char *own : {"", "mv", "mw", "qx", "dr", "raw"})
        if (std::strcmp(kind, own) == 0)
            return false;
    return true;
}

int asf_pipe_engine_serves(const asf_host_node *)
{
    return 0;
}

int asf_is_local_host(const char *host)
{
    char name[257];
    if (!host || asf_os_host_name(name, sizeof name) != 0)
        return 0;
    return equal_ignoring_ascii_case(host, name) ? 1 : 0;
}

int asf_node_address(const asf_host_node *node, char **out)
{
    *out = nullptr;
    std::string host = node->host, service = node->service, protocol = node->protocol;
    const std::string original = host + '|' + service + '|' + protocol;
    if (asf_is_foreign_kind(node->kind)) {
        host = std::string("||") + PIPE_PROTOCOL + '&' + original + "&qx&" + node->kind;
        service = product_dir() + "bin/tarnlow " + node->kind + ' ' + node->protocol;
        protocol = PIPE_PROTOCOL;
        if (host.size() > GATEWAY_HOST_MAX || service.size() > GATEWAY_SERVICE_MAX)
            return -1;
    } else if (asf_pipe_engine_serves(node)) {
        host = std::string("||") + PIPE_PROTOCOL + '&' + original;
        service = product_dir() + "bin/quennip " + node->protocol;
        protocol = PIPE_PROTOCOL;
        if (host.size() > GATEWAY_HOST_MAX || service.size() > GATEWAY_SERVICE_MAX)
            return -1;
    } else if (protocol == PIPE_PROTOCOL) {
        if (service.empty() || service[0] != '/')
            service = product_dir() + (service.find('/') == std::string::npos ? "lib/" : "") +
                      service;
        if (service.size() > PIPE_SERVICE_MAX)
            return -1;
    }
    *out = asf_strdup(0, (host + '|' + service + '|' + protocol).c_str());
    return *out ? 0 : ASF_E_MEMORY;
}

int asf_entry_identity(const char *node_host, const asf_lookup_identity *identity,
                       asf_server_entry *entry)
{
    if (!identity || !identity->user || !entry)
        return -1;
    entry->identity_type = identity->type;
    entry->identity_words[0] = identity->words[0];
    entry->identity_words[1] = identity->type == ASF_ID_WORDS ? identity->words[1] : 0;
    std::string user = identity->user;
    std::string password = identity->password ? identity->password : "";

    if (password.empty() && (identity->type == ASF_ID_USER || identity->type == ASF_ID_CURRENT) &&
        (entry->options.flags & 1) && !asf_is_local_host(node_host)) {
        char login[NETRC_WORD_SIZE], found[NETRC_WORD_SIZE];
        if (netrc_lookup(node_host, nullptr, login, found) == 0 && found[0]) {
            entry->identity_type = ASF_ID_USER;
            password = found;
            if (login[0])
                user = login;
        }
    }
    entry->user = asf_strdup(0, user.c_str());
    entry->password = password.empty() ? nullptr : asf_strdup(0, password.c_str());
    return entry->user && (password.empty() || entry->password) ? 0 : ASF_E_MEMORY;
}

int asf_lookup_args_check(asf_call_context *, const asf_lookup_identity *identity,
                          const asf_address_value *address, asf_server_list **out)
{
    if (!identity || !address || !out)
        return -1;
    const bool named = address->text && *address->text;
    const bool address_ok = address->type == ASF_NAME_DEFAULT ||
                            address->type == ASF_NAME_NO_DATABASE ||
                            ((address->type == ASF_NAME_LITERAL ||
                              address->type == ASF_NAME_DATABASE) &&
                             named);
    const bool identity_ok = identity->type == ASF_ID_NONE || identity->type == ASF_ID_USER ||
                             identity->type == ASF_ID_WORDS;
    return address_ok && identity_ok ? 0 : -1;
}

int asf_entry_from_node(void *hosts, const asf_host_node *node, const char *database,
                        const asf_lookup_identity *identity, asf_server_list *list,
                        const char *server_name, int32_t error)
{
    (void)hosts;
    if (!node || !list || list->count < 0 || list->count > ASF_MAX_SERVERS - 1)
        return -1;
    std::string text = database ? database : "";
    if (std::strcmp(node->kind, "qx") == 0 && !text.empty() && (!server_name || !*server_name) &&
        asf_is_local_host(node->host)) {
        asf_host_node local;
        char directory[ASF_DATABASE_MAX + 1];
        if (dbpath_local_node(node, text.c_str(), &local, directory) != 0)
            return -1;
        text = directory;
    }
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();

    asf_server_entry &entry = list->entries[list->count];
    entry = {};
    entry.error = error;
    copy_field(entry.server_kind, node->kind);
    copy_field(entry.protocol, asf_is_foreign_kind(node->kind) ? PIPE_PROTOCOL : node->protocol);
    int result = asf_parse_options(node, &entry.options);
    if (result == 0) {
        entry.server_name = asf_strdup(0, node->name);
        entry.database = asf_strdup(0, text.c_str());
        if (!entry.server_name || !entry.database)
            result = ASF_E_MEMORY;
    }
    if (result == 0 && error == 0) {
        entry.address.type = 1;
        result = asf_node_address(node, &entry.address.text);
        if (result == 0)
            result = asf_entry_identity(node->host, identity, &entry);
    }
    return asf_finish_entry(list, result);
}

int asf_finish_entry(asf_server_list *list, int result)
{
    asf_server_entry &entry = list->entries[list->count];
    if (result != 0) {
        asf_free_server_entry(0, &entry, 0);
        entry = {};
        return result;
    }
    list->count++;
    return 0;
}

int asf_entries_from_nodes(void *hosts, const asf_host_node *nodes, int n, const char *database,
                           const asf_lookup_identity *identity, asf_server_list *list,
                           const char *server_name, int32_t error)
{
    for (const asf_host_node *node = nodes; node && n > 0; node = node->next, n--)
        if (const int result =
                asf_entry_from_node(hosts, node, database, identity, list, server_name, error))
            return result;
    return 0;
}

// The names a caller gives: "database@server", "//server/database" or a database alone, and the
// literal address "host|service|protocol[|options]".
//
// The '@' is searched for by whole characters of the client locale, so a byte of a multibyte
// character that happens to be '@' never splits a name.
#include "asf/srv_lookup.h"

#include "asf/asf.h"
#include "asf/srv_chars.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{

bool is_white(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

size_t up_to_white(const char *text)
{
    size_t n = 0;
    while (text[n] && !is_white(text[n]))
        n++;
    return n;
}

bool copy_part(char *out, size_t max, const char *text, size_t length)
{
    if (length > max)
        return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

} // namespace

int asf_find_server_sep(const char *name, int *error)
{
    int ignored;
    int &status = error ? *error : ignored;
    status = -1;
    if (!name)
        return 0;
    for (const char *p = name; *p;) {
        const int length = asf_char_length(p);
        if (length < 0) {
            status = -2;
            return 0;
        }
        if (length == 1 && *p == '@') {
            status = 0;
            return static_cast<int>(p - name);
        }
        p += length;
    }
    return 0;
}

int asf_split_db_server(const char *name, char *server, char *database)
{
    if (!name || !server || !database)
        return -1;
    server[0] = database[0] = '\0';
    if (!*name)
        return 0;
    int error;
    const int at = asf_find_server_sep(name, &error);
    if (error == -2)
        return ASF_E_NAME_PART;
    if (error == 0) {
        const char *after = name + at + 1;
        if (!copy_part(database, ASF_DATABASE_MAX, name, at) ||
            !copy_part(server, ASF_SERVER_NAME_MAX, after, up_to_white(after)))
            return ASF_E_NAME_PART;
        return 0;
    }
    if (name[0] == '/' && name[1] == '/') {
        const char *start = name + 2;
        const char *slash = std::strchr(start, '/');
        const size_t length = slash ? slash - start : std::strlen(start);
        if (!copy_part(server, ASF_SERVER_NAME_MAX, start, length))
            return ASF_E_SERVER_PART;
        const char *rest = start + length;
        if (!copy_part(database, ASF_DATABASE_MAX, rest, up_to_white(rest)))
            return ASF_E_NAME_PART;
        return 0;
    }
    return copy_part(database, ASF_DATABASE_MAX, name, std::strlen(name)) ? 0 : ASF_E_NAME_PART;
}

int asf_entry_from_address(asf_server_list *list, const asf_lookup_identity *identity,
                           int32_t error, const asf_address_value *address)
{
    if (!list || !address || !address->text || list->count < 0 ||
        list->count >= ASF_MAX_SERVERS)
        return -1;
    const std::string text = address->text;
    size_t bars[3], from = 0;
    for (size_t &bar : bars) {
        bar = text.find('|', from);
        if (bar == std::string::npos && &bar != &bars[2])
            return -1;
        from = bar + 1;
    }
    const std::string host = text.substr(0, bars[0]);
    const std::string service = text.substr(bars[0] + 1, bars[1] - bars[0] - 1);
    const std::string protocol = text.substr(bars[1] + 1, bars[2] == std::string::npos
                                                              ? std::string::npos
                                                              : bars[2] - bars[1] - 1);
    if (host.empty() || service.empty() || protocol.empty())
        return -1;

    asf_host_node node{};
    asf_server_entry &entry = list->entries[list->count];
    if (protocol.size() >= sizeof entry.protocol || host.size() >= sizeof node.host)
        return -1;
    std::strcpy(node.host, host.c_str());
    std::strcpy(node.protocol, protocol.c_str());
    if (bars[2] != std::string::npos) {
        const std::string options = text.substr(bars[2] + 1);
        if (options.size() >= sizeof node.options)
            return ASF_E_OPTIONS;
        std::strcpy(node.options, options.c_str());
    }

    entry = {};
    if (const int result = asf_parse_options(&node, &entry.options))
        return result;
    std::strcpy(entry.protocol, node.protocol);
    entry.error = error;
    entry.address.type = 1;
    entry.server_name = asf_strdup(0, host.c_str());
    entry.address.text = asf_strdup(0, text.substr(0, bars[1] + 1 + protocol.size()).c_str());
    int result = entry.server_name && entry.address.text ? 0 : ASF_E_MEMORY;
    if (result == 0)
        result = asf_entry_identity(node.host, identity, &entry);
    return asf_finish_entry(list, result);
}

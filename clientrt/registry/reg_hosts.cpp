// Server entries and groups, on this machine or another.
#include "clientrt/registry/reg_hosts.h"

#include "clientrt/registry/reg_access.h"
#include "clientrt/registry/reg_strings.h"

namespace
{

constexpr std::string_view GROUP_PROTOCOL = "group";

struct hosts_key {
    key_handle connection; // to another machine; outlives the key
    key_handle key;
};

// The key is empty when it cannot be opened.
hosts_key open_hosts(const char *machine, int32_t kind, int32_t mode)
{
    HKEY root;
    if (reg_connect_machine(machine, &root) != 0)
        return {};
    if (root != HKEY_LOCAL_MACHINE) {
        hosts_key remote{key_handle(root), reg_kind_key(root, kind, mode)};
        if (remote.key)
            return remote;
    }
    return {{}, reg_kind_key(HKEY_LOCAL_MACHINE, kind, mode)};
}

bool is_hosts_kind(char kind)
{
    return kind == REG_KIND_SQLHOSTS || kind == REG_KIND_OSAHOSTS;
}

template <typename Entry> int32_t transfer_values(HKEY key, int32_t mode, Entry &entry)
{
    const std::pair<int32_t, std::span<char>> fields[] = {{REG_ID_HOST, entry.host},
                                                          {REG_ID_SERVICE, entry.service},
                                                          {REG_ID_PROTOCOL, entry.protocol},
                                                          {REG_ID_OPTIONS, entry.options}};
    for (const auto &[id, field] : fields)
        if (const int32_t error = reg_transfer(key, mode, id, field))
            return error;
    return 0;
}

int32_t process_entry(HKEY hosts, int32_t mode, sqlhosts_entry &entry)
{
    if (!is_subkey_name(entry.name))
        return ERROR_INVALID_PARAMETER;
    if (mode == REG_MODE_DELETE) {
        const int32_t result = reg_delete_tree(hosts, entry.name);
        return result == ERROR_FILE_NOT_FOUND ? 0 : result;
    }
    key_handle key;
    if (const int32_t error = reg_subkey(hosts, entry.name, mode, key))
        return error;
    return transfer_values(key.get(), mode, entry);
}

// Opens an entry, and leaves it open only if it is a group.
int32_t open_if_group(HKEY hosts, const char *name, key_handle &group)
{
    char protocol[SQLHOSTS_FIELD_SIZE];
    uint32_t size = sizeof protocol;
    int32_t result = reg_subkey(hosts, name, REG_MODE_READ, group);
    if (result == 0)
        result = reg_query(group.get(), reg_string(REG_ID_PROTOCOL), protocol, size);
    if (result != 0 || protocol != GROUP_PROTOCOL)
        group.reset();
    return result;
}

key_handle open_group(HKEY hosts, const char *name)
{
    key_handle group;
    open_if_group(hosts, name, group);
    return group;
}

} // namespace

int32_t DlvtRegSqlHostsEx(const char *machine, int32_t mode, char kind, int32_t count,
                          sqlhosts_entry *entries)
{
    if (!is_record_mode(mode) || !is_hosts_kind(kind) || count <= 0 || !entries)
        return ERROR_INVALID_PARAMETER;
    const hosts_key hosts = open_hosts(machine, kind, mode);
    if (!hosts.key)
        return REG_NO_KEY;

    int32_t first_error = 0;
    for (sqlhosts_entry &entry : std::span(entries, count)) {
        const int32_t result = process_entry(hosts.key.get(), mode, entry);
        if (first_error == 0)
            first_error = result;
        if (result != 0 && mode != REG_MODE_DELETE)
            break;
    }
    return first_error;
}

int32_t DlvtRegSqlHosts(const char *machine, int32_t mode, char kind, sqlhosts_short_entry *entry)
{
    if (!entry)
        return ERROR_INVALID_PARAMETER;
    constexpr size_t before_last_terminator = sizeof *entry - 1;
    sqlhosts_entry full{};
    std::memcpy(&full, entry, before_last_terminator);
    if (const int32_t error = DlvtRegSqlHostsEx(machine, mode, kind, 1, &full))
        return error;
    std::memcpy(entry, &full, before_last_terminator);
    std::span(entry->options).back() = '\0';
    return 0;
}

int32_t DlvtRegSqlHostsEnum(const char *machine, char kind, char *buffer, uint32_t *size,
                            uint32_t *count)
{
    if (!is_hosts_kind(kind) || !size)
        return ERROR_INVALID_PARAMETER;
    const hosts_key hosts = open_hosts(machine, kind, REG_MODE_READ);
    if (!hosts.key)
        return REG_NO_KEY;
    return reg_list_subkeys(hosts.key.get(), SQLHOSTS_FIELD_SIZE, buffer, size, count);
}

int32_t DlvtRegNoGroups(const char *machine, uint32_t *count)
{
    uint32_t size = 0;
    return count ? DlvtRegGroupsEnum(machine, nullptr, &size, count) : ERROR_INVALID_PARAMETER;
}

int32_t DlvtRegGroupsEnum(const char *machine, char *buffer, uint32_t *size, uint32_t *count)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    const hosts_key hosts = open_hosts(machine, REG_KIND_SQLHOSTS, REG_MODE_READ);
    if (!hosts.key)
        return REG_NO_KEY;

    packed_list list(buffer, *size);
    const int32_t result =
        reg_for_each_subkey(hosts.key.get(), SQLHOSTS_FIELD_SIZE, [&](const char *name) {
            key_handle group;
            const int32_t error = open_if_group(hosts.key.get(), name, group);
            if (group)
                list.add({name});
            return error;
        });
    return list.finish(result, size, count);
}

int reg_is_group(reg_key hosts, const char *name)
{
    return open_group(hosts, name) ? 1 : 0;
}

uint32_t reg_group_member_count(reg_key hosts, const char *name)
{
    DWORD count = 0;
    if (const key_handle group = open_group(hosts, name))
        RegQueryInfoKeyA(group.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
    return count;
}

int32_t reg_group_members(reg_key hosts, const char *group, sqlhosts_short_entry *members,
                          uint32_t *count)
{
    const uint32_t room = std::exchange(*count, 0);
    const key_handle group_key = open_group(hosts, group);
    if (!group_key)
        return REG_BAD_REQUEST;

    int32_t read_error = 0;
    const int32_t result =
        reg_for_each_subkey(group_key.get(), SQLHOSTS_FIELD_SIZE, [&](const char *name) -> int32_t {
            key_handle entry;
            if (reg_subkey(hosts, name, REG_MODE_READ, entry) != 0)
                return 0;
            if (*count == room)
                return ERROR_MORE_DATA;
            sqlhosts_short_entry &member = members[(*count)++] = {};
            std::strcpy(member.name, name);
            if (const int32_t error = transfer_values(entry.get(), REG_MODE_READ, member))
                read_error = error;
            return 0;
        });
    if (result != 0)
        return result;
    return *count == 0 ? REG_BAD_REQUEST : read_error;
}

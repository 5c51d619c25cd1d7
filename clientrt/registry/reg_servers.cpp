// Lists the installed servers and reads where each keeps its files.
#include "clientrt/registry/reg_servers.h"

#include "clientrt/registry/reg_access.h"
#include "clientrt/registry/reg_strings.h"

#include <cstdio>

namespace
{

constexpr size_t SERVER_NAME_SIZE = 38;
constexpr size_t SETTING_SIZE = 128; // the longest that a record takes over

key_handle open_existing(const char *path)
{
    key_handle key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, key.put());
    return key;
}

key_handle open_environment(const char *server)
{
    reg_path path;
    return reg_environment_path(server, path) ? open_existing(path) : key_handle();
}

// Version numbers and other bookkeeping share the servers' key.
bool is_server_name(const char *name)
{
    return !std::strchr("0123456789*-.", name[0]) && _stricmp(name, "USERS") != 0;
}

char *setting_field(server_info_texts &texts, std::string_view name)
{
    if (name == "DUDODAZAVUD")
        return texts.product_dir;
    if (name == "MVCONFIG")
        return texts.config_file;
    return name == "DELVANTASQLHOSTS" ? texts.host_file : nullptr;
}

// False when the name is too long for the record.
bool read_host(const char *server, server_info_texts &texts)
{
    reg_path path;
    std::snprintf(path, sizeof path, "SOFTWARE\\DELVANTA\\SQLHOSTS\\%s", server);
    const key_handle entry = open_existing(path);
    char host[sizeof texts.host] = "";
    const int32_t result = entry ? reg_transfer(entry.get(), REG_MODE_READ, REG_ID_HOST, host) : 0;
    if (host[0])
        std::strcpy(texts.host, host);
    return result != ERROR_MORE_DATA;
}

int32_t read_server_info(const char *server, server_info_texts &texts)
{
    for (char *field :
         {texts.product_dir, texts.config_file, texts.host_file, texts.reserved, texts.host})
        std::strcpy(field, "<Unknown>");
    const key_handle environment = open_environment(server);
    if (!environment)
        return REG_NO_KEY;

    bool all_fit = read_host(server, texts);
    const int32_t result =
        reg_for_each_value(environment.get(), [&](const char *name, const char *text) {
            char *field = setting_field(texts, name);
            if (field && std::strlen(text) < SETTING_SIZE)
                std::strcpy(field, text);
            else if (field)
                all_fit = false;
        });
    return result == 0 && !all_fit ? ERROR_MORE_DATA : result;
}

} // namespace

int32_t DlvtGetInstalledServerNames(char *buffer, int32_t size, int32_t *count)
{
    if (!buffer || size < 0 || !count)
        return 0;
    std::memset(buffer, 0, size);
    *count = 0;
    const key_handle servers = open_existing(REG_SERVERS_KEY);
    if (!servers)
        return 0;

    int32_t length = 0;
    const int32_t result =
        reg_for_each_subkey(servers.get(), SERVER_NAME_SIZE, [&](const char *name) -> int32_t {
            if (!is_server_name(name))
                return 0;
            if (std::ssize(std::string_view(name)) + 1 >= size - length)
                return ERROR_MORE_DATA;
            length += std::sprintf(buffer + length, "%s\n", name);
            ++*count;
            return 0;
        });
    return result == ERROR_MORE_DATA ? result : 1;
}

int32_t DlvtGetDlvtDirForServer(const char *server, char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    const key_handle environment = open_environment(server);
    uint32_t room = size;
    return environment && reg_query(environment.get(), "DUDODAZAVUD", buffer, room) == 0;
}

int32_t DlvtGetServerInfo(const char *server, server_info_record *record)
{
    if (!record)
        return ERROR_INVALID_PARAMETER;
    int32_t *words = record->words;
    words[0] = 0;
    words[1] = words[2] = words[4] = -1;
    return read_server_info(server, record->texts);
}

int32_t dvDlvtGetServerInfo(const char *server, dv_server_info_record *record)
{
    if (!record)
        return ERROR_INVALID_PARAMETER;
    int32_t *words = record->words;
    words[0] = 0;
    words[1] = 1;
    words[2] = words[4] = words[5] = -1;
    return read_server_info(server, record->texts);
}

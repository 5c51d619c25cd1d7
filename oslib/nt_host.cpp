// Host names qualified with the TCP/IP domain, host and service lookups, the computer name.
//
// The domain comes from the Tcpip service's "Domain" value, read once per process; anything but a
// string value counts as no domain. A reverse lookup's entry is copied into one block per thread
// so that its name can be qualified without touching Windows Sockets' own per-thread entry.
#include "oslib/nt_host.h"

#include "common/win_handle.h"
#include "oslib/nt_api.h"
#include "oslib/nt_host_seam.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

nt_host_calls nt_host;

namespace
{

constexpr char domain_key[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr DWORD domain_size = 256;

std::mutex domain_lock;
bool domain_read;
std::string domain;

std::once_flag sockets_once;
bool sockets_started;

std::string read_domain()
{
    key_handle key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, domain_key, 0, KEY_QUERY_VALUE, key.put()))
        return {};
    char value[domain_size + 1] = {};
    DWORD type, size = domain_size;
    if (RegQueryValueExA(key.get(), "Domain", nullptr, &type, reinterpret_cast<BYTE *>(value),
                         &size) ||
        type != REG_SZ)
        return {};
    value[size < domain_size ? size : domain_size - 1] = '\0'; // the value may lack its own
    return value;
}

std::string tcpip_domain()
{
    const std::lock_guard guard(domain_lock);
    if (!domain_read) {
        domain = read_domain();
        domain_read = true;
    }
    return domain;
}

std::string qualified(const char *name)
{
    std::string result = name;
    if (result.find('.') == result.npos) {
        const std::string suffix = tcpip_domain();
        if (!suffix.empty())
            result += '.' + suffix;
    }
    return result;
}

bool start_sockets()
{
    std::call_once(sockets_once, [] {
        WSADATA data;
        sockets_started = nt_host.wsa_startup(0x0101, &data) == 0;
    });
    return sockets_started;
}

bool lower_computer_name(std::string &name)
{
    char buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof buffer;
    if (!nt_host.get_computer_name(buffer, &size))
        return false;
    name.assign(buffer, size);
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

int put_name(char *buffer, int size, const std::string &name)
{
    if (static_cast<size_t>(size) <= name.size())
        return nt_fail(NT_EINVAL);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

size_t list_length(char **list)
{
    size_t count = 0;
    while (list && list[count])
        count++;
    return count;
}

// The entry with the given name, and everything it points at, in one malloc block.
hostent *copy_entry(const hostent &from, const std::string &name)
{
    const size_t aliases = list_length(from.h_aliases), addresses = list_length(from.h_addr_list);
    const size_t length = from.h_length > 0 ? from.h_length : 0;
    size_t size = sizeof(hostent) + (aliases + addresses + 2) * sizeof(char *) +
                  addresses * length + name.size() + 1;
    for (size_t i = 0; i < aliases; i++)
        size += std::strlen(from.h_aliases[i]) + 1;

    auto *block = static_cast<char *>(std::malloc(size));
    if (!block)
        return nullptr;
    auto *entry = reinterpret_cast<hostent *>(block);
    auto **pointers = reinterpret_cast<char **>(block + sizeof(hostent));
    char *data = reinterpret_cast<char *>(pointers + aliases + addresses + 2);
    const auto append = [&data](const void *bytes, size_t count) {
        char *start = data;
        std::memcpy(data, bytes, count);
        data += count;
        return start;
    };

    *entry = from;
    entry->h_name = append(name.c_str(), name.size() + 1);
    entry->h_aliases = pointers;
    for (size_t i = 0; i < aliases; i++)
        *pointers++ = append(from.h_aliases[i], std::strlen(from.h_aliases[i]) + 1);
    *pointers++ = nullptr;
    entry->h_addr_list = pointers;
    for (size_t i = 0; i < addresses; i++)
        *pointers++ = append(from.h_addr_list[i], length);
    *pointers = nullptr;
    return entry;
}

void lookup_result(bool found)
{
    tls_block.nt_errno = found ? 0 : nt_socket_error();
}

} // namespace

void nt_host_forget_domain()
{
    const std::lock_guard guard(domain_lock);
    domain_read = false;
}

int nt_gethostname(char *buffer, int size)
{
    std::string name;
    if (!start_sockets()) {
        if (lower_computer_name(name))
            return put_name(buffer, size, name);
        tls_block.nt_errno = NT_EFAULT;
    }
    char host[256];
    if (nt_host.get_host_name(host, sizeof host) != 0) {
        if (!lower_computer_name(name))
            return nt_fail(NT_EFAULT);
        return put_name(buffer, size, name);
    }
    host[sizeof host - 1] = '\0';
    return put_name(buffer, size, qualified(host));
}

int nt_hostname(char *buffer, int length)
{
    char name[255];
    if (length < 1 || nt_gethostname(name, sizeof name) != 0)
        return nt_fail(nt_socket_error());
    const size_t kept = std::min(std::strlen(name), static_cast<size_t>(length - 1));
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
    return 0;
}

hostent *nt_gethostbyname(const char *name)
{
    start_sockets();
    hostent *entry = nt_host.get_host_by_name(name);
    lookup_result(entry);
    return entry;
}

servent *nt_getservbyname(const char *name, const char *protocol)
{
    start_sockets();
    servent *entry = nt_host.get_serv_by_name(name, protocol);
    lookup_result(entry);
    return entry;
}

hostent *nt_gethostbyaddr(const char *address, int length, int type)
{
    start_sockets();
    const hostent *entry = nt_host.get_host_by_addr(address, length, type);
    if (!entry || !entry->h_name)
        return lookup_result(false), nullptr;
    hostent *copy = copy_entry(*entry, qualified(entry->h_name));
    if (!copy)
        return nt_fail(NT_ENOMEM), nullptr;
    std::free(tls_block.host_entry);
    tls_block.host_entry = copy;
    return copy;
}

int nt_tcpip_domain(char *buffer, int *size)
{
    const std::string text = tcpip_domain();
    const size_t kept = *size > 0 ? std::min(text.size(), static_cast<size_t>(*size - 1)) : 0;
    if (*size > 0) {
        std::memcpy(buffer, text.data(), kept);
        buffer[kept] = '\0';
    }
    *size = static_cast<int>(kept);
    return text.empty() ? 0 : 1;
}

const char *nt_computer_name()
{
    static char name[16];
    DWORD size = sizeof name;
    return nt_host.get_computer_name(name, &size) ? name : nullptr;
}

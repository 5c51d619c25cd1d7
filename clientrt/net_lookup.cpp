// Host and service lookups with retries, over the OS layer's lookups.
#include "clientrt/net_lookup.h"

#include "oslib/oslib.h"

#include <winsock.h>

#include <cstring>

namespace
{

constexpr int attempts = 31;
constexpr int attempts_without_pause = 17;

template <size_t Size> void copy_cut(char (&field)[Size], const char *text)
{
    const size_t length = text ? strnlen(text, Size - 1) : 0;
    if (length)
        std::memcpy(field, text, length);
    field[length] = '\0';
}

// Repeats the lookup while it fails without an error number.
template <typename Lookup> auto with_retries(Lookup lookup) -> decltype(lookup())
{
    for (int attempt = 1; attempt <= attempts; attempt++) {
        if (attempt > attempts_without_pause)
            thr_sleep_sec(1);
        tls_block.nt_errno = 0;
        if (auto *entry = lookup())
            return entry;
        if (tls_block.nt_errno != 0)
            break;
    }
    return nullptr;
}

bool holds_address(const hostent &entry, const void *address, int length)
{
    if (entry.h_length != length)
        return false;
    for (char **each = entry.h_addr_list; each && *each; each++)
        if (std::memcmp(*each, address, length) == 0)
            return true;
    return false;
}

int fill(net_host_record *record, const char *name, int type, int length, const void *address)
{
    if (!address || length < 0 || length > NET_ADDRESS_ROOM)
        return -1;
    copy_cut(record->name, name);
    record->address_type = type;
    record->address_length = length;
    std::memcpy(record->address, address, length);
    return 0;
}

} // namespace

int net_host_by_name(const char *name, net_host_record *record)
{
    const hostent *entry = with_retries([name] { return nt_gethostbyname(name); });
    if (!entry || !entry->h_addr_list)
        return -1;
    return fill(record, entry->h_name, entry->h_addrtype, entry->h_length, entry->h_addr_list[0]);
}

int net_serv_by_name(const char *service, const char *protocol, net_serv_record *record)
{
    const servent *entry =
        with_retries([service, protocol] { return nt_getservbyname(service, protocol); });
    if (!entry)
        return -1;
    copy_cut(record->name, entry->s_name);
    record->port = static_cast<uint16_t>(entry->s_port);
    copy_cut(record->protocol, entry->s_proto);
    return 0;
}

int net_host_by_addr(const void *address, int length, int type, net_host_record *record)
{
    if (!address || length < 0 || length > NET_ADDRESS_ROOM)
        return -1;
    const hostent *reverse = nt_gethostbyaddr(static_cast<const char *>(address), length, type);
    if (!reverse)
        return -1;
    char name[256];
    copy_cut(name, reverse->h_name);
    const hostent *forward = nt_gethostbyname(name);
    if (!forward || forward->h_addrtype != type || !holds_address(*forward, address, length))
        return -1;
    return fill(record, name, type, length, address);
}

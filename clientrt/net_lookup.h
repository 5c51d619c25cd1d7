// Host and service lookups into fixed records, for the communication library's transports.
//
// A forward lookup that fails without an error number is how a busy name server answers, so it is
// tried again: at most 31 attempts, with a one-second pause before each after the 17th. A failure
// with an error number ends at once. All return 0 or -1.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NET_ADDRESS_ROOM = 16; // bytes kept of an address; longer ones are refused

struct net_host_record {
    char name[256];                     // official name, cut to 255 characters, terminated
    int32_t address_type;               // AF_INET for the Internet
    int32_t address_length;             // bytes used of address
    uint8_t address[NET_ADDRESS_ROOM];  // the first address
};
static_assert(offsetof(net_host_record, address_type) == 256);
static_assert(offsetof(net_host_record, address_length) == 260);
static_assert(offsetof(net_host_record, address) == 264);

struct net_serv_record {
    char name[128];    // service name, cut to 127 characters, terminated
    int32_t port;      // in network byte order, as the lookup gives it
    char protocol[32]; // terminated, cut to fit
};
static_assert(offsetof(net_serv_record, port) == 128);
static_assert(offsetof(net_serv_record, protocol) == 132);

int net_host_by_name(const char *name, net_host_record *record);
int net_serv_by_name(const char *service, const char *protocol, net_serv_record *record);

// One attempt. The record gets the given address, length and type and the host's name; the owner
// of an address controls its reverse entry, so the name is given only when a forward lookup of it
// holds the address again.
int net_host_by_addr(const void *address, int length, int type, net_host_record *record);

// Host and service lookups through the OS layer's lookup seam, with the pauses counted.
#include "clientrt/net_lookup.h"
#include "oslib/nt_host_seam.h"
#include "oslib/oslib.h"
#include "oslib/thr_shim_seam.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace
{

// Counted by the replacement functions and set to zero for each test, and also between the parts
// of a test.
int lookups, pauses;
int lookup_error; // what a failing lookup leaves in WSAGetLastError
std::string long_name(300, 'n');
char peer[4] = {10, 0, 0, 7}, other[4] = {10, 0, 0, 8}, wide[20];
char *peer_list[] = {peer, nullptr}, *other_list[] = {other, nullptr}, *wide_list[] = {wide, nullptr};
char *no_aliases[] = {nullptr};

hostent *WINAPI failing_lookup(const char *)
{
    lookups++;
    WSASetLastError(lookup_error);
    return nullptr;
}

hostent *WINAPI failing_reverse_lookup(const char *, int, int)
{
    lookups++;
    WSASetLastError(lookup_error);
    return nullptr;
}

// "evil" claims the peer's address in its reverse entry; its forward entry holds another one.
hostent *WINAPI claimed_reverse_lookup(const char *, int, int)
{
    static hostent entry{const_cast<char *>("evil.corp"), no_aliases, AF_INET, 4, peer_list};
    return &entry;
}

// One static entry is rewritten by each call, as the system's own lookup does, so a caller must
// copy what it needs before it looks up again.
hostent *WINAPI forward_lookup(const char *name)
{
    static hostent entry;
    entry = {const_cast<char *>(name), no_aliases, AF_INET, 4, peer_list};
    if (std::string(name) == "evil.corp")
        entry.h_addr_list = other_list;
    if (std::string(name) == "long")
        entry.h_name = long_name.data();
    // Claims an address of 20 bytes, more than a record can hold.
    if (std::string(name) == "wide")
        entry.h_length = 20, entry.h_addr_list = wide_list;
    return &entry;
}

servent *WINAPI service_lookup(const char *, const char *)
{
    static servent entry{long_name.data(), no_aliases, static_cast<short>(htons(40000)),
                         const_cast<char *>("tcp")};
    return &entry;
}

// Takes the place of the real sleep, so the retries cost no time, and checks that each pause asks
// for one second.
void count_pause(uint32_t seconds)
{
    EXPECT_EQ(seconds, 1u);
    pauses++;
}

class Lookups : public testing::Test
{
protected:
    Lookups()
    {
        lookups = pauses = 0;
        thr_sleep_call = count_pause;
    }
    ~Lookups() override
    {
        // Puts back the real lookups and the real sleep; both are global and would otherwise reach
        // later tests.
        nt_host = {};
        thr_sleep_call = thr_sleep_real;
    }

    net_host_record host{};
    net_serv_record service{};
};

TEST_F(Lookups, AFailureWithoutAnErrorNumberIsTriedAgain)
{
    nt_host.get_host_by_name = failing_lookup;
    lookup_error = 0;
    EXPECT_EQ(net_host_by_name("busy", &host), -1);
    // With error 0 the lookup is repeated up to a fixed limit, and fewer than half of the attempts
    // are followed by a pause. A real error number, as below, ends it after the first attempt.
    EXPECT_EQ(lookups, 31);
    EXPECT_EQ(pauses, 14);

    lookups = pauses = 0;
    lookup_error = WSAHOST_NOT_FOUND;
    EXPECT_EQ(net_host_by_name("nowhere", &host), -1);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(tls_block.nt_errno, WSAHOST_NOT_FOUND);

    lookups = 0;
    lookup_error = 0;
    nt_host.get_host_by_addr = failing_reverse_lookup;
    EXPECT_EQ(net_host_by_addr(peer, 4, AF_INET, &host), -1);
    // A reverse lookup is not repeated, even though the error is 0 here as well.
    EXPECT_EQ(lookups, 1);
}

TEST_F(Lookups, RecordsHoldTheFirstAddressAndCutNames)
{
    ASSERT_EQ(net_host_by_name("localhost", &host), 0);
    EXPECT_EQ(host.address_type, AF_INET);
    EXPECT_EQ(host.address_length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(host.address), 4), "\x7f\0\0\x01"s);

    nt_host.get_host_by_name = forward_lookup;
    ASSERT_EQ(net_host_by_name("long", &host), 0);
    // The 300-character name is cut to 255 characters for a host and to 127 for a service.
    EXPECT_EQ(host.name, long_name.substr(0, 255));
    EXPECT_EQ(net_host_by_name("wide", &host), -1); // 20 bytes do not fit the record

    nt_host.get_serv_by_name = service_lookup;
    ASSERT_EQ(net_serv_by_name("svc", "tcp", &service), 0);
    EXPECT_EQ(service.name, long_name.substr(0, 127));
    // The port stays in network byte order.
    EXPECT_EQ(service.port, htons(40000));
    EXPECT_STREQ(service.protocol, "tcp");
}

TEST_F(Lookups, AReverseNameCountsOnlyWhenItsForwardLookupHoldsTheAddress)
{
    nt_host.get_host_by_addr = claimed_reverse_lookup;
    nt_host.get_host_by_name = forward_lookup;
    EXPECT_EQ(net_host_by_addr(other, 4, AF_INET, &host), 0);
    EXPECT_STREQ(host.name, "evil.corp");
    EXPECT_EQ(host.address[3], 8);

    EXPECT_EQ(net_host_by_addr(peer, 4, AF_INET, &host), -1);
    EXPECT_EQ(net_host_by_addr(wide, 20, AF_INET, &host), -1);
}

} // namespace

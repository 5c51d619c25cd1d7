// The server lookup on Windows: groups from the registry's SQLHOSTS key (seeded through the registry
// library), the current user, .netrc in the user's home directory, and the program's own lookup
// hook of vortle, which knows no server.
#include "asf/srv_host.h"
#include "asf/srv_lookup.h"
#include "oslib/tests/security_fixture.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/import_hook.h"
#include "testsupport/sqlhosts_seed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Looks up servers through asf_srv_lookup, asf_read_server_entries and asf_entry_from_node, and
// compares the entries and error codes with what was seeded. The fixture puts the entries and
// groups into the registry and a small host table in front of them; a test then changes one
// circumstance, such as the random terms, an environment variable or the machine asked. Results
// are copied into strings before they are freed, so that the checks can follow the release. The
// last test does without the fixture, so the program's own hook answers there.
const asf_lookup_identity someone{ASF_ID_USER, const_cast<char *>("me"), nullptr, {0, 0}};

// Null gets a visible text of its own: building a std::string from null is undefined, and an empty
// string would hide the difference between a missing and an empty value.
std::string text(const char *value)
{
    return value ? value : "(null)";
}

// The members are built before the constructor's body runs, so the seed is ready when entries are
// added to it.
class RegistryLookup : public StartedSecurityFixture
{
protected:
    RegistryLookup()
    {
        seed.entry("i30m1", "host1", "s1", "mwsoctcp");
        seed.entry("i30m2", "host2", "s2", "mwsoctcp", "k=0");
        seed.entry("i30m3", "host3", "s3", "drsoctcp");
        seed.entry("i30m4", "host4", "s4", "ipcpip");
        // The order of this list is the ring order that the tests expect.
        seed.group("i30grp", {"i30m1", "i30m2", "i30m3", "i30m4"});
        // A group that exists but has no members, for the error codes in
        // TheGroupFromDelvantaServer.
        seed.group("i30empty", {});
    }
    // Puts the random terms back even when an ASSERT has left the test early.
    ~RegistryLookup() override { asf_random = saved_random; }

    // The entries of a lookup, as "server host-part", and its error code.
    std::pair<int32_t, std::vector<std::string>> lookup(const char *name,
                                                       const asf_lookup_identity &identity)
    {
        // Starts before the lookup, so that whatever it allocates has to be given back by the end.
        test::AsfMemoryCount memory;
        asf_call_context context{};
        asf_server_list *list = nullptr;
        const asf_address_value address{ASF_NAME_DATABASE, name};
        asf_srv_lookup(&context, 0, &identity, &address, &list);
        std::vector<std::string> entries;
        // A failed lookup may leave the list null; the result then has no entries and only the
        // code tells why.
        for (int i = 0; list && i < list->count; i++) {
            const asf_server_entry &e = list->entries[i];
            entries.push_back(text(e.server_name) + " " + text(e.address.text) + " " +
                              text(e.user));
        }
        // The entries above are copies, so the list can go before the count of outstanding memory
        // is checked.
        asf_free_server_list(0, list);
        EXPECT_EQ(memory.outstanding(), 0u);
        return {context.code, entries};
    }

    const test::ScopedEnv no_product{"DUDODAZAVUD", nullptr};
    test::SqlHostsSeed seed;
    test::HostTable table{{test::group_node("i30grp"), test::group_node("i30empty"),
                           test::host_node("plain", "mw", "soctcp", "hostP", "sP")}};
    // Taken while the fixture is built, before a test can replace the terms.
    const asf_random_terms saved_random = asf_random;
};

// The group is the part after the @. The protocols mwsoctcp and drsoctcp both come back as soctcp,
// and the ipcpip member's service s4 becomes a path; the user is the one of the identity passed
// in.
TEST_F(RegistryLookup, GroupExpandsIntoItsMembersInRingOrder)
{
    const auto [code, entries] = lookup("db@i30grp", someone);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "i30m1 host1|s1|soctcp me",
                           "i30m2 host2|s2|soctcp me",
                           "i30m3 host3|s3|soctcp me",
                           "i30m4 host4|/usr/delvanta/lib/s4|ipcpip me",
                       }));
}

TEST_F(RegistryLookup, RandomStartKeepsTheRing)
{
    // Static, so that the lambda below can read it without a capture.
    static int32_t pick;
    asf_random = {[] { return static_cast<int>(pick); }, [] { return int64_t{1}; },
                  [] { return uint32_t{1}; }};
    // The option c=1 goes with the varying start: GroupExpandsIntoItsMembersInRingOrder has the
    // group without it and expects i30m1 first.
    table.add(test::group_node("i30grp", "c=1"));
    // The expected start is the pick modulo the four members, with the other two terms held at 1:
    // 6 gives 6 % 4 = 2, the third member, i30m3.
    for (const auto &[chosen, first] : std::vector<std::pair<int32_t, std::string>>{
             {0, "i30m1"}, {1, "i30m2"}, {6, "i30m3"}, {3, "i30m4"}}) {
        pick = chosen;
        asf_host_node *nodes = nullptr;
        ASSERT_EQ(asf_read_server_entries(nullptr, "i30grp", nullptr, &nodes), 0);
        std::vector<std::string> order;
        for (const asf_host_node *n = nodes; n; n = n->next)
            order.push_back(n->name);
        asf_free_nodes(nodes);
        // Must stop the test on a mismatch, because the lines below index four names.
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(order[0], first);
        // With i30m3 first, the last character gives '3' - '1' = 2; the following positions are (2
        // + 1) % 4 = 3, then 0 and 1, so the names must end in 4, 1 and 2.
        for (size_t i = 1; i < 4; i++) // each member is followed by the next one of the ring
            EXPECT_EQ(order[i].back(), "1234"[(order[0].back() - '1' + i) % 4]) << chosen;
    }
}

// With a null group name the group comes from the environment variable, and each way it can be
// unusable has its own code.
TEST_F(RegistryLookup, TheGroupFromDelvantaServer)
{
    struct Case {
        const char *server;
        int result;
    };
    // Outlives the cases, which keep only a pointer to its characters.
    const std::string too_long(19, 's');
    for (const Case &c : std::vector<Case>{{nullptr, ASF_E_SERVER_UNSET},
                                           {too_long.c_str(), ASF_E_SERVER_LONG},
                                           {"i30empty", ASF_E_NO_SERVER},
                                           {"i30grp", 0}}) {
        // Lives for one round, so each case starts from the surrounding environment again.
        const test::ScopedEnv server("DELVANTASERVER", c.server);
        asf_host_node *nodes = nullptr;
        EXPECT_EQ(asf_read_server_entries(nullptr, nullptr, nullptr, &nodes), c.result)
            << text(c.server);
        // Nodes are handed out exactly when the call succeeds.
        EXPECT_EQ(nodes != nullptr, c.result == 0);
        asf_free_nodes(nodes);
    }
    asf_host_node *nodes = nullptr;
    // The same empty group, named by the caller instead of the environment, gives a different
    // code.
    EXPECT_EQ(asf_read_server_entries(nullptr, "i30empty", nullptr, &nodes), ASF_E_NOT_FOUND);
}

TEST_F(RegistryLookup, CurrentUserStandsInForAMissingUser)
{
    char name[257];
    ASSERT_EQ(asf_get_user_name(name, sizeof name), 0);
    // Neither an identity type nor a user name, so the user in the entry has to come from the
    // system.
    const asf_lookup_identity nobody{ASF_ID_NONE, nullptr, nullptr, {0, 0}};
    const auto [code, entries] = lookup("db@plain", nobody);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(entries, std::vector<std::string>{"plain hostP|sP|soctcp " + std::string(name)});
}

TEST_F(RegistryLookup, NetrcGivesThePasswordForAnotherHost)
{
    test::TempDir home;
    // The home directory is split as Windows keeps it: C:\tmp\x gives the drive C: and the path
    // \tmp\x.
    const test::ScopedEnv drive{"HOMEDRIVE", home.path().substr(0, 2)};
    const test::ScopedEnv path{"HOMEPATH", home.path().substr(2)};
    char local[257];
    ASSERT_EQ(asf_os_host_name(local, sizeof local), 0);
    // This host gets its own .netrc line in upper case, so the last case shows that the line is
    // passed over for the local host and not merely unmatched.
    std::string upper = local;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    test::write_file(home / ".netrc", "machine far login farlogin password farpass\n"
                                      "machine " + upper + " login near password nearpass\n");

    struct Case {
        std::string host, options;
        int32_t type;
        std::string user, password;
    };
    // For another host the .netrc login replaces even the user given by the caller; the option r=0
    // keeps the caller's user and leaves the password empty.
    for (const Case &c : std::vector<Case>{
             {"far", "", ASF_ID_USER, "farlogin", "farpass"},
             {"far", "r=0", ASF_ID_USER, "me", ""},
             {upper, "", ASF_ID_USER, "me", ""}, // this host, whatever the case of its name
         }) {
        SCOPED_TRACE(c.host + " " + c.options);
        test::AsfMemoryCount memory;
        const asf_host_node node = test::host_node("n", "mw", "soctcp", c.host, "s", c.options);
        asf_server_list list{};
        ASSERT_EQ(asf_entry_from_node(nullptr, &node, nullptr, &someone, &list, "n", 0), 0);
        const asf_server_entry &entry = list.entries[0];
        EXPECT_EQ(entry.identity_type, c.type);
        EXPECT_EQ(text(entry.user), c.user);
        // Null and empty passwords count as the same here, unlike the user, where text() tells
        // them apart.
        EXPECT_EQ(entry.password ? entry.password : "", c.password);
        asf_free_server_entry(0, &list.entries[0], 0);
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

// Other machines: "down" is unavailable, "up" keeps its registry under a key of this one.
LONG connect_registry(const char *machine, HKEY, HKEY *root)
{
    // Compared as strings, since comparing two pointers would not compare the names.
    if (machine == std::string("up"))
        return RegCreateKeyA(HKEY_LOCAL_MACHINE, "i30 other machine", root);
    return machine == std::string("down") ? RPC_S_SERVER_UNAVAILABLE : ERROR_BAD_NETPATH;
}

// The other machine has a group of the same name with the single member i30far, so the names found
// tell which registry answered.
TEST_F(RegistryLookup, MembersFromTheMachineOfDelvantaSqlhosts)
{
    const test::ImportHook<RegConnectRegistryA> network(nullptr, "RegConnectRegistryA",
                                                        connect_registry);
    const test::ScopedKey other(HKEY_LOCAL_MACHINE, "i30 other machine");
    const test::RegistryKey hosts = other / "Software\\Delvanta\\SQLHOSTS";
    (hosts / "i30grp").set("PROTOCOL", "group");
    (hosts / "i30grp" / "i30far").create();
    (hosts / "i30far").set("HOST", "farhost");
    (hosts / "i30far").set("PROTOCOL", "mwsoctcp");

    // A machine that cannot be reached, for either error, leaves the lookup with the four members
    // of this one.
    for (const auto &[machine, first, count] : std::vector<std::tuple<const char *, std::string, size_t>>{
             {"up", "i30far", 1}, {"down", "i30m1", 4}, {"unknown", "i30m1", 4}}) {
        registry.environment().set("DELVANTASQLHOSTS", machine);
        asf_host_node *nodes = nullptr;
        ASSERT_EQ(asf_read_server_entries(nullptr, "i30grp", nullptr, &nodes), 0) << machine;
        std::vector<std::string> names;
        for (const asf_host_node *n = nodes; n; n = n->next)
            names.push_back(n->name);
        asf_free_nodes(nodes);
        ASSERT_EQ(names.size(), count) << machine;
        EXPECT_EQ(names[0], first) << machine;
    }
}

// Without a table the program's own hook answers: vortle's knows no server.
TEST(ProgramHook, VortleKnowsNoServerButALiteralAddressNeedsNone)
{
    // One count spans the three cases, so it is checked only after the last list is freed.
    test::AsfMemoryCount memory;
    for (const auto &[type, name, code] : std::vector<std::tuple<int32_t, const char *, int32_t>>{
             {ASF_NAME_DATABASE, "db@srv", ASF_E_LOOKUP_HOOK},
             {ASF_NAME_DATABASE, "//srv/db", ASF_E_LOOKUP_HOOK},
             {ASF_NAME_LITERAL, "hostA|9088|soctcp", 0}}) {
        // Fresh for each case, so that a code left by the one before cannot satisfy the check.
        asf_call_context context{};
        asf_server_list *list = nullptr;
        const asf_address_value address{type, name};
        // The call itself returns only 0 or -1; the particular error is in the context.
        EXPECT_EQ(asf_srv_lookup(&context, 0, &someone, &address, &list), code ? -1 : 0) << name;
        EXPECT_EQ(context.code, code) << name;
        if (list) {
            EXPECT_EQ(list->count, 1);
            EXPECT_EQ(text(list->entries[0].address.text), "hostA|9088|soctcp");
        }
        asf_free_server_list(0, list);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

} // namespace

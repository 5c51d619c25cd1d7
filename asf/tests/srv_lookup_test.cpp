// The server lookup against a table of host nodes: name forms, literal addresses, options, the
// address forms of nodes and the DBPATH search. Portable: the same tests run natively and under
// Wine.
#include "asf/srv_host.h"
#include "asf/srv_lookup.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_fixture.h"
#include "clientrt/client_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The user field is a plain char *, so the literal needs the cast; writing through that pointer
// would be undefined.
const asf_lookup_identity someone{ASF_ID_USER, const_cast<char *>("me"), nullptr, {0, 0}};

// Gives an empty string when the host name can't be read, so a caller that needs a node on this
// host would then compare against "".
std::string host_name()
{
    char name[257];
    return asf_os_host_name(name, sizeof name) == 0 ? name : "";
}

// A lookup whose list is freed at the end of the scope.
struct Lookup {
    // The default member initialisers run before this body, so the call starts with a zeroed
    // context and a null list; result has no initialiser and is set only here. The address value
    // is a local, but its text belongs to the caller and has to live through the call.
    explicit Lookup(int32_t type, const char *text, int mode = 0,
                    const asf_lookup_identity &identity = someone)
    {
        const asf_address_value address{type, text};
        result = asf_srv_lookup(&context, mode, &identity, &address, &list);
    }
    // Runs after failed lookups too, then with a null list. A Lookup owns its list, so it must not
    // be copied: both copies would free the same one.
    ~Lookup() { asf_free_server_list(0, list); }
    // -1 means that there is no list at all, which keeps a refused lookup apart from a list with 0
    // entries.
    int count() const { return list ? list->count : -1; }
    // Checks neither the list nor the index, so a test asserts count() before it reads an entry.
    const asf_server_entry &operator[](int i) const { return list->entries[i]; }

    asf_call_context context{};
    asf_server_list *list = nullptr;
    int result;
};

// No lookup may leave a block behind.
class ServerLookup : public testing::Test
{
protected:
    // GoogleTest calls this after the test body has returned. By then the Lookup and HostTable
    // locals of the body are destroyed, so whatever is still counted was really left behind.
    void TearDown() override { EXPECT_EQ(memory.outstanding(), 0u); }

    test::AsfMemoryCount memory;
};

// Building a std::string from a null pointer is undefined, so null becomes a visible text. A
// missing field then fails its comparison with "(null)" in the message instead of crashing the
// test.
std::string text(const char *value)
{
    return value ? value : "(null)";
}

TEST(ServerNames, SplitIntoServerAndDatabase)
{
    struct Case {
        std::string name;
        int result;
        std::string server, database;
    };
    // The longest parts that fit and the first that don't: 18 characters and a terminator fill
    // server[19], 128 and a terminator fill database[129]. An overlong server has a different code
    // in each form, ASF_E_NAME_PART after '@' and ASF_E_SERVER_PART after "//".
    const std::string s18(18, 's'), s19(19, 's'), d128(128, 'd'), d129(129, 'd');
    const std::vector<Case> cases = {
        {"stores@srv", 0, "srv", "stores"},
        {"//srv/stores", 0, "srv", "/stores"},
        {"stores", 0, "", "stores"},
        {"", 0, "", ""},
        {"stores@srv trailing", 0, "srv", "stores"},
        {"//srv/stores more", 0, "srv", "/stores"},
        {"//srv", 0, "srv", ""},
        {"db@" + s18, 0, s18, "db"},
        {"db@" + s19, ASF_E_NAME_PART, "", ""},
        {"//" + s19 + "/db", ASF_E_SERVER_PART, "", ""},
        {d128, 0, "", d128},
        {d129, ASF_E_NAME_PART, "", ""},
        {d129 + "@srv", ASF_E_NAME_PART, "", ""},
        {"//srv/" + d128, ASF_E_NAME_PART, "", ""}, // with its '/' the part has 129 characters
    };
    for (const Case &c : cases) {
        // Filled with "?" so that a part which should be empty has to be written: for "stores" the
        // server must change from "?" to "". After an error the buffers are not looked at.
        char server[19] = "?", database[129] = "?";
        EXPECT_EQ(asf_split_db_server(c.name.c_str(), server, database), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(server, c.server) << c.name;
            EXPECT_EQ(database, c.database) << c.name;
        }
    }
    // The result is the offset of the '@', 2 in "ab@c". Without one it is 0, which could also be
    // read as an offset, so error has to be checked to tell the two apart.
    int error = 0;
    EXPECT_EQ(asf_find_server_sep("ab@c", &error), 2);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(asf_find_server_sep("abc", &error), 0);
    EXPECT_EQ(error, -1);
}

TEST_F(ServerLookup, BothNameFormsGiveTheSameEntryOfAnOwnKind)
{
    // For a node of kind "mw" the split's "/stores" loses its '/', so "stores@srv" and
    // "//srv/stores" end in the same entry.
    test::HostTable table({test::host_node("srv", "mw", "soctcp", "hostB", "svc")});
    for (const char *name : {"stores@srv", "//srv/stores"}) {
        SCOPED_TRACE(name);
        Lookup lookup(ASF_NAME_DATABASE, name);
        ASSERT_EQ(lookup.result, 0) << lookup.context.code;
        ASSERT_EQ(lookup.count(), 1);
        EXPECT_EQ(text(lookup[0].database), "stores");
        EXPECT_EQ(text(lookup[0].server_name), "srv");
        EXPECT_EQ(text(lookup[0].address.text), "hostB|svc|soctcp");
        EXPECT_STREQ(lookup[0].server_kind, "mw");
        EXPECT_EQ(text(lookup[0].user), "me");
    }
    // Of another kind the "//" form keeps the database's '/'.
    table.add(test::host_node("srv", "dr", "soctcp", "hostB", "svc"));
    // The added node has the name of the first one. The single entry with "/stores" shows that the
    // lookup now takes the "dr" node and doesn't return both.
    Lookup lookup(ASF_NAME_DATABASE, "//srv/stores");
    ASSERT_EQ(lookup.count(), 1);
    EXPECT_EQ(text(lookup[0].database), "/stores");
}

TEST_F(ServerLookup, FailuresOfTheHookAndOfNames)
{
    test::HostTable table;
    // A hook result of -1 is reported as ASF_E_LOOKUP_HOOK, while another negative code such as
    // -12345 reaches the context unchanged. A name that the table doesn't hold gives
    // ASF_E_NOT_FOUND.
    table.fail("broken", -1);
    table.fail("odd", -12345);
    struct Case {
        int32_t type;
        const char *text;
        int32_t code;
    };
    // Named rather than built inside the table because the case keeps only its c_str(), which must
    // stay valid while the loop runs.
    const std::string long_server = "db@" + std::string(19, 's');
    for (const Case &c : std::vector<Case>{
             {ASF_NAME_DATABASE, "db@nosuch", ASF_E_NOT_FOUND},
             {ASF_NAME_DATABASE, "db@broken", ASF_E_LOOKUP_HOOK},
             {ASF_NAME_DATABASE, "db@odd", -12345},
             {ASF_NAME_DATABASE, long_server.c_str(), ASF_E_NAME_PART},
             {ASF_NAME_DATABASE, "", ASF_E_PARAMETER},
             {ASF_NAME_LITERAL, nullptr, ASF_E_PARAMETER},
             {5, "x", ASF_E_PARAMETER},
         }) {
        Lookup lookup(c.type, c.text);
        EXPECT_EQ(lookup.result, -1) << text(c.text);
        EXPECT_EQ(lookup.context.code, c.code) << text(c.text);
        EXPECT_EQ(lookup.list, nullptr);
    }
    // The context text names the server that was not found, without the database.
    Lookup lookup(ASF_NAME_DATABASE, "db@nosuch");
    EXPECT_STREQ(lookup.context.text, "nosuch");

    // The table has no "srv" either, which would give ASF_E_NOT_FOUND. ASF_E_PARAMETER therefore
    // shows that the identity is checked before the server is looked up.
    const asf_lookup_identity bad{2, nullptr, nullptr, {0, 0}};
    Lookup refused(ASF_NAME_DATABASE, "db@srv", 0, bad);
    EXPECT_EQ(refused.context.code, ASF_E_PARAMETER);
}

TEST_F(ServerLookup, LiteralAddress)
{
    test::HostTable table;
    Lookup lookup(ASF_NAME_LITERAL, "hostA|9088|soctcp|b=100,k=0");
    ASSERT_EQ(lookup.result, 0);
    ASSERT_EQ(lookup.count(), 1);
    // The host stands in as server name, and the options are cut off the address text. b=100 is
    // raised to 140 and k=0 clears the low bit of keep_alive; security 3 and the set flag bit are
    // what remains when s and r are not given.
    const asf_server_entry &entry = lookup[0];
    EXPECT_EQ(text(entry.server_name), "hostA");
    EXPECT_EQ(text(entry.address.text), "hostA|9088|soctcp");
    EXPECT_EQ(entry.address.type, 1);
    EXPECT_STREQ(entry.protocol, "soctcp");
    EXPECT_EQ(entry.options.buffer_size, 140);
    EXPECT_EQ(entry.options.keep_alive & 1, 0);
    EXPECT_EQ(entry.options.security, 3);
    EXPECT_EQ(entry.options.flags & 1, 1);
    // A literal address already holds all that an entry needs, so the hook is never asked for a
    // node.
    EXPECT_TRUE(table.asked().empty());

    // 40000 is above the largest buffer size of 32768, and the second "b" has no value at all.
    for (const char *bad : {"hostA|9088|soctcp|b=40000", "hostA|9088|soctcp|b"}) {
        Lookup refused(ASF_NAME_LITERAL, bad);
        EXPECT_EQ(refused.context.code, ASF_E_OPTIONS) << bad;
    }
    // Host, service and protocol must all be present and not empty. Only the failure and the
    // missing list are fixed here, not the code.
    for (const char *bad : {"hostA|9088", "|9088|soctcp", "hostA||soctcp", "hostA|9088|"}) {
        Lookup refused(ASF_NAME_LITERAL, bad);
        EXPECT_EQ(refused.result, -1) << bad;
        EXPECT_EQ(refused.count(), -1) << bad;
    }
}

TEST(ServerOptions, KeysAndTheirRanges)
{
    struct Case {
        std::string protocol, field;
        int result;
        // Does nothing by default, so that rows which expect an error can leave it out; it is
        // called only after a successful parse.
        std::function<void(const asf_server_options &)> check = [](const asf_server_options &) {};
    };
    // Tokens are separated by commas, spaces or tabs, and '#' ends the field: "b=0" after it would
    // otherwise be refused. b is ignored for ipcpip, unknown keys are skipped, the first csm wins
    // over a second, and a csm forces multiplex to 0 even with m=1. Numbers have at most 10
    // digits, so "00000000001" fails although its value is 1.
    const std::vector<Case> cases = {
        {"soctcp", "b=100", 0, [](auto &o) { EXPECT_EQ(o.buffer_size, 140); }},
        {"soctcp", "b=32768", 0, [](auto &o) { EXPECT_EQ(o.buffer_size, 32768); }},
        {"ipcpip", "b=4096", 0, [](auto &o) { EXPECT_EQ(o.buffer_size, 0); }},
        {"soctcp", "b=0", ASF_E_OPTIONS},
        {"soctcp", "b=32769", ASF_E_OPTIONS},
        {"soctcp", "c=1 k=0\tr=0,s=1", 0,
         [](auto &o) {
             EXPECT_EQ(o.random_start, 1);
             EXPECT_EQ(o.keep_alive, 0);
             EXPECT_EQ(o.flags, 0);
             EXPECT_EQ(o.security, 1);
         }},
        {"soctcp", "s=0", 0, [](auto &o) { EXPECT_EQ(o.security, 0); }},
        {"soctcp", "s=2", 0, [](auto &o) { EXPECT_EQ(o.security, 2); }},
        {"soctcp", "s=4", ASF_E_OPTIONS},
        {"soctcp", "c=2", ASF_E_OPTIONS},
        {"soctcp", "g=grp1,e=grp2,i=7,m=257", 0,
         [](auto &o) {
             EXPECT_STREQ(o.group, "grp1");
             EXPECT_STREQ(o.end_group, "grp2");
             EXPECT_EQ(o.identifier, 7);
             EXPECT_EQ(o.multiplex, 1); // its low byte
         }},
        {"soctcp", "g=" + std::string(19, 'g'), ASF_E_OPTIONS},
        {"soctcp", "csm=(mod1),m=1", 0,
         [](auto &o) {
             EXPECT_STREQ(o.csm, "mod1");
             EXPECT_EQ(o.multiplex, 0);
         }},
        {"soctcp", "csm=(a(b,c)),csm=second", 0, [](auto &o) { EXPECT_STREQ(o.csm, "a(b,c)"); }},
        {"soctcp", "x=1,long=2 # b=0", 0, [](auto &o) { EXPECT_EQ(o.buffer_size, 0); }},
        {"soctcp", "i=2147483647", 0, [](auto &o) { EXPECT_EQ(o.identifier, 2147483647); }},
        {"soctcp", "i=2147483648", ASF_E_OPTIONS},
        {"soctcp", "i=00000000001", ASF_E_OPTIONS}, // 11 digits
        {"soctcp", "i=-1", ASF_E_OPTIONS},
        {"soctcp", "i=1x", ASF_E_OPTIONS},
        {"soctcp", "b", ASF_E_OPTIONS},
        {"soctcp", "b=", ASF_E_OPTIONS},
        {"soctcp", "csm=(mod1,m=1", ASF_E_OPTIONS},
        {"soctcp", "csm=(mod1),b=0", ASF_E_OPTIONS}, // the module name is freed again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        test::AsfMemoryCount memory;
        const asf_host_node node = test::host_node("n", "mw", c.protocol, "h", "s", c.field);
        // Left uninitialised on purpose of the test: the row with only unknown keys reads
        // buffer_size 0, so the parser itself has to set the fields that the text doesn't mention.
        asf_server_options options;
        ASSERT_EQ(asf_parse_options(&node, &options), c.result);
        if (c.result == 0) {
            c.check(options);
            // On success the module name belongs to the caller. On an error nothing is freed here,
            // so the count below also shows that the parser released what it had already taken.
            asf_free(0, options.csm);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

TEST(ServerOptions, NoMoreThanTheGivenNumberOfTokens)
{
    std::string field;
    for (int i = 0; i < 33; i++)
        field += "k=1,";
    // Guards around the 32 keys and values show any write past them.
    char *keys[34], *values[34];
    keys[32] = keys[33] = values[32] = values[33] = nullptr;
    // The split takes a writable text, so each call gets its own copy and field stays whole for
    // the second one. With 33 tokens for 32 places the result is -1, not a list cut to 32.
    std::string copy = field;
    EXPECT_EQ(asf_split_options(32, keys, values, copy.data()), -1);
    EXPECT_EQ(keys[32], nullptr);
    EXPECT_EQ(values[32], nullptr);

    // Each "k=1," has 4 characters, so 128 characters are exactly 32 tokens. The text still ends
    // with a comma, which doesn't count as the start of a 33rd.
    copy = field.substr(0, 32 * 4);
    EXPECT_EQ(asf_split_options(32, keys, values, copy.data()), 32);
    EXPECT_STREQ(keys[31], "k");
    EXPECT_EQ(keys[32], nullptr);
}

TEST(NodeAddress, FormsByKindAndProtocol)
{
    // With the variable unset, paths start at /usr/delvanta; a value in the environment of the
    // test run would change the expected addresses.
    const test::ScopedEnv no_product("DUDODAZAVUD", nullptr);
    struct Case {
        asf_host_node node;
        std::string address; // empty: no entry
        std::string protocol;
    };
    const std::string long_host(200, 'h'), long_service(100, 's');
    // Kinds "dr" and "" connect directly with host|service|protocol, while "xy" goes through a
    // program reached by ipcpip, so the entry's protocol differs from the node's. For "mw" over
    // ipcpip a bare service lands under lib/, one with a '/' inside directly under the product
    // directory, and an absolute one is kept. 120 characters would make a path of 138 with
    // "/usr/delvanta/lib/" and give no entry.
    const std::vector<Case> cases = {
        {test::host_node("a", "dr", "soctcp", "h1", "9088"), "h1|9088|soctcp", "soctcp"},
        {test::host_node("a", "", "soctcp", "h1", "9088"), "h1|9088|soctcp", "soctcp"},
        {test::host_node("a", "xy", "soctcp", "h1", "9088"),
         "||ipcpip&h1|9088|soctcp&qx&xy|/usr/delvanta/bin/tarnlow xy soctcp|ipcpip", "ipcpip"},
        {test::host_node("a", "mw", "ipcpip", "h1", "eng"), "h1|/usr/delvanta/lib/eng|ipcpip",
         "ipcpip"},
        {test::host_node("a", "mw", "ipcpip", "h1", "a/eng"), "h1|/usr/delvanta/a/eng|ipcpip",
         "ipcpip"},
        {test::host_node("a", "mw", "ipcpip", "h1", "/opt/eng"), "h1|/opt/eng|ipcpip", "ipcpip"},
        {test::host_node("a", "mw", "ipcpip", "h1", std::string(120, 'e')), "", ""},
        {test::host_node("a", "xy", "soctcp", long_host, long_service), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node.kind + std::string(" ") + c.node.service);
        test::AsfMemoryCount memory;
        // The list is a local that the call appends to, so only the entry's contents are freed
        // below, never the list. A refused node must leave count at 0, as nothing is freed on that
        // branch.
        asf_server_list list{};
        const int result = asf_entry_from_node(nullptr, &c.node, nullptr, &someone, &list,
                                               nullptr, 0);
        if (c.address.empty()) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(list.count, 0);
        } else {
            ASSERT_EQ(result, 0);
            ASSERT_EQ(list.count, 1);
            EXPECT_EQ(text(list.entries[0].address.text), c.address);
            EXPECT_EQ(list.entries[0].protocol, c.protocol);
            asf_free_server_entry(0, &list.entries[0], 0);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }

    // The value ends in '/', and the expected path has just one before "lib", so the join must not
    // add a second.
    const test::ScopedEnv product("DUDODAZAVUD", "/opt/dv/");
    const asf_host_node node = test::host_node("a", "mw", "ipcpip", "h1", "eng");
    char *address = nullptr;
    ASSERT_EQ(asf_node_address(&node, &address), 0);
    EXPECT_STREQ(address, "h1|/opt/dv/lib/eng|ipcpip");
    asf_free(0, address);
}

TEST(NodeEntries, ListBoundsAndTrailingSlash)
{
    const asf_host_node node = test::host_node("a", "mw", "soctcp", "h1", "9088");
    asf_server_list list{};
    // One trailing '/' is dropped from "dir/", but "/" alone stays, since without it the root
    // directory would become an empty name. The second call appends, so its entry is at index 1.
    ASSERT_EQ(asf_entry_from_node(nullptr, &node, "dir/", &someone, &list, "a", 0), 0);
    EXPECT_EQ(text(list.entries[0].database), "dir");
    ASSERT_EQ(asf_entry_from_node(nullptr, &node, "/", &someone, &list, "a", 0), 0);
    EXPECT_EQ(text(list.entries[1].database), "/");
    for (int i = 0; i < 2; i++)
        asf_free_server_entry(0, &list.entries[i], 0);

    // Both entries are freed before count is overwritten, as count no longer tells how many are
    // real. A full list and a negative count must be refused before count is used as an index.
    list.count = ASF_MAX_SERVERS;
    EXPECT_EQ(asf_entry_from_node(nullptr, &node, "db", &someone, &list, "a", 0), -1);
    list.count = -1;
    EXPECT_EQ(asf_entry_from_node(nullptr, &node, "db", &someone, &list, "a", 0), -1);
    list.count = 0;
    EXPECT_EQ(asf_entry_from_node(nullptr, nullptr, "db", &someone, &list, "a", 0), -1);
}

// A scratch directory that is the current one for the length of the scope.
class InScratchDir
{
public:
    // Members are built in the order of their declaration: dir first, then saved_ with the old
    // directory, and only then does the body change to the new one.
    InScratchDir() : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir.path());
    }
    // Goes back before the members are destroyed, since Windows refuses to remove a directory that
    // is still the current one of a process.
    ~InScratchDir() { std::filesystem::current_path(saved_); }

    test::TempDir dir;

private:
    std::filesystem::path saved_;
};

std::string entry_summary(const asf_server_entry &e)
{
    return text(e.server_name) + " " + text(e.database) + " " + std::to_string(e.error);
}

TEST(DbpathSearch, ElementsInOrder)
{
    InScratchDir scratch;
    const std::string local = host_name();
    test::HostTable table({test::host_node("dflt", "mw", "soctcp", "hostD", "svc"),
                           test::host_node("srv2", "mw", "soctcp", "host2", "svc")});
    // Elements of DBPATH without "//" use these nodes as they are. The table holds a "dflt" too,
    // but no case expects it among the names asked.
    const asf_host_node defaults[] = {test::host_node("dflt", "dr", "soctcp", "hostD", "svc")};
    const test::ScopedEnv server("DELVANTASERVER", "dflt");

    // The entries are written as server, database and error, as in "srv2 dbdir/stores 0"; asked
    // lists the names that the hook got, in order.
    struct Case {
        std::string dbpath;
        std::vector<std::string> entries;
        std::vector<std::string> asked;
    };
    // A "//" element names its own server, and the rest of it becomes the directory, so "//srv2"
    // alone leaves the bare "stores". An unknown server still gives an entry, which carries the
    // error, and the search goes on to return 0. The ':' after the drive letter in "C:/db:/other"
    // separates nothing.
    const std::vector<Case> cases = {
        {"//srv2/dbdir:local", {"srv2 dbdir/stores 0", "dflt local/stores 0"}, {"srv2"}},
        {"//nosuch/d", {"nosuch d/stores -25559"}, {"nosuch"}},
        {"//srv2", {"srv2 stores 0"}, {"srv2"}},
#ifdef _WIN32
        // Windows has no empty variables: setting one removes it, and DBPATH's default is ".".
        {"", {"dflt ./stores 0"}, {}},
#else
        {"", {}, {}},
#endif
        {"C:/db:/other", {"dflt C:/db/stores 0", "dflt /other/stores 0"}, {}},
        {"a::b", {"dflt a/stores 0", "dflt stores 0", "dflt b/stores 0"}, {}}, // "" is no directory
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dbpath);
        const test::ScopedEnv dbpath("DBPATH", c.dbpath);
        test::AsfMemoryCount memory;
        asf_server_list list{};
        // The table keeps its record of asked names across all cases, so only those after this
        // position belong to the current one.
        const size_t asked = table.asked().size();
        ASSERT_EQ(dbpath_search(nullptr, "stores", defaults, &someone, &list), 0);
        std::vector<std::string> entries;
        for (int i = 0; i < list.count; i++) {
            entries.push_back(entry_summary(list.entries[i]));
            asf_free_server_entry(0, &list.entries[i], 0);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(std::vector<std::string>(table.asked().begin() + asked, table.asked().end()),
                  c.asked);
        EXPECT_EQ(memory.outstanding(), 0u);
    }

    // A hook that fails, other than by not knowing the name, ends the search with its own code,
    // here -7, and adds no entry. Elements with a server of 19 or a directory of 129 characters
    // end it as well.
    table.fail("broken", -7);
    const test::ScopedEnv dbpath("DBPATH", "//broken/x");
    asf_server_list list{};
    EXPECT_EQ(dbpath_search(nullptr, "stores", defaults, &someone, &list), -7);
    for (const std::string &bad : {"//" + std::string(19, 's') + "/d", std::string(129, 'd')}) {
        const test::ScopedEnv too_long("DBPATH", bad);
        EXPECT_LT(dbpath_search(nullptr, "stores", defaults, &someone, &list), 0);
    }
    EXPECT_EQ(list.count, 0);
}

TEST(DbpathSearch, SkipRulesOfTheDefaultNodes)
{
    InScratchDir scratch;
    std::filesystem::create_directory("here.dbs");
    // The nodes need the real host name: the "qx" node on this host is skipped when the database
    // directory is missing, while the same node on "elsewhere" is kept, as its directories can't
    // be seen from here.
    const std::string local = host_name();
    const asf_host_node qx = test::host_node("q", "qx", "soctcp", local, "svc");
    const asf_host_node remote_qx = test::host_node("q", "qx", "soctcp", "elsewhere", "svc");
    const asf_host_node mw = test::host_node("m", "mw", "soctcp", local, "svc");
    struct Case {
        const asf_host_node *node;
        std::string database;
        int skip;
    };
    // An empty database is never a reason to skip. For "mw" a path such as "a/b" is skipped, but
    // "//srv/b" is not, although it contains '/' too.
    for (const Case &c : std::vector<Case>{
             {&qx, "here", 0},
             {&qx, "HERE", 0}, // its case is folded
             {&qx, "missing", 1},
             {&qx, "", 0},
             {&remote_qx, "missing", 0},
             {&mw, "a/b", 1},
             {&mw, "//srv/b", 0},
             {&mw, "plain", 0},
             {&mw, "", 0},
         }) {
        EXPECT_EQ(dbpath_node_skip(c.node, c.database.c_str()), c.skip)
            << c.node->kind << " " << c.database;
    }
    EXPECT_EQ(dbpath_dbs_exists("./"), 1);
    EXPECT_EQ(dbpath_dbs_exists("here.dbs/"), 1);
    EXPECT_EQ(dbpath_dbs_exists("nothing/"), 0);
}

TEST(DbpathResolve, DirectoriesAndTheCurrentDirectory)
{
    InScratchDir scratch;
    std::filesystem::create_directories("stores.dbs");
    std::filesystem::create_directories("sub/inner.dbs");
    char absolute[1026];
    ASSERT_EQ(dbpath_absolute_dir(".", absolute, sizeof absolute), 0);
    // Taken from the library rather than from std::filesystem, so that the expected directories
    // have the form the library itself gives a path.
    const std::string here = absolute;
    // Uses EXPECT because the ASSERT macros return without a value, which a lambda that returns a
    // string can't do.
    const auto joined = [&](const std::string &tail) {
        char out[1026];
        EXPECT_EQ(dbpath_absolute_dir(tail.c_str(), out, sizeof out), 0) << tail;
        return std::string(out);
    };

    struct Case {
        std::string name, directory;
    };
    const std::string stores_dir = joined("stores.dbs");
    const std::string inner_dir = joined("sub/inner.dbs");
    const std::string sub_dir = joined("sub");
    // A database found on disk resolves to its directory without the 4 characters of ".dbs".
    // "sub/missing" still gets the absolute form of "sub", which exists, while "nodir/stores"
    // comes back as it was given.
    for (const Case &c : std::vector<Case>{
             {"stores", stores_dir.substr(0, stores_dir.size() - 4)},
             {"sub/inner", inner_dir.substr(0, inner_dir.size() - 4)},
             {"sub/missing", sub_dir + "/missing"},
             {"nodir/stores", "nodir/stores"},
             {"sub/", sub_dir},
             {"", here},
         }) {
        char directory[129] = "?", server[257] = "?";
        EXPECT_EQ(dbpath_resolve(c.name.c_str(), directory, server), 0) << c.name;
        EXPECT_EQ(directory, c.directory) << c.name;
        EXPECT_STREQ(server, "");
    }
    // Resolving must leave the process where it was, whatever directories it looked into.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(scratch.dir.path()));

    char directory[129];
    char server[257];
    // 130 characters can't fit the directory buffer of 129, so the name is refused rather than
    // cut.
    EXPECT_EQ(dbpath_resolve(std::string(130, 'x').c_str(), directory, server), -1);
    EXPECT_EQ(std::string(dbpath_basename("C:dir/sub\\last")), "last");
    EXPECT_EQ(std::string(dbpath_basename("C:last")), "last");
}

TEST(RandomStart, NeverNegative)
{
    // These terms are global and would leak into later tests. Only EXPECT is used below, which
    // doesn't return early, so the last line is reached even when a check fails.
    const asf_random_terms saved = asf_random;
    // 32767 times 2147483647 is about 7 * 10^13; cut down to a signed 32-bit value, such a product
    // could come out negative and be useless as a start.
    asf_random = {[] { return 0x7FFF; }, [] { return int64_t{0x7FFFFFFF}; },
                  [] { return uint32_t{1}; }};
    EXPECT_GE(asf_random_start(), 0); // the product passes 32 bits
    asf_random.thread_id = [] { return uint32_t{0}; };
    EXPECT_GE(asf_random_start(), 0);
    asf_random = saved;
}

TEST(GroupMembers, RotatedToTheRandomStartInRingOrder)
{
    const asf_random_terms saved_random = asf_random;
    const asf_group_reader saved_reader = asf_read_group_members;
    // Fields of a record start 19 bytes apart: name at 0, host at 19, service at 38 and kind with
    // protocol at 57. "mwsoctcp" is split after two characters into "mw" and "soctcp". The zeroed
    // rest terminates each field and leaves the options empty.
    asf_read_group_members = [](const char *, std::string &records) -> int32_t {
        records.clear();
        for (const char *name : {"m1", "m2", "m3", "m4"}) {
            char record[ASF_MEMBER_RECORD_SIZE] = {};
            std::strcpy(record, name);
            std::strcpy(record + 19, "host");
            std::strcpy(record + 38, "svc");
            std::strcpy(record + 57, "mwsoctcp");
            records.append(record, sizeof record);
        }
        // A record cut short is no member.
        records.append("m5", 2);
        return 0;
    };
    // Static so that the lambda can read it without a capture; the loop changes it before each
    // read of the group.
    static int32_t pick;
    asf_random = {[] { return static_cast<int>(pick); }, [] { return int64_t{1}; },
                  [] { return uint32_t{1}; }};

    struct Case {
        std::string options;
        int32_t pick;
        std::string order;
    };
    // Only c=1 turns the ring. The start is the pick modulo the 4 members: 2 begins at m3, 4 wraps
    // to m1, and 7 gives 3 and so m4. Without the option a pick of 2 changes nothing.
    for (const Case &c : std::vector<Case>{
             {"", 2, "m1 m2 m3 m4"},
             {"c=1", 2, "m3 m4 m1 m2"},
             {"c=1", 4, "m1 m2 m3 m4"},
             {"c=1", 7, "m4 m1 m2 m3"},
         }) {
        pick = c.pick;
        test::AsfMemoryCount memory;
        const asf_host_node group = test::group_node("grp", c.options);
        asf_host_node *nodes = nullptr;
        ASSERT_EQ(asf_read_server_entries(nullptr, "grp", &group, &nodes), 0);
        std::string order;
        for (const asf_host_node *n = nodes; n; n = n->next) {
            order += (order.empty() ? "" : " ") + std::string(n->name);
            EXPECT_STREQ(n->kind, "mw");
            EXPECT_STREQ(n->protocol, "soctcp");
        }
        EXPECT_EQ(order, c.order) << c.options << " " << c.pick;
        // The caller owns the whole chain of nodes, so the names are copied into order before it
        // is freed.
        asf_free_nodes(nodes);
        EXPECT_EQ(memory.outstanding(), 0u);
    }
    asf_random = saved_random;
    asf_read_group_members = saved_reader;
}

} // namespace

namespace
{

// A code set whose second bytes may be ASCII: 81-9F followed by 40-FC, so '@' (40) and '\' (5C)
// can be the second byte of a character.
test::LocaleDescription second_byte_ascii_locale()
{
    test::LocaleDescription locale = test::euc_locale();
    locale.file_name = "xx_xx.dbl";
    locale.codeset = "dbl";
    locale.characters = {"00-7F", "81-9F 40-FC"};
    locale.classes = {{"00-1F", test::CNTRL},
                      {"20", test::SPACE | test::BLANK | test::PRINT},
                      {"21-7E", test::GRAPH | test::PRINT},
                      {"81-9F 40-FC", test::ALPHA | test::GRAPH | test::PRINT}};
    locale.locale_classes = {};
    // Maps 26 characters from 0x41 on to those from 0x61 on, that is A-Z to a-z; the two-byte
    // characters have no case.
    locale.case_ranges = {{0x41, 0x61, 26}};
    locale.case_expansion = 1.0;
    return locale;
}

class ClientLocale
{
public:
    // Installs the locale for the whole process and doesn't own it. The destructor sets null
    // rather than the former value, so these objects must not be nested.
    explicit ClientLocale(zm_locale *locale) { client_locale() = locale; }
    ~ClientLocale() { client_locale() = nullptr; }
};

TEST(ServerNames, WholeCharactersOfTheClientLocale)
{
    static const test::LocaleDescription description = second_byte_ascii_locale();
    const test::TestLocale locale(description);
    // Declared after the locale and so destroyed before it; the global pointer never outlives what
    // it points to.
    const ClientLocale client(locale);
    char server[19], database[129];
    // 81 40 is one character: its second byte is no at sign.
    ASSERT_EQ(asf_split_db_server("d\x81\x40x@srv", server, database), 0);
    // The split is at offset 4, not at the 40 at offset 2. In these literals a hex escape takes in
    // every hex digit that follows, so the next letter must not be one of a to f.
    EXPECT_STREQ(database, "d\x81\x40x");
    EXPECT_STREQ(server, "srv");
    ASSERT_EQ(asf_split_db_server("d\x81\x40x", server, database), 0);
    EXPECT_STREQ(server, "");
    // A character cut short is not read on.
    EXPECT_EQ(asf_split_db_server("d\x81", server, database), ASF_E_NAME_PART);
    // Nor is 95 5C a separator of the base name.
    EXPECT_STREQ(dbpath_basename("dir/n\x95\x5Cm"), "n\x95\x5Cm");
    EXPECT_STREQ(dbpath_basename("dir\\n"), "n");
}

} // namespace

namespace
{

// Windows paths of the file system hold '\', those that the library joins '/'.
std::string forward(std::string path)
{
    // Works on its own copy. Both sides of a comparison go through it, so mixed separators on
    // Windows don't matter.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

TEST_F(ServerLookup, ADatabaseAloneGoesToTheDefaultServerAndAlongDbpath)
{
    InScratchDir scratch;
    std::filesystem::create_directories("sub/stores.dbs");
    char sub[1026];
    ASSERT_EQ(dbpath_absolute_dir("sub", sub, sizeof sub), 0);
    char here[1026];
    ASSERT_EQ(dbpath_absolute_dir(".", here, sizeof here), 0);
    // Kind "qx" on this very host makes the lookup check that the directories exist, which the
    // entries below depend on.
    test::HostTable table({test::host_node("dflt", "qx", "soctcp", host_name(), "svc")});
    const test::ScopedEnv server("DELVANTASERVER", "dflt");
    const test::ScopedEnv dbpath("DBPATH", "sub:nothere");
    {
        Lookup lookup(ASF_NAME_DATABASE, "Stores");
        ASSERT_EQ(lookup.result, 0) << lookup.context.code;
        ASSERT_EQ(lookup.count(), 2);
        // Not in the current directory, but that directory is there; the name's case is folded.
        EXPECT_EQ(forward(text(lookup[0].database)), forward(std::string(here) + "/stores"));
        // Found along DBPATH; "nothere/stores" has no directory and is skipped.
        EXPECT_EQ(forward(text(lookup[1].database)), forward(std::string(sub) + "/stores"));
    }
    {
        // A listen does not search DBPATH.
        Lookup lookup(ASF_NAME_DATABASE, "stores", 1);
        EXPECT_EQ(lookup.count(), 1);
    }
    // Hides the value set above. A name without a server then has nowhere to go, and the lookup
    // reports that instead of trying DBPATH.
    const test::ScopedEnv no_server("DELVANTASERVER", nullptr);
    Lookup lookup(ASF_NAME_DATABASE, "stores");
    EXPECT_EQ(lookup.context.code, ASF_E_SERVER_UNSET);
}

} // namespace

#include "clientrt/tests/private_registry.h"
#include "common/win_handle.h"
#include "testsupport/import_hook.h"

#include <cstring>
#include <functional>

namespace
{

// Other machines: "down" is unavailable, "up" keeps its registry under a key of this one.
LONG connect_registry(const char *machine, HKEY, HKEY *root)
{
    if (machine == std::string("up"))
        return RegCreateKeyA(HKEY_LOCAL_MACHINE, "other machine", root);
    return machine == std::string("down") ? RPC_S_SERVER_UNAVAILABLE : ERROR_BAD_NETPATH;
}

class RegHosts : public PrivateRegistry
{
protected:
    void add(const char *name, const char *protocol, std::vector<std::string> members = {})
    {
        (hosts / name).set("PROTOCOL", protocol);
        for (const std::string &member : members)
            (hosts / name / member).create();
    }

    static int32_t transfer(int32_t mode, sqlhosts_entry &entry, const char *machine = nullptr)
    {
        return DlvtRegSqlHostsEx(machine, mode, '(', 1, &entry);
    }
    static Listing names(uint32_t size, const char *machine = nullptr)
    {
        return listing(size, std::bind_front(DlvtRegSqlHostsEnum, machine, '('));
    }
    static Listing groups(uint32_t size)
    {
        return listing(size, std::bind_front(DlvtRegGroupsEnum, ""));
    }

    const test::RegistryKey hosts = product / "SQLHOSTS";
};

sqlhosts_entry named(const char *name)
{
    sqlhosts_entry entry{};
    std::strcpy(entry.name, name);
    return entry;
}

template <typename Entry> std::string joined(const Entry &e)
{
    return std::string(e.name) + ' ' + e.host + ' ' + e.service + ' ' + e.protocol + ' ' +
           e.options;
}

TEST_F(RegHosts, EntriesRoundTripUnderBothKeys)
{
    for (const auto &[kind, key] : {std::pair{'(', hosts}, {'.', product / "OSAHOSTS"}}) {
        sqlhosts_entry written[] = {{"one", "eighteen.chars.net", "1526", "tcp", ""},
                                    {"two", "box", "", "pipe", ""}};
        std::memset(written[0].options, 'o', 255);
        (key / "two").set("SERVICE", "old");
        ASSERT_EQ(DlvtRegSqlHostsEx(nullptr, 2, kind, 2, written), 0);
        EXPECT_EQ((key / "one").text("HOST"), "eighteen.chars.net");
        EXPECT_EQ((key / "one").text("SERVICE"), "1526");
        EXPECT_EQ((key / "one").text("PROTOCOL"), "tcp");
        EXPECT_EQ((key / "one").text("OPTIONS"), std::string(255, 'o'));
        EXPECT_EQ((key / "two").text("SERVICE"), std::nullopt);

        sqlhosts_entry read[] = {named("one"), named("two"), named("missing"), named("one")};
        EXPECT_EQ(DlvtRegSqlHostsEx("", 1, kind, 4, read), 2);
        EXPECT_EQ(joined(read[0]), joined(written[0]));
        EXPECT_EQ(joined(read[1]), joined(written[1]));
        EXPECT_STREQ(read[3].host, "");

        EXPECT_EQ(DlvtRegSqlHostsEx(nullptr, 4, kind, 2, read + 2), 0);
        EXPECT_FALSE((key / "one").exists());
        EXPECT_TRUE((key / "two").exists());
    }
}

TEST_F(RegHosts, AShortEntryCutsItsOptions)
{
    sqlhosts_short_entry entry{"one", "box", "1526", "tcp", ""};
    std::memset(entry.options, 'o', sizeof entry.options);
    ASSERT_EQ(DlvtRegSqlHosts(nullptr, 2, '(', &entry), 0);
    EXPECT_EQ((hosts / "one").text("OPTIONS"), std::string(19, 'o'));

    (hosts / "one").set("OPTIONS", std::string(100, 'p'));
    sqlhosts_short_entry read[2] = {{"one", "", "", "", ""}, {"next", "", "", "", ""}};
    EXPECT_EQ(DlvtRegSqlHosts(nullptr, 1, '(', read), 0);
    EXPECT_EQ(joined(read[0]), "one box 1526 tcp " + std::string(19, 'p'));
    EXPECT_STREQ(read[1].name, "next");

    (hosts / "one").set("HOST", std::string(19, 'h'));
    EXPECT_EQ(DlvtRegSqlHosts(nullptr, 1, '(', read), 234);
    EXPECT_STREQ(read[0].host, "box");
}

TEST_F(RegHosts, RefusesBadArgumentsAndMissingKeys)
{
    sqlhosts_entry entry = named("one");
    EXPECT_EQ(transfer(3, entry), 87);
    EXPECT_EQ(DlvtRegSqlHostsEx(nullptr, 2, ')', 1, &entry), 87);
    EXPECT_EQ(DlvtRegSqlHostsEx(nullptr, 2, '(', 0, &entry), 87);
    EXPECT_EQ(DlvtRegSqlHosts(nullptr, 2, '(', nullptr), 87);
    EXPECT_EQ(DlvtRegSqlHostsEnum(nullptr, '(', nullptr, nullptr, nullptr), 87);
    EXPECT_EQ(transfer(1, entry), -2);
    EXPECT_EQ(names(9).result, -2);
    EXPECT_EQ(groups(9).result, -2);

    add("one", "tcp");
    for (const char *the_key_itself : {"", "\\"})
        EXPECT_EQ(transfer(4, entry = named(the_key_itself)), 87);
    std::memset(&entry, 'x', sizeof entry);
    EXPECT_EQ(transfer(2, entry), 87);
    EXPECT_EQ(names(9).bytes, "one||");
}

TEST_F(RegHosts, FallsBackOnThisMachine)
{
    const test::ImportHook<RegConnectRegistryA> network(nullptr, "RegConnectRegistryA",
                                                        connect_registry);
    add("local", "tcp");
    EXPECT_EQ(names(9, "down").bytes, "local||");
    EXPECT_EQ(names(9, "up").bytes, "local||"); // it has no such key yet
    EXPECT_EQ(names(9, "unknown").result, -2);

    sqlhosts_entry entry = named("remote");
    EXPECT_EQ(transfer(2, entry, "up"), 0);
    EXPECT_EQ(names(9, "up").bytes, "remote||");
    EXPECT_EQ(names(9).bytes, "local||");
}

TEST_F(RegHosts, ListsEntriesAndGroups)
{
    add("a", "group");
    add("b", "Group");
    add("b_of_nineteen_chars", "group");
    add("c", "group");
    EXPECT_EQ(names(0), (Listing{0, "", 7, 3}));
    EXPECT_EQ(names(5), (Listing{234, "a|b||", 7, 3}));
    EXPECT_EQ(names(7), (Listing{0, "a|b|c||", 7, 3}));
    EXPECT_EQ(groups(3), (Listing{234, "a||", 5, 2}));
    EXPECT_EQ(groups(5), (Listing{0, "a|c||", 5, 2}));
    uint32_t count;
    EXPECT_EQ(DlvtRegNoGroups(nullptr, &count), 0);
    EXPECT_EQ(count, 2u);

    (hosts / "b").remove_value("PROTOCOL");
    EXPECT_EQ(groups(5), (Listing{2, "a||", 3, 1}));
}

TEST_F(RegHosts, ExpandsAGroup)
{
    add("all", "group", {"gone", "one", "two"});
    add("empty", "group", {"gone"});
    add("one", "tcp", {"two"});
    add("two", "pipe");
    (hosts / "one").set("HOST", "box");
    (hosts / "one").set("SERVICE", "1526");
    (hosts / "one").set("OPTIONS", "k=1");
    key_handle key;
    ASSERT_EQ(reg_open_kind(HKEY_LOCAL_MACHINE, 40, 1, key.put()), 0);
    EXPECT_EQ(reg_is_group(key.get(), "all"), 1);
    EXPECT_EQ(reg_is_group(key.get(), "one"), 0);
    EXPECT_EQ(reg_group_member_count(key.get(), "all"), 3u);
    EXPECT_EQ(reg_group_member_count(key.get(), "one"), 0u);

    const auto expand = [&](const char *group, uint32_t count) {
        sqlhosts_short_entry members[3];
        std::string text = std::to_string(reg_group_members(key.get(), group, members, &count));
        for (uint32_t i = 0; i < count; i++)
            text += "," + joined(members[i]);
        return text;
    };
    EXPECT_EQ(expand("all", 2), "0,one box 1526 tcp k=1,two   pipe ");
    EXPECT_EQ(expand("all", 1), "234,one box 1526 tcp k=1");
    for (const char *name : {"empty", "one", "gone"})
        EXPECT_EQ(expand(name, 3), "-1");
    (hosts / "one").set("OPTIONS", std::string(20, 'o'));
    EXPECT_EQ(expand("all", 3), "234,one box 1526 tcp ,two   pipe ");
}

TEST_F(RegHosts, DeletesAWholeGroupOrSaysThatItCouldNot)
{
    add("locked", "group", {"protected"});
    add("all", "group", {"one", "two\\deeper"});
    add("one", "tcp");
    // Wine lets its administrator delete any key, whatever the key's access list says.
    const test::ImportHook<RegDeleteKeyA> access_list(
        nullptr, "RegDeleteKeyA", [](HKEY key, const char *name) {
            return name == std::string("protected") ? ERROR_ACCESS_DENIED
                                                    : RegDeleteKeyExA(key, name, 0, 0);
        });

    sqlhosts_entry entries[] = {named("locked"), named("all")};
    EXPECT_EQ(DlvtRegSqlHostsEx(nullptr, 4, '(', 2, entries), ERROR_ACCESS_DENIED);
    EXPECT_EQ(names(99).bytes, "locked|one||");
}

} // namespace

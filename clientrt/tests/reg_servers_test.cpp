#include "clientrt/tests/private_registry.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace
{

class RegServers : public PrivateRegistry
{
protected:
    const test::RegistryKey environment = product / "Morvel\\alpha\\Environment";
    const test::RegistryKey entry = product / "SQLHOSTS\\alpha";
};

std::string joined(const server_info_texts &t)
{
    return std::string(t.product_dir) + ' ' + t.config_file + ' ' + t.host_file + ' ' + t.reserved +
           ' ' + t.host;
}

TEST_F(RegServers, ListsOnlyServers)
{
    char names[12] = "stale";
    int32_t count = 9;
    EXPECT_EQ(DlvtGetInstalledServerNames(names, sizeof names, &count), 0);
    EXPECT_STREQ(names, "");
    EXPECT_EQ(count, 0);

    for (const char *name : {"Users", "5srv", ".x", "*x", "-x", "alpha", "beta"})
        (product / "Morvel" / name).create();
    (product / "Morvel" / std::string(38, 'a')).create();
    EXPECT_EQ(DlvtGetInstalledServerNames(names, sizeof names, &count), 1);
    EXPECT_STREQ(names, "alpha\nbeta\n");
    EXPECT_EQ(count, 2);

    EXPECT_EQ(DlvtGetInstalledServerNames(names, sizeof names - 1, &count), 234);
    EXPECT_STREQ(names, "alpha\n");
    EXPECT_EQ(count, 1);
}

TEST_F(RegServers, ReadsTheProductDirectory)
{
    char dir[7];
    EXPECT_EQ(DlvtGetDlvtDirForServer("alpha", dir, sizeof dir), 0);
    environment.create();
    EXPECT_EQ(DlvtGetDlvtDirForServer("alpha", dir, sizeof dir), 0);
    environment.set("DUDODAZAVUD", "c:\\dlv");
    EXPECT_EQ(DlvtGetDlvtDirForServer("alpha", dir, sizeof dir - 1), 0);
    EXPECT_EQ(DlvtGetDlvtDirForServer(nullptr, dir, sizeof dir), 0);
    EXPECT_EQ(DlvtGetDlvtDirForServer("alpha", dir, sizeof dir), 1);
    EXPECT_STREQ(dir, "c:\\dlv");
}

TEST_F(RegServers, FillsBothFormsOfTheRecord)
{
    environment.set("A_LONG_ONE", std::string(500, 'x'));
    environment.set("DUDODAZAVUD", "c:\\dlv");
    set_unterminated(environment, "MVCONFIG", "config");
    environment.set("DELVANTASQLHOSTS", "\\\\hosts");
    entry.set("HOST", "box");

    server_info_record plain{{7, 7, 7, 7, 7}, {}};
    EXPECT_EQ(DlvtGetServerInfo("alpha", &plain), 0);
    EXPECT_THAT(plain.words, ElementsAre(0, -1, -1, 7, -1));
    EXPECT_EQ(joined(plain.texts), "c:\\dlv config \\\\hosts <Unknown> box");

    dv_server_info_record longer{{7, 7, 7, 7, 7, 7}, {}};
    EXPECT_EQ(dvDlvtGetServerInfo("alpha", &longer), 0);
    EXPECT_THAT(longer.words, ElementsAre(0, 1, -1, 7, -1, -1));
    EXPECT_EQ(joined(longer.texts), joined(plain.texts));
}

TEST_F(RegServers, WhatCannotBeReadStaysUnknown)
{
    const auto expect_unknown = [](int32_t result) {
        server_info_record record;
        EXPECT_EQ(DlvtGetServerInfo("alpha", &record), result);
        EXPECT_EQ(joined(record.texts), "<Unknown> <Unknown> <Unknown> <Unknown> <Unknown>");
    };
    expect_unknown(-2);
    environment.set("mvconfig", "the name must match exactly");
    expect_unknown(0);
    entry.set("HOST", std::string(19, 'h'));
    expect_unknown(234);
    entry.remove_value("HOST");
    environment.set("DUDODAZAVUD", std::string(128, 'd'));
    expect_unknown(234);
}

} // namespace

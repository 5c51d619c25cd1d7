#include "clientrt/tests/product_tree.h"
#include "oslib/oslib.h"

#ifdef _WIN32
#include "testsupport/server_registry.h"
#endif

namespace
{

using Environment = ProductTree;

TEST_F(Environment, ReportsUnknownAndNullNames)
{
    write(".delvanta", "NOT_KNOWN 1\n");
    set("ONLY_IN_THE_PROCESS", "here");
    in_new_thread([] {
        const struct {
            const char *name, *value;
            int32_t status;
        } cases[] = {{"DBDATE", nullptr, 0},  {"NOT_KNOWN", nullptr, -5},
                     {"DBPATH", ".", 0},      {nullptr, nullptr, -7},
                     {"dbpath", nullptr, -5}, {"ONLY_IN_THE_PROCESS", "here", 0}};
        for (const auto &c : cases) {
            EXPECT_STREQ(env_get(c.name), c.value);
            EXPECT_EQ(tls_block.env_status, c.status) << c.name;
        }
        EXPECT_EQ(env_push_value("NOT_KNOWN", "x"), -5);
        EXPECT_EQ(env_push_value(nullptr, "x"), -7);
    });
}

TEST_F(Environment, EachSourceOverridesTheOnesBefore)
{
    in_new_thread([&] {
        EXPECT_STREQ(env_get("DBTEMP"), "/tmp");
        write("etc/delvanta.rc", "DBTEMP product\nDBDATE MDY4/\n");
        EXPECT_STREQ(env_get("DBTEMP"), "/tmp"); // a thread reads the files once
    });
    in_new_thread([] { EXPECT_STREQ(env_get("DBTEMP"), "product"); });
    write(".delvanta", "DBTEMP first\nDBTEMP user\n");
    in_new_thread([] {
        EXPECT_STREQ(env_get("DBTEMP"), "user");
        EXPECT_STREQ(env_get_alt("DBDATE"), "MDY4/");
        in_new_thread([] { EXPECT_EQ(env_put("DBTEMP", "process"), 0); });
        EXPECT_EQ(env_push_value("DBTEMP", "pushed"), 0);
        EXPECT_STREQ(env_get("DBTEMP"), "process");
    });
}

TEST_F(Environment, PushedValuesAreCopiesAndBelongToTheThread)
{
    write(".delvanta", "DBPATH user\n");
    in_new_thread([] {
        EXPECT_EQ(env_push_value("DBPATH", std::string(40, 'p').c_str()), 0);
        const char *pushed = env_get("DBPATH");
        in_new_thread([] { EXPECT_STREQ(env_get("DBPATH"), "user"); });
        EXPECT_EQ(env_push_value("DBPATH", nullptr), 0);
        EXPECT_EQ(env_get("DBPATH"), nullptr);
        EXPECT_EQ(pushed, std::string(40, 'p'));
    });
}

TEST_F(Environment, FileSyntax)
{
    const std::string long_value(1000, 'v');
    const std::pair<std::string, std::string> cases[] = {
        {"\n\nDBTEMP \t\v\f two words  \n", "two words  "},
        {"DBTEMP dos\r\n", "dos"},
        {"DBTEMP converted twice\r\r\n", "converted twice"},
        {"DBTEMP\r\n", ""},
        {"DBTEMP " + long_value + "\n", long_value},
        {"DBTEMP a # b\n#DBTEMP comment\n", "a # b"},
        {" DBTEMP indented\nDBTEMP=equals\n", "/tmp"},
        {"DBTEMP whole\nDBTEMP unfinished", "whole"},
    };
    for (const auto &[file, value] : cases) {
        write("etc/delvanta.rc", file);
        in_new_thread([&] { EXPECT_EQ(env_get("DBTEMP"), value); });
    }
}

TEST_F(Environment, EnvignoreSilencesBothFiles)
{
    write("etc/delvanta.rc", "DBPATH product\nDBDATE MDY4/\n");
    write(".delvanta", "DBPATH user\nDBTEMP user\n");
    for (const char *list : {"DBPATH:DBTEMP", "::DBTEMP:DBDATES:XDBDATE:DBPATH:"}) {
        set("ENVIGNORE", list);
        in_new_thread([] {
            EXPECT_STREQ(env_get("DBPATH"), ".");
            EXPECT_STREQ(env_get("DBTEMP"), "/tmp");
            EXPECT_STREQ(env_get("DBDATE"), "MDY4/");
        });
    }
}

TEST_F(Environment, NativeLanguageSupportGivesTheCategoriesDefaults)
{
    const struct {
        const char *dbnls, *lang, *lc_time, *file; // the first three in the process environment
        int level;
        const char *expected_time, *expected_others;
    } cases[] = {
        {nullptr, "de", nullptr, "", 0, nullptr, nullptr},
        {"12", "de", nullptr, "DBNLS 3\nLC_TIME\n", 0, nullptr, nullptr},
        {"1", nullptr, nullptr, "", 1, "en_US.819", "en_US.819"},
        {"1", "de", nullptr, "LANG fr\n", 1, "de", "de"},
        {nullptr, "", nullptr, "DBNLS 2\nDBNLS\nLANG fr\nLANG\nLC_TIME it\n", 2, "it", "fr"},
        {"2", "de", "es", "LC_TIME it\n", 2, "es", "de"},
        {"1", "de", "", "LC_TIME it\n", 1, "it", "de"},
        {"1", "de", "", "", 1, "de", "de"},
    };
    for (const auto &c : cases) {
        set("DBNLS", c.dbnls);
        set("LANG", c.lang);
        set("LC_TIME", c.lc_time);
        write(".delvanta", c.file);
        in_new_thread([&] {
            SCOPED_TRACE(&c - cases);
            EXPECT_EQ(env_dbnls(), c.level);
            EXPECT_STREQ(env_get("LC_TIME"), c.expected_time);
            for (const char *name : {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC"})
                EXPECT_STREQ(env_get(name), c.expected_others);
        });
    }
}

#ifdef _WIN32
TEST_F(Environment, AKnownUsersFileIsInTheirHomeDirectory)
{
    write(".delvanta", "DBTEMP current\n");
    write("home/.delvanta", "DBTEMP home\n");
    set("HOMEDRIVE", dir.path().substr(0, 2).c_str());
    set("HOMEPATH", (dir / "home").substr(2).c_str());
    in_new_thread([] { EXPECT_STREQ(env_get("DBTEMP"), "current"); });

    const test::ServerRegistry server("clientrt_home");
    ASSERT_EQ(nt_security_init(0), 0);
    in_new_thread([] { EXPECT_STREQ(env_get("DBTEMP"), "home"); });
}
#endif

} // namespace

// Bills of materials, result lists, the sorted file and the rewrite of the uninstall bill of
// materials, through the exports of varnock.dll.
#include "client/setup/dll/varnock/tests/lists_engine.h"
#include "testsupport/registry.h"

#include <filesystem>

namespace
{

using test::uninstall_line;

class Bom : public Lists
{
};

TEST_F(Bom, LinesWithIdentifiersAreDeletedByThem)
{
    const std::string bom = file("files.bom", "name=a  \r\nname=b\t\nname=c\nname=d");
    ASSERT_EQ(DLLReadBomFile(bom.c_str(), 1), 1);
    EXPECT_EQ(query("", "", "{$input$}"), (Texts{"name=a,pointer=1", "name=b,pointer=2",
                                                 "name=c,pointer=3", "name=d,pointer=4"}));
    const Texts identifiers = query("", "name=b|d", "{pointer}");
    ASSERT_EQ(identifiers, (Texts{"2", "4"}));
    for (const std::string &identifier : identifiers)
        EXPECT_EQ(DLLDeleteBomLine(identifier.c_str()), 1);
    EXPECT_EQ(query("", "", "{name}"), (Texts{"a", "c"}));

    // Junk, numbers of no loaded line, one that wraps round to a line in 32 bits, and addresses.
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&bom));
    for (const char *junk : std::initializer_list<const char *>{
             "", " 1", "1 ", "1x", "-1", "+1", "0", "2", "4", "5", "4294967297",
             "99999999999999999999999", address.c_str(), nullptr})
        EXPECT_EQ(DLLDeleteBomLine(junk), 1) << junk;
    EXPECT_EQ(query("", "", "{name}"), (Texts{"a", "c"}));

    ASSERT_EQ(DLLReadBomFile(bom.c_str(), 1), 1);
    EXPECT_EQ(query("", "name=a", "{pointer}"), (Texts{"1", "5"})) << "unique among the loaded";
    EXPECT_EQ(DLLCleanBomFileBuffer(), 1);
    EXPECT_EQ(query("", "", "{name}"), Texts{});
}

TEST_F(Bom, LinesAreKeptWholeHoweverLong)
{
    const std::string padding(5000, 'p');
    ASSERT_EQ(
        DLLReadBomFile(file("a.bom", "name=long,pad=" + padding + ",x=1\nname=next\n").c_str(), 0),
        1);
    EXPECT_EQ(query("", "", "{name}"), (Texts{"long", "next"}));
    EXPECT_EQ(query("", "name=long", "{pad}").front().size(), 2047u) << "a filled template is cut";
}

TEST_F(Bom, ResultListsAreWalkedAndDestroyed)
{
    EXPECT_EQ(query(nullptr, nullptr, nullptr), Texts{}) << "no bill of materials";
    DLLReadBomFile(file("a.bom", "n=1\nn=2\n").c_str(), 0);
    DLink *results = DLLQueryBomData(nullptr, nullptr, "{n}");
    char line[4] = "?";
    EXPECT_EQ(DLLGetNextResult(results, line, sizeof line), 1);
    EXPECT_STREQ(line, "1");
    EXPECT_EQ(lines_of(results), (Texts{"1", "2"})) << "rewound";

    DLink *empty = DLLStartResults();
    EXPECT_EQ(DLLGetNextResult(empty, line, sizeof line), 0);
    EXPECT_STREQ(line, "");
    DLLDestroyResults(empty);

    strcpy(line, "?");
    EXPECT_EQ(DLLFirstResult(nullptr), 0);
    EXPECT_EQ(DLLGetNextResult(nullptr, line, sizeof line), 0);
    EXPECT_STREQ(line, "");
    DLLDestroyResults(nullptr);
}

TEST_F(Bom, AFileThatCannotBeReadIsReported)
{
    read_strings("SETUP_STR_DLL_TITLE=##Setup##\n");
    const std::string absent = temp / "absent.bom";
    EXPECT_EQ(DLLReadBomFile(absent.c_str(), 0), 0);
    EXPECT_EQ(DLLFileSort(absent.c_str()), 0);
    EXPECT_EQ(take_boxes(), Texts(2, "Setup: Cannot open " + absent + " file"));
    EXPECT_EQ(DLLFindRow(""), 0);
}

TEST_F(Bom, TheSortedFileAnswersPrefixes)
{
    EXPECT_EQ(DLLFindRow(""), 0) << "nothing sorted";
    ASSERT_EQ(DLLFileSort(file("three.txt", "delta\nalpha\ncharlie\n").c_str()), 1);
    EXPECT_EQ(DLLFindRow(""), 1);
    EXPECT_EQ(DLLFindRow("alpha"), 1);

    const std::string long_line(5000, 'l');
    ASSERT_EQ(DLLFileSort(
                  file("five.txt", "beta\r\n\xE9t\xE9\r\nab\r\n" + long_line + "\r\nzulu").c_str()),
              1);
    const struct {
        std::string prefix;
        int found;
    } cases[] = {
        {"", 1},     {"b", 1},      {"beta\r\n", 1}, {"beta\n", 0},
        {"abc", 0},  {"ab", 1},     {"\xE9", 1},     {"\xE9t\xE9\r\n", 1},
        {"zulu", 1}, {"zulu\r", 0}, {"alpha", 0},    {long_line + "\r", 1},
        {"a", 1},    {"\x7F", 0},
    };
    for (const auto &[prefix, found] : cases)
        EXPECT_EQ(DLLFindRow(prefix.c_str()), found) << prefix;
    EXPECT_EQ(DLLFindRow(nullptr), 1);
}

class UninstallBom : public Lists
{
protected:
    void seed_install_dir(const std::string &directory)
    {
        environment.set("DUDODAZAVUD", directory);
    }

    std::string contents() { return test::read_file(bom); }

    const test::ScopedKey environment{HKEY_CURRENT_USER, "Software\\Delvanta\\Environment"};
    const std::string bom = temp / "uninstall\\uninstall.bom";
    const std::string long_file = "extend\\geo\\" + std::string(600, 'g') + ".dat";
    const std::string original =
        uninstall_line("base", "bin\\core.dll", 10) +
        uninstall_line("base", "extend\\geo\\geo.dll", 20) +
        uninstall_line("geo", "extend\\geo\\maps.dat", 5, "base") +
        uninstall_line("geo", "extend\\geo\\own.dat", 6) + uninstall_line("base", "extend\\", 1) +
        "C=base,F=extend\\geo\\one.dat,Z=1,X=A\n" +
        "C=base,S= ,F=extend\\geo\\crlf.dat,Z=2,X=A\r\n" + uninstall_line("base", long_file, 7) +
        uninstall_line("other", "extend\\geo\\x.dat", 8, "more");
    const std::string rewritten = uninstall_line("base", "bin\\core.dll", 10) +
                                  uninstall_line("geo", "extend\\geo\\geo.dll", 20, "base") +
                                  uninstall_line("geo", "extend\\geo\\maps.dat", 5, "base") +
                                  uninstall_line("geo", "extend\\geo\\own.dat", 6) +
                                  uninstall_line("base", "extend\\", 1) +
                                  "C=base,F=extend\\geo\\one.dat,Z=1,X=A\n" +
                                  "C=geo,S=base,F=extend\\geo\\crlf.dat,Z=2,X=A\r\n" +
                                  uninstall_line("geo", long_file, 7, "base") +
                                  uninstall_line("geo", "extend\\geo\\x.dat", 8, "other");
};

TEST_F(UninstallBom, CreditsFilesToTheirExtensionPackage)
{
    seed_install_dir(temp.path());
    test::write_file(bom, original);
    ASSERT_EQ(DLLUpdateBomFile(), 1);
    EXPECT_EQ(contents(), rewritten);
    EXPECT_EQ(test::read_file(bom + ".old"), original);

    ASSERT_EQ(DLLUpdateBomFile(), 1);
    EXPECT_EQ(contents(), rewritten) << "a second run changes nothing";
    EXPECT_EQ(test::read_file(bom + ".old"), rewritten);
    EXPECT_FALSE(std::filesystem::exists(bom + ".xxxtemp"));
}

TEST_F(UninstallBom, WithoutAnInstallDirectoryNothingIsWritten)
{
    test::write_file(bom, original);
    const auto untouched = [&] {
        EXPECT_EQ(DLLUpdateBomFile(), 0);
        EXPECT_EQ(contents(), original);
        EXPECT_FALSE(std::filesystem::exists(bom + ".old"));
    };
    untouched(); // no key
    environment.set("Other", temp.path());
    environment.set("dudodazavud", temp.path());
    untouched(); // a name that differs in case only
    environment.remove_value("dudodazavud");
    environment.set("DUDODAZAVUD", DWORD{1});
    untouched(); // not a string
    environment.set("DUDODAZAVUD", temp.path() + "\\" + std::string(511 - temp.path().size(), 'x'));
    untouched(); // too long
    environment.set("DUDODAZAVUD", temp.path() + "\\" + std::string(240, 'x'));
    untouched(); // the paths would be too long
    environment.set("DUDODAZAVUD", "");
    untouched();
    environment.set("DUDODAZAVUD", temp / "elsewhere");
    untouched(); // no bill of materials there
}

TEST_F(UninstallBom, AReplacementThatFailsLeavesTheFileAsItWas)
{
    seed_install_dir(temp.path());
    test::write_file(bom, original);
    for (const std::string &held : {bom, bom + ".xxxtemp"}) {
        const kernel_handle holder(CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_EQ(DLLUpdateBomFile(), 0) << held;
        EXPECT_EQ(contents(), original);
    }
    EXPECT_EQ(DLLUpdateBomFile(), 1);
    EXPECT_EQ(contents(), rewritten);
}

// Windows 95 has no MoveFileEx; the import hooks play its part.
TEST_F(UninstallBom, WithoutMoveFileExTheOldFileMakesRoomFirst)
{
    seed_install_dir(temp.path());
    test::write_file(bom, original);
    const test::ImportHook<MoveFileExA> no_move_ex{library_name, "MoveFileExA",
                                                   [](LPCSTR, LPCSTR, DWORD) {
                                                       SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
                                                       return FALSE;
                                                   }};
    EXPECT_EQ(DLLUpdateBomFile(), 1);
    EXPECT_EQ(contents(), rewritten);

    test::write_file(bom, original);
    const test::ImportHook<MoveFileA> no_move{library_name, "MoveFileA", [](LPCSTR, LPCSTR) {
                                                  SetLastError(ERROR_ACCESS_DENIED);
                                                  return FALSE;
                                              }};
    EXPECT_EQ(DLLUpdateBomFile(), 0);
    EXPECT_EQ(contents(), original) << "back from the backup";
    EXPECT_FALSE(std::filesystem::exists(bom + ".xxxtemp"));
}

} // namespace

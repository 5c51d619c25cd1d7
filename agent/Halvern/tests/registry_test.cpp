// CRegistry and the export table, through the built DLL.
#include "agent/Halvern/halvern.h"

#include "testsupport/import_hook.h"
#include "testsupport/pe_exports.h"
#include "testsupport/process.h"
#include "testsupport/registry.h"

#include <gmock/gmock.h>

namespace
{

constexpr char test_path[] = "Software\\HalvernRegistryTest";
constexpr DWORD success = ERROR_SUCCESS;

bool is_open(HKEY key)
{
    return RegQueryValueExA(key, "none", nullptr, nullptr, nullptr, nullptr) ==
           ERROR_FILE_NOT_FOUND;
}

class Registry : public testing::Test
{
protected:
    Registry() { EXPECT_EQ(key.Init(test_path, 0, HKEY_CURRENT_USER, nullptr), success); }

    const test::ScopedKey stored{HKEY_CURRENT_USER, test_path};
    const test::ImportHook<RegCloseKey> closes{"Halvern.dll", "RegCloseKey", [](HKEY closed) {
                                                   EXPECT_NE(closed, HKEY_CURRENT_USER);
                                                   const LSTATUS result = RegCloseKey(closed);
                                                   EXPECT_EQ(result, ERROR_SUCCESS)
                                                       << "closed twice";
                                                   return result;
                                               }};
    CRegistry key;
};

TEST_F(Registry, ModesCreateOpenOrDoNothing)
{
    CRegistry other;
    EXPECT_EQ(other.Init("new", 3, key.Key(), nullptr), success);
    EXPECT_EQ(other.Key(), nullptr);
    for (const BYTE mode : {1, 2})
        EXPECT_EQ(other.Init("new", mode, key.Key(), nullptr), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_FALSE((stored / "new").exists());
    EXPECT_EQ(other.Write("n", 1), DWORD{ERROR_INVALID_HANDLE});

    const std::pair<BYTE, DWORD> writes[] = {{0, success}, {1, success}, {2, ERROR_ACCESS_DENIED}};
    for (const auto &[mode, result] : writes) {
        ASSERT_EQ(other.Init("new", mode, key.Key(), nullptr), success);
        EXPECT_EQ(other.Write("n", mode), result);
        other.Uninit();
    }
    EXPECT_EQ((stored / "new").number("n"), 1u);
}

TEST_F(Registry, DescendingKeepsOnlyTheKeyAndItsParentOpen)
{
    const HKEY top = key.Key();
    ASSERT_EQ(key.Init("a", 0, top, nullptr), success);
    const HKEY middle = key.Key();
    ASSERT_EQ(key.Init("b", 0, middle, nullptr), success);
    const HKEY bottom = key.Key();
    EXPECT_FALSE(is_open(top));
    EXPECT_TRUE(is_open(middle));

    EXPECT_EQ(key.Init("c", 3, bottom, nullptr), success); // now its own parent
    EXPECT_EQ(key.Write("here", 1), success);
    EXPECT_EQ((stored / "a" / "b").number("here"), 1u);
    key.Uninit();
    EXPECT_FALSE(is_open(middle));
    EXPECT_FALSE(is_open(bottom));
}

TEST_F(Registry, StartingAgainFromARootClosesTheOldKey)
{
    const HKEY first = key.Key();
    ASSERT_EQ(key.Init(test_path, 2, HKEY_CURRENT_USER, nullptr), success);
    EXPECT_FALSE(is_open(first));

    const HKEY second = key.Key();
    EXPECT_EQ(key.Init("missing", 1, second, nullptr), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(key.Key(), nullptr);
    key.Uninit();
    EXPECT_FALSE(is_open(second));
}

TEST_F(Registry, CopyHasItsOwnHandleWithTheSameAccess)
{
    CRegistry copy;
    ASSERT_EQ(key.Init("a", 0, key.Key(), nullptr), success);
    copy = key;
    copy = *&copy;
    key.Uninit();
    EXPECT_EQ(copy.Write("n", 7), success);
    EXPECT_EQ((stored / "a").number("n"), 7u);

    const HKEY replaced = copy.Key();
    ASSERT_EQ(key.Init(test_path, 2, HKEY_CURRENT_USER, nullptr), success);
    copy = CRegistry();
    EXPECT_FALSE(is_open(replaced));
    copy = key;
    EXPECT_EQ(copy.Write("n", 8), DWORD{ERROR_ACCESS_DENIED});
}

TEST_F(Registry, WritesAndReadsBothTypes)
{
    EXPECT_EQ(key.Write("text", "%TEMP%", REG_EXPAND_SZ), success);
    EXPECT_EQ(key.Write("number", 0xFEDCBA98), success);
    EXPECT_EQ(stored.raw("text", REG_EXPAND_SZ), std::string("%TEMP%", 7));
    EXPECT_EQ(stored.number("number"), 0xFEDCBA98);

    char text[7];
    DWORD number;
    EXPECT_EQ(key.Read("text", text, sizeof text), success);
    EXPECT_STREQ(text, "%TEMP%");
    EXPECT_EQ(key.Read("number", number), success);
    EXPECT_EQ(number, 0xFEDCBA98);
}

TEST_F(Registry, FailedReadsLeaveTheCallersVariableAlone)
{
    stored.set("number", DWORD{1});
    stored.set("short", "a");
    stored.set("long", "12345678");

    const std::pair<const char *, DWORD> text_cases[] = {
        {"number", ERROR_INVALID_DATA}, {"long", ERROR_MORE_DATA}, {"none", ERROR_FILE_NOT_FOUND}};
    for (const auto &[name, result] : text_cases) {
        char text[8] = "xxxxxxx";
        EXPECT_EQ(key.Read(name, text, sizeof text), result) << name;
        EXPECT_STREQ(text, "xxxxxxx") << name;
    }
    for (const char *name : {"short", "long"}) {
        DWORD number = 5;
        EXPECT_EQ(key.Read(name, number), DWORD{ERROR_INVALID_DATA}) << name;
        EXPECT_EQ(number, 5u) << name;
    }
}

TEST_F(Registry, TerminatesTextThatWasStoredWithoutATerminator)
{
    // Wine would add the terminator itself.
    const test::ImportHook<RegQueryValueExA> unterminated(
        "Halvern.dll", "RegQueryValueExA",
        [](HKEY, const char *, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
            std::fill_n(data, *size, 'a');
            *type = REG_SZ;
            *size = 3;
            return ERROR_SUCCESS;
        });
    char text[8] = "xxxxxxx";
    EXPECT_EQ(key.Read("text", text, 3), DWORD{ERROR_MORE_DATA});
    EXPECT_EQ(key.Read("text", text, sizeof text), success);
    EXPECT_STREQ(text, "aaa");
}

TEST_F(Registry, DeletesSubkeysAndTrees)
{
    for (const char *path : {"a\\b\\c", "a\\b\\d", "a\\e", "f", "g"})
        (stored / path).set("n", DWORD{1});
    stored.set("kept", DWORD{1});

    EXPECT_EQ(key.DeleteKey("missing"), success);
    EXPECT_EQ(key.DeleteKey("g"), success);
    EXPECT_FALSE((stored / "g").exists());
    EXPECT_EQ(key.DeleteKey("a"), DWORD{ERROR_ACCESS_DENIED}); // has subkeys

    {
        const test::ImportHook<RegDeleteKeyA> refused("Halvern.dll", "RegDeleteKeyA",
                                                      [](auto...) { return ERROR_ACCESS_DENIED; });
        EXPECT_EQ(key.DeleteKeyRecursively(nullptr), DWORD{ERROR_ACCESS_DENIED});
    }
    EXPECT_EQ(key.DeleteKeyRecursively(nullptr), success);
    EXPECT_FALSE((stored / "a").exists() || (stored / "f").exists());
    EXPECT_EQ(stored.number("kept"), 1u);
    EXPECT_EQ(CRegistry().DeleteKeyRecursively(nullptr), DWORD{ERROR_INVALID_HANDLE});
}

TEST(Exports, AreThePlainFunctionsAndTheRegistryClass)
{
    EXPECT_THAT(
        test::exported_names(test::built_file("Halvern.dll")),
        testing::UnorderedElementsAreArray(
            {"ConvertChar", "GetDlvmDir", "CreateInstance", "StopInstance", "RemoveInstance",
             "CreateOsagent", "StopOsagent", "RemoveOsagent",
             // The compiler makes two entries each of the constructor and the destructor.
             "_ZN9CRegistryC1Ev", "_ZN9CRegistryC2Ev", "_ZN9CRegistryD1Ev", "_ZN9CRegistryD2Ev",
             "_ZN9CRegistryaSERKS_", "_ZN9CRegistry4InitEPKchP6HKEY__Pv", "_ZN9CRegistry6UninitEv",
             "_ZN9CRegistry5WriteEPKcS1_m", "_ZN9CRegistry5WriteEPKcm", "_ZN9CRegistry4ReadEPKcPci",
             "_ZN9CRegistry4ReadEPKcRm", "_ZN9CRegistry20DeleteKeyRecursivelyEP6HKEY__",
             "_ZN9CRegistry9DeleteKeyEPKc"}));
}

TEST(ConvertChar, ReplacesInPlaceAndReturnsTheEnd)
{
    char text[] = "^a^\xE9";
    EXPECT_EQ(ConvertChar(text, '^', '\\'), text + 4);
    ConvertChar(text, 0xE9, 'e');
    EXPECT_STREQ(text, "\\a\\e");
}

} // namespace

// The product key helpers through the exports of varnock.dll, in Wine's own registry.
#include "client/setup/dll/varnock/tests/system_helpers.h"
#include "testsupport/registry.h"

namespace
{

using testing::ElementsAre;

class ProductKey : public SystemHelpers
{
protected:
    std::vector<std::string> read_product() { return with_three_buffers(DLLGetRegDB); }

    // The values that the library writes, while the hook lasts.
    auto count_writes(std::vector<std::string> &names, LONG answer = ERROR_SUCCESS)
    {
        return test::ImportHook<RegSetValueExA>(
            library_name, "RegSetValueExA",
            [&names, answer](HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data,
                             DWORD size) {
                names.push_back(name);
                return answer == ERROR_SUCCESS ? RegSetValueExA(key, name, 0, type, data, size)
                                               : answer;
            });
    }

    const test::ScopedKey vendor{HKEY_LOCAL_MACHINE, "SOFTWARE\\Bexmoor"};
    const test::RegistryKey product = vendor / "Bexmoor ORDBMS";
};

TEST_F(ProductKey, DeletesAValueAndGivesTheErrorCode)
{
    const test::ScopedKey normal(HKEY_CURRENT_USER, "Software\\varnock_test");
    normal.set("v", "x");
    test::RegistryKey volatile_key = normal / "volatile";
    {
        key_handle key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, volatile_key.path().c_str(), 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
    }
    volatile_key.set("v", "x");

    for (const test::RegistryKey &key :
         {static_cast<const test::RegistryKey &>(normal), volatile_key}) {
        SCOPED_TRACE(key.path());
        EXPECT_EQ(DLLRegDBDeleteValue(HKEY_CURRENT_USER, key.path().c_str(), "v"), ERROR_SUCCESS);
        EXPECT_EQ(key.text("v"), std::nullopt);
        EXPECT_EQ(DLLRegDBDeleteValue(HKEY_CURRENT_USER, key.path().c_str(), "v"),
                  ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(DLLRegDBDeleteValue(HKEY_CURRENT_USER, "Software\\varnock_test\\none", "v"),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(ProductKey, ReadsTheValuesWithTheirDefaults)
{
    EXPECT_THAT(read_product(), ElementsAre("0", "?", "?", "?"));

    product.create();
    EXPECT_THAT(read_product(), ElementsAre("0", "?", "c:\\bexmoor", "default"));

    product.set("BX_SYSPARAMS", "D:\\bx\\bxparams");
    product.set("BX_CLIENT_HOME", "D:\\bx");
    product.set("BX_SERVER", std::string(255, 's'));
    EXPECT_THAT(read_product(),
                ElementsAre("1", "D:\\bx\\bxparams", "D:\\bx", std::string(255, 's')));

    // Values that are not strings, or do not fit, count as missing.
    product.set("BX_SYSPARAMS", DWORD{7});
    product.set_raw("BX_CLIENT_HOME", REG_SZ, std::string(256, 'h')); // no terminator
    product.set("BX_SERVER", std::string(256, 's'));
    EXPECT_THAT(read_product(), ElementsAre("0", "?", "c:\\bexmoor", "default"));
}

TEST_F(ProductKey, WritesOnlyGivenValuesThatDiffer)
{
    std::vector<std::string> written;
    const auto hook = count_writes(written);

    EXPECT_EQ(DLLInstallRegDB("", nullptr, ""), 1);
    EXPECT_FALSE(product.exists());

    EXPECT_EQ(DLLInstallRegDB("D:\\bx\\bxparams", "", "main"), 1);
    EXPECT_EQ(product.text("BX_SYSPARAMS"), "D:\\bx\\bxparams");
    EXPECT_EQ(product.text("BX_CLIENT_HOME"), std::nullopt);
    EXPECT_EQ(product.text("BX_SERVER"), "main");

    EXPECT_EQ(DLLInstallRegDB("D:\\bx\\bxparams", "", "main"), 1);
    EXPECT_EQ(DLLInstallRegDB("D:\\bx\\bxparams", "D:\\bx", "other"), 1);
    EXPECT_THAT(written, ElementsAre("BX_SYSPARAMS", "BX_SERVER", "BX_CLIENT_HOME", "BX_SERVER"));
    EXPECT_THAT(read_product(), ElementsAre("1", "D:\\bx\\bxparams", "D:\\bx", "other"));
}

TEST_F(ProductKey, ReportsAFailedWrite)
{
    std::vector<std::string> written;
    const auto hook = count_writes(written, ERROR_ACCESS_DENIED);
    EXPECT_EQ(DLLInstallRegDB("D:\\bx\\bxparams", "D:\\bx", "main"), 0);
    EXPECT_THAT(written, ElementsAre("BX_SYSPARAMS"));
}

} // namespace

// The installer parameter file, against files written as the engine writes them.
#include "client/setup/dll/common/param_file.h"

#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

namespace
{

class ParamFile : public testing::Test
{
protected:
    test::TempDir temp;
    test::ScopedEnv temp_variable{"TEMP", temp.path()}, tmp_variable{"TMP", temp.path()};
    const std::string path = temp / "PNX/PNXPARAM.INI";
};

TEST_F(ParamFile, ReadsWholeValuesAndTellsEmptyFromMissing)
{
    const std::string password(1000, 'p');
    test::write_file(path, "[PRODUCT_A]\r\nDLVM_PASSWORD=" + password +
                               "\r\n[PRODUCT_B]\r\nDLVM_PASSWORD=\r\n");

    EXPECT_EQ(param_file::in_temp_path("A").read(param_password), password);
    EXPECT_EQ(param_file::in_temp_variable("B").read(param_password), "");
    EXPECT_EQ(param_file::in_temp_path("A").read(param_install_dir), std::nullopt);
    EXPECT_EQ(param_file::in_temp_path("C").read(param_password), std::nullopt);
}

TEST_F(ParamFile, RemovesAValueAndWritesFlagsLeavingTheRest)
{
    test::write_file(path, "[PRODUCT_SRVAGENT]\r\nDLVM_PASSWORD=secret\r\nOTHER=1\r\n");
    const auto file = param_file::in_temp_variable(product_service_agent);

    EXPECT_TRUE(file.remove(param_password));
    EXPECT_TRUE(file.write_reboot_requested(false));
    EXPECT_TRUE(file.write_post_install_flag(post_install::proceed));
    EXPECT_EQ(test::normalize_newlines(test::read_file(path)),
              "[PRODUCT_SRVAGENT]\nOTHER=1\nREBOOT_REQUESTED=N\nPOST_INSTALL_FLAG=PROCEED\n");
}

TEST_F(ParamFile, WithoutTheVariableOnlyTheTemporaryPathFindsIt)
{
    test::write_file(path, "[PRODUCT_A]\r\nDLVM_PASSWORD=secret\r\n");
    const test::ScopedEnv unset("TEMP", nullptr);

    EXPECT_EQ(param_file::in_temp_path("A").read(param_password), "secret");
    const auto nowhere = param_file::in_temp_variable("A");
    EXPECT_EQ(nowhere.read(param_password), std::nullopt);
    EXPECT_FALSE(nowhere.write_post_install_flag(post_install::proceed));
}

} // namespace

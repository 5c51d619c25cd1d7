// A product directory as the installer lays it down, and an engine with a fresh tembrel.
#pragma once

#include "client/setup/dll/tembrel/tembrel.h"
#include "client/setup/dll/tests/engine.h"
#include "testsupport/environment.h"

#include <filesystem>
#include <set>

class Product : public Engine
{
protected:
    using Names = std::set<std::string>;

    static constexpr char new_build[] = "the new build";
    static constexpr char bom_line[] = "C=CSDK,S= ,F=bin\\vorqt07c.dll,Z=13,X=A\r\n";

    Product()
    {
        test::write_file(bin("79x"), new_build);
        std::filesystem::create_directory(home + "\\uninstall");
        write_parameters(home);
    }
    ~Product() { DLLRemoveDialogs(); }

    std::string bin(const std::string &extension) const
    {
        return home + "\\bin\\vorqt07c." + extension;
    }
    std::string bom() const { return test::read_file(home + "\\uninstall\\uninstall.bom"); }

    Names bin_extensions() const
    {
        Names extensions;
        for (const auto &file : std::filesystem::directory_iterator(home + "\\bin"))
            extensions.insert(file.path().extension().string().substr(1));
        return extensions;
    }

    // Returns the bytes of the stand-in.
    std::string place_old_build(const char *stand_in = "stand_in_old_runtime.dll") const
    {
        const std::string bytes = test::read_file(test::built_file(stand_in));
        test::write_file(bin("dll"), bytes);
        return bytes;
    }
    module_handle use_library() const { return module_handle(LoadLibraryA(bin("dll").c_str())); }

    void write_parameters(const std::string &install_dir)
    {
        parameters_ = "[PRODUCT_SRVAGENT]\r\nDLVM_PASSWORD=secret\r\n"
                      "[PRODUCT_CSDK]\r\nACTUAL_INSTALL_DIR=" +
                      install_dir + "\r\n";
        test::write_file(parameter_file, parameters_);
    }

    // The lines that the parameter file has gained.
    std::string answers() const
    {
        const std::string file = test::read_file(parameter_file);
        EXPECT_THAT(file, testing::StartsWith(parameters_));
        return test::normalize_newlines(file.substr(parameters_.size()));
    }

    int run_in_dialog_sequence()
    {
        DLLAddDialog(dialog_custom_callback, "CSDK", "exit", "true", "tembrel", "", "", "");
        return DLLCallFunction(DLLNextDialog(nullptr, phase_exit, ""));
    }

    const std::string home = temp / "Product Files";
    const std::string parameter_file = temp / "PNX/PNXPARAM.INI";
    test::ScopedEnv temp_variable{"TEMP", temp.path()}, tmp_variable{"TMP", temp.path()};

    module_handle tembrel{LoadLibraryA(test::built_file("tembrel.dll").c_str())};
    BOUND_EXPORT(tembrel, CustomDialog);
    BOUND_EXPORT(tembrel, POST_INSTALL);

private:
    std::string parameters_;
};

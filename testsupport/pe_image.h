// A built program or DLL mapped for reading its tables, without running any of its code.
#pragma once

#include "common/win_handle.h"

#include <stdexcept>
#include <string>

namespace test
{

class PeImage
{
public:
    explicit PeImage(const std::string &path)
        : module_(LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES))
    {
        if (!module_)
            throw std::runtime_error("cannot load " + path);
    }

    HMODULE module() const { return module_.get(); }
    const char *base() const { return reinterpret_cast<const char *>(module_.get()); }

    // Where the table lies, or null when the image has none.
    template <typename Table> const Table *table(int directory_index) const
    {
        const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
            base() + reinterpret_cast<const IMAGE_DOS_HEADER *>(base())->e_lfanew);
        const auto &directory = headers->OptionalHeader.DataDirectory[directory_index];
        return directory.Size ? reinterpret_cast<const Table *>(base() + directory.VirtualAddress)
                              : nullptr;
    }

private:
    module_handle module_;
};

} // namespace test

#include "testsupport/pe_exports.h"

#include "common/win_handle.h"

#include <stdexcept>

namespace test
{

std::set<std::string> exported_names(const std::string &image_path)
{
    const module_handle image(
        LoadLibraryExA(image_path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!image)
        throw std::runtime_error("cannot load " + image_path);

    const auto *base = reinterpret_cast<const char *>(image.get());
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size == 0)
        return {};

    const auto *table =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + directory.VirtualAddress);
    const auto *name_offsets = reinterpret_cast<const DWORD *>(base + table->AddressOfNames);
    std::set<std::string> names;
    for (DWORD i = 0; i < table->NumberOfNames; i++)
        if (GetProcAddress(image.get(), base + name_offsets[i]))
            names.insert(base + name_offsets[i]);
    return names;
}

} // namespace test

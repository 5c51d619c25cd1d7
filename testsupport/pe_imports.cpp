#include "testsupport/pe_imports.h"

#include "common/win_handle.h"

#include <stdexcept>

namespace test
{

std::map<std::string, std::set<std::string>> imported_names(const std::string &image_path)
{
    const module_handle image(
        LoadLibraryExA(image_path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!image)
        throw std::runtime_error("cannot load " + image_path);

    const auto *base = reinterpret_cast<const char *>(image.get());
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::map<std::string, std::set<std::string>> imports;
    if (directory.Size == 0)
        return imports;

    for (auto *library =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         library->Name; library++) {
        auto &functions = imports[base + library->Name];
        const auto *names = reinterpret_cast<const DWORD *>(
            base +
            (library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk));
        for (size_t i = 0; names[i]; i++)
            functions.insert(IMAGE_SNAP_BY_ORDINAL(names[i])
                                 ? "#" + std::to_string(IMAGE_ORDINAL(names[i]))
                                 : std::string(base + names[i] + sizeof(WORD)));
    }
    return imports;
}

} // namespace test

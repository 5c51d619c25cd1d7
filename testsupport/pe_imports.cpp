#include "testsupport/pe_imports.h"

#include "testsupport/pe_image.h"

namespace test
{

std::map<std::string, std::set<std::string>> imported_names(const std::string &image_path)
{
    const PeImage image(image_path);
    const char *base = image.base();
    std::map<std::string, std::set<std::string>> imports;
    const auto *library = image.table<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (; library && library->Name; library++) {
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

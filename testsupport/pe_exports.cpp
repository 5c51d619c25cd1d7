#include "testsupport/pe_exports.h"

#include "testsupport/pe_image.h"

namespace test
{

std::set<std::string> exported_names(const std::string &image_path)
{
    const PeImage image(image_path);
    const auto *table = image.table<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!table)
        return {};

    const char *base = image.base();
    const auto *name_offsets = reinterpret_cast<const DWORD *>(base + table->AddressOfNames);
    std::set<std::string> names;
    for (DWORD i = 0; i < table->NumberOfNames; i++)
        if (GetProcAddress(image.module(), base + name_offsets[i]))
            names.insert(base + name_offsets[i]);
    return names;
}

} // namespace test

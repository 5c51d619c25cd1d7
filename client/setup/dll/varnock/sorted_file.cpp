// The sorted file: the lines of one text file, line ends kept, with an index in byte order for
// prefix lookups. Sorting another file replaces it.
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/varnock/line_index.h"
#include "client/setup/dll/varnock/list_file.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <new>
#include <string>
#include <utility>

namespace
{

DLink *sorted_lines;
const TextLine **sorted_index;
size_t sorted_count;

bool build_index()
{
    auto **index = static_cast<const TextLine **>(cmem_alloc(sorted_count * sizeof(TextLine *)));
    if (!index) {
        setup_error_box("SETUP_DLL_MEM");
        return false;
    }
    const TextLine **at = index;
    for (const auto *line = static_cast<const TextLine *>(sorted_lines->head); line;
         line = line->next)
        *at++ = line;
    sort_line_index(index, sorted_count);
    sorted_index = index;
    return true;
}

} // namespace

int __stdcall DLLFileSort(const char *path)
{
    cmem_free(std::exchange(sorted_index, nullptr));
    dlink_destroy(std::exchange(sorted_lines, nullptr), nullptr);
    sorted_count = 0;

    const bool read = read_list_file(sorted_lines, path, [](const std::string &line) {
        TextLine *entry = new_text_line(line);
        if (entry) {
            dlink_append(sorted_lines, entry);
            sorted_count++;
        }
        return entry != nullptr;
    });
    return read && build_index();
}

int __stdcall DLLFindRow(const char *prefix)
{
    return sorted_index && index_has_prefix(sorted_index, sorted_count, or_empty(prefix));
}

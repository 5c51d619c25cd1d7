// Lines compare as unsigned bytes, which std::string_view's character traits guarantee.
#include "client/setup/dll/varnock/line_index.h"

#include <algorithm>

void sort_line_index(const TextLine **index, size_t count)
{
    std::sort(index, index + count,
              [](const TextLine *a, const TextLine *b) { return a->text() < b->text(); });
}

bool index_has_prefix(const TextLine *const *index, size_t count, std::string_view prefix)
{
    // The lines that begin with the prefix follow each other from the first one not below it.
    const auto *first = std::lower_bound(
        index, index + count, prefix,
        [](const TextLine *line, std::string_view wanted) { return line->text() < wanted; });
    return first != index + count && (*first)->text().starts_with(prefix);
}

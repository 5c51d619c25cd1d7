// The element of the library's lists of text lines: bill-of-materials lines, result lines and the
// lines of the sorted file. The text follows the record, with a terminator behind it.
#pragma once

#include "client/setup/dll/common/c_src/memory/cmem.h"

#include <cstddef>
#include <string_view>

struct TextLine {
    TextLine *prev;
    TextLine *next;
    size_t length; // of the text, terminator not counted

    const char *c_str() const { return reinterpret_cast<const char *>(this + 1); }
    std::string_view text() const { return {c_str(), length}; }
};

// A new line from cmem_alloc, or null.
inline TextLine *new_text_line(std::string_view text)
{
    auto *line = cmem_new<TextLine>(text.size() + 1);
    if (line) {
        line->length = text.size();
        text.copy(reinterpret_cast<char *>(line + 1), text.size());
    }
    return line;
}

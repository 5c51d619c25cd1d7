// Reads a block at a time and looks for the line end within it.
#include "client/setup/dll/varnock/line_reader.h"

#include "client/setup/dll/varnock/record_query.h"

#include <cstring>

bool read_line(BufferedFile *reader, std::string &line)
{
    line.clear();
    while (bfile_fill(reader)) {
        const char *start = reader->block + reader->position;
        const size_t left = reader->valid - reader->position;
        const auto *end = static_cast<const char *>(std::memchr(start, '\n', left));
        const size_t taken = end ? end - start + 1 : left;
        line.append(start, taken);
        reader->position += taken;
        if (end) {
            reader->line++;
            break;
        }
    }
    return !line.empty();
}

// Kept, so that its memory serves every line. Not a local static, whose guard would allocate.
static std::string source_line;

const char *reader_line_source(char *buffer, size_t room, void *reader)
{
    std::string &line = source_line;
    if (!read_line(static_cast<BufferedFile *>(reader), line))
        return nullptr;
    return qgrep_copy_line(buffer, room, line);
}

// Whole lines from the support library's buffered reader, however long they are.
#pragma once

#include "client/setup/dll/common/c_src/parsers/bfile.h"

#include <string>

// Replaces `line` by the next line, its end included; false at the end of the file. Throws
// std::bad_alloc.
bool read_line(BufferedFile *reader, std::string &line);

// A line source of the record matcher (record_query.h) over an open reader. Throws
// std::bad_alloc, which the record matcher catches.
const char *reader_line_source(char *buffer, size_t room, void *reader);

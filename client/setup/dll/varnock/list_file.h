// Reading a text file into one of the library's lists of lines, with the setup error boxes that
// both the bill of materials and the sorted file show.
#pragma once

#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/varnock/line_reader.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/text_line.h"

#include <new>
#include <string>

// Creates the list when needed and hands every line of the file, its end included, to `take`,
// which returns false when it cannot keep the line. The lines taken before a failure stay.
bool read_list_file(DLink *&list, const char *path, auto take)
{
    if (!dlink_ensure<TextLine>(list)) {
        setup_error_box("SETUP_DLL_MEM_SL");
        return false;
    }
    BufferedFile reader;
    if (!bfile_new(&reader, or_empty(path))) {
        setup_error_box("SETUP_STR_NOOPEN", or_empty(path));
        return false;
    }
    bool read = true;
    try {
        std::string line;
        while (read && read_line(&reader, line))
            read = take(line);
    } catch (const std::bad_alloc &) {
        read = false;
    }
    if (!read)
        setup_error_box("SETUP_DLL_MEM_FL");
    bfile_close(&reader);
    return read;
}

// The syntax of an environment file: one "NAME value" a line, and "#" in the first column for a
// comment. The value runs to the end of the line, trailing blanks included.
#pragma once

#include <string>
#include <vector>

struct env_setting {
    std::string name;
    std::string value;
};

// None for a file that cannot be opened. A last line without its newline does not count.
// Throws std::bad_alloc.
std::vector<env_setting> env_file_read(const std::string &path);

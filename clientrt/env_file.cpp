// Splits an environment file into names and values.
#include "clientrt/env_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

// Gathers each line up to its newline and has split_line cut it at the first run of white space. A
// file that cannot be opened and one without settings both give an empty list, and repeated names
// stay separate entries in file order.
static env_setting split_line(std::string_view line)
{
    constexpr std::string_view white_space = " \t\v\f\r";
    const size_t name_end = std::min(line.find_first_of(white_space), line.size());
    // Without the clamp, npos would make substr throw for a line with no value; NO_VALUE becomes a
    // name with an empty value.
    const size_t value_start = std::min(line.find_first_not_of(white_space, name_end), line.size());
    env_setting setting{std::string(line.substr(0, name_end)),
                        std::string(line.substr(value_start))};
    // Text mode drops a carriage return only on Windows, and only right before the newline.
    std::erase(setting.value, '\r');
    return setting;
}

std::vector<env_setting> env_file_read(const std::string &path)
{
    std::vector<env_setting> settings;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "r"),
                                                                std::fclose);
    if (!file)
        return settings;

    std::string line;
    for (int c; (c = std::getc(file.get())) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // Passing c_str() ends the line at its first zero byte.
        if (!line.empty() && line[0] != '#')
            settings.push_back(split_line(line.c_str()));
        line.clear();
    }
    return settings;
}

// The stand-ins' script reader and call log. Both files are opened anew for every call, so the two
// libraries need no shared state.
#include "quormrun/tests/script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace stand_in
{

std::optional<std::string> scripted(const std::string &key)
{
    const char *path = std::getenv("QUORMRUN_SCRIPT");
    std::ifstream script(path ? path : "");
    for (std::string line; std::getline(script, line);)
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    return std::nullopt;
}

int scripted_number(const std::string &key, int otherwise)
{
    const auto value = scripted(key);
    return value ? std::atoi(value->c_str()) : otherwise;
}

std::optional<std::vector<std::string>> scripted_words(const std::string &key)
{
    const auto value = scripted(key);
    if (!value)
        return std::nullopt;
    std::istringstream stream(*value);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

void record(const std::string &line)
{
    const char *path = std::getenv("QUORMRUN_LOG");
    if (FILE *log = std::fopen(path ? path : "", "ab")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

} // namespace stand_in

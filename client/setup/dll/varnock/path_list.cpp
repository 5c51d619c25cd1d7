// Search-path values as lists of entries.
#include "client/setup/dll/varnock/path_list.h"

#include <algorithm>

namespace path_list
{

namespace
{

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Calls `visit` with each entry, empty ones included; stops early when it returns true.
template <typename Visit> bool any_entry(std::string_view value, Visit visit)
{
    for (size_t begin = 0;;) {
        const size_t end = std::min(value.find(';', begin), value.size());
        if (visit(value.substr(begin, end - begin)))
            return true;
        if (end == value.size())
            return false;
        begin = end + 1;
    }
}

} // namespace

bool same_entry(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return upper(x) == upper(y); });
}

bool contains(std::string_view value, std::string_view directory)
{
    return any_entry(value, [&](std::string_view entry) { return same_entry(entry, directory); });
}

std::string with_added(std::string_view value, std::string_view directory)
{
    std::string added(directory);
    if (!value.empty())
        added.append(";").append(value);
    return added;
}

std::string without(std::string_view value, std::string_view directory)
{
    std::string kept;
    any_entry(value, [&](std::string_view entry) {
        if (!entry.empty() && !same_entry(entry, directory))
            kept.append(kept.empty() ? "" : ";").append(entry);
        return false;
    });
    return kept;
}

} // namespace path_list

// Rewriting one uninstall line. The fields before F are taken apart; F and what follows it are
// kept byte for byte.
#include "client/setup/dll/varnock/uninstall_line.h"

#include <algorithm>

namespace
{

constexpr std::string_view extend_mark = "F=extend\\";

// Where the F field of an extension file begins, or npos. It has to begin a field.
size_t extend_field(std::string_view line)
{
    for (size_t at = line.find(extend_mark); at != line.npos; at = line.find(extend_mark, at + 1))
        if (at == 0 || line[at - 1] == ',')
            return at;
    return line.npos;
}

std::string_view value_of(std::string_view field)
{
    const size_t equals = field.find('=');
    return equals == field.npos ? field : field.substr(equals + 1);
}

} // namespace

std::string_view bom_extend_dir(std::string_view line)
{
    const size_t field = extend_field(line);
    if (field == line.npos)
        return {};
    const std::string_view path = line.substr(field + extend_mark.size());
    return path.substr(0, path.find_first_of("\\,\r\n"));
}

std::string bom_rewrite_line(std::string_view line)
{
    const std::string_view package = bom_extend_dir(line);
    if (package.empty())
        return std::string(line);
    const std::string_view before = line.substr(0, extend_field(line));
    const size_t first_comma = before.find(',');
    const size_t second_comma =
        first_comma == before.npos ? before.npos : before.find(',', first_comma + 1);
    if (second_comma == before.npos)
        return std::string(line);

    const std::string_view component_field = before.substr(0, first_comma);
    const std::string_view second_field =
        before.substr(first_comma + 1, second_comma - first_comma - 1);
    const std::string_view component = value_of(component_field);

    std::string rewritten = "C=" + std::string(package) + ",";
    if (component != package)
        rewritten += "S=" + std::string(component) + ",";
    else if (value_of(second_field) != component)
        rewritten += std::string(second_field) + ",";
    else
        rewritten += "S= ,";
    rewritten += line.substr(before.size());
    return rewritten;
}

// Reading a filled component line. The fields are plain text copied into fixed arrays; nothing
// here can fail but for cutting a value to its field.
#include "client/setup/dll/varnock/component_line.h"

#include <algorithm>
#include <climits>

namespace
{

constexpr std::string_view none = "<none>";
constexpr int64_t kilobyte = 1024;

enum layout_field {
    field_type,
    field_name,
    field_description,
    field_compact,
    field_custom,
    field_typical,
    field_include_size,
    field_size,
    field_special_flags,
    field_comment,
    field_hidden,
    layout_fields,
};

template <size_t Size> void copy_field(char (&field)[Size], std::string_view value)
{
    if (value == none)
        value = {};
    const size_t length = value.copy(field, Size - 1);
    field[length] = '\0';
}

int level_of(std::string_view type)
{
    if (type.starts_with("com"))
        return level_top;
    if (type.starts_with("subsub"))
        return level_subsub;
    return type.starts_with("sub") ? level_sub : level_top;
}

void append_extra(ComponentEntry &entry, std::string_view name, std::string_view value)
{
    if (name.empty() || value == none)
        return;
    const std::string_view extra = entry.extra;
    const size_t length = extra.size() + !extra.empty() + name.size() + 1 + value.size();
    if (length >= sizeof entry.extra)
        return; // a pair cut short would give a wrong value
    char *at = entry.extra + extra.size();
    if (!extra.empty())
        *at++ = ',';
    at += name.copy(at, name.size());
    *at++ = '=';
    at[value.copy(at, value.size())] = '\0';
}

void take_value(ComponentEntry &entry, size_t index, std::string_view value,
                std::string_view extra_names)
{
    const auto set_flag = [&](uint32_t flag) {
        if (value == "true")
            entry.flags |= flag;
    };
    switch (index) {
    case field_type:
        entry.level = level_of(value);
        break;
    case field_name:
        copy_field(entry.name, value);
        break;
    case field_description:
        copy_field(entry.description, value);
        break;
    case field_compact:
        set_flag(flag_compact);
        break;
    case field_custom:
        set_flag(flag_custom);
        break;
    case field_typical:
        set_flag(flag_typical);
        break;
    case field_include_size:
        set_flag(flag_include_size);
        break;
    case field_size:
        entry.size = static_cast<int32_t>(
            std::min<int64_t>(leading_decimal(value, INT64_MAX / kilobyte) * kilobyte, INT32_MAX));
        break;
    case field_special_flags:
        copy_field(entry.special_flags, value);
        break;
    case field_comment:
        copy_field(entry.comment, value);
        break;
    case field_hidden:
        entry.visible = value != "true";
        break;
    default:
        append_extra(entry, list_item(extra_names, index - layout_fields + 1), value);
    }
}

} // namespace

int64_t leading_decimal(std::string_view text, int64_t limit)
{
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        number = number > (limit - (c - '0')) / 10 ? limit : number * 10 + (c - '0');
    }
    return number;
}

std::string_view list_item(std::string_view list, size_t n)
{
    for (size_t start = 0, item = 1; start <= list.size(); item++) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (item == n)
            return list.substr(start, comma - start);
        start = comma + 1;
    }
    return {};
}

void parse_component_line(ComponentEntry &entry, std::string_view line,
                          std::string_view extra_names)
{
    entry.visible = true;
    for (size_t start = 0, index = 0; start <= line.size(); index++) {
        const size_t comma = std::min(line.find(',', start), line.size());
        take_value(entry, index, line.substr(start, comma - start), extra_names);
        start = comma + 1;
    }
}

// The reader of sorvane.manifest. It checks everything that would otherwise surface as a confusing
// resource compiler error or as a library that the tests cannot match: identifiers used twice, a
// string table block in two languages, a help map without its dialog, images without a group.
#include "sorvane/sorvane.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace sorvane
{

const std::vector<KindInfo> &kinds()
{
    static const std::vector<KindInfo> all = {
        {Kind::dialog, "dialog", {type::dialog, ""}, true},
        {Kind::helpmap, "helpmap", {type::helpmap, ""}, true},
        {Kind::dlginit, "dlginit", {type::dlginit, ""}, false},
        {Kind::string, "string", {type::string, ""}, false},
        {Kind::menu, "menu", {type::menu, ""}, false},
        {Kind::accelerator, "accelerator", {type::accelerator, ""}, false},
        {Kind::bitmap, "bitmap", {type::bitmap, ""}, true},
        {Kind::dib, "dib", {0, "DIB"}, false},
        {Kind::cursor, "cursor", {type::cursor, ""}, false},
        {Kind::cursor_group, "cursor_group", {type::group_cursor, ""}, false},
        {Kind::icon, "icon", {type::icon, ""}, false},
        {Kind::icon_group, "icon_group", {type::group_icon, ""}, false},
        {Kind::rcdata, "rcdata", {type::rcdata, ""}, false},
        {Kind::wave, "wave", {0, "WAVE"}, false},
        {Kind::textinclude, "textinclude", {0, "TEXTINCLUDE"}, false},
        {Kind::version, "version", {type::version, ""}, false},
        {Kind::toolbar, "toolbar", {type::toolbar, ""}, false},
        {Kind::toolbar_config, "toolbar_config", {type::toolbar_config, ""}, false},
        {Kind::table, "table", {type::table, ""}, false},
        {Kind::messagetable, "messagetable", {type::messagetable, ""}, true},
    };
    return all;
}

const KindInfo &info(Kind kind)
{
    return kinds()[static_cast<size_t>(kind)];
}

std::vector<const Row *> Manifest::rows_of(Kind kind) const
{
    std::vector<const Row *> found;
    for (const Row &row : rows)
        if (row.kind == kind)
            found.push_back(&row);
    return found;
}

namespace
{

std::vector<std::string_view> split_words(std::string_view line, size_t words,
                                          std::string_view &rest)
{
    std::vector<std::string_view> found;
    while (found.size() < words) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        const size_t end = std::min(line.find_first_of(" \t"), line.size());
        found.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    const size_t start = line.find_first_not_of(" \t");
    rest = start == std::string_view::npos ? std::string_view() : line.substr(start);
    return found;
}

bool parse_number(std::string_view text, unsigned &value, unsigned max = 0xFFFF)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool is_name(std::string_view text)
{
    return !text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// The row's identifiers: one, a name, or `count` spread evenly from first to last.
const char *expand_ids(std::string_view text, unsigned count, const KindInfo &kind,
                       std::vector<ResourceId> &ids)
{
    if (is_name(text)) {
        if (!kind.may_be_named)
            return "resources of this kind have numbers";
        if (count != 1)
            return "a name is one resource";
        ids.push_back({0, std::string(text)});
        return nullptr;
    }
    unsigned first, last;
    const size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        if (!parse_number(text, first) || first == 0)
            return "expected an identifier from 1 to 65535, a range or a name";
        if (count != 1)
            return "one identifier is one resource";
        ids.push_back({static_cast<uint16_t>(first), ""});
        return nullptr;
    }
    if (!parse_number(text.substr(0, dots), first) || !parse_number(text.substr(dots + 2), last) ||
        first == 0 || last < first)
        return "expected a range FIRST..LAST of identifiers from 1 to 65535";
    if (count < 2 || count > last - first + 1)
        return "a range holds from two resources to one for each of its identifiers";
    for (unsigned i = 0; i < count; i++)
        ids.push_back({static_cast<uint16_t>(first + i * (last - first) / (count - 1)), ""});
    return nullptr;
}

const char *read_row(std::string_view line, Row &row)
{
    std::string_view family;
    const std::vector<std::string_view> words = split_words(line, 4, family);
    if (words.size() < 4 || family.empty())
        return "expected kind, language, count, identifiers and family";
    row.family = std::string(family);

    const auto kind = std::find_if(kinds().begin(), kinds().end(),
                                   [&](const KindInfo &k) { return words[0] == k.keyword; });
    if (kind == kinds().end())
        return "no such kind of resource";
    row.kind = kind->kind;

    unsigned language;
    if (!parse_number(words[1], language) || (language != english_us && language != english_canada))
        return "the language is 1033 or 4105";
    row.language = static_cast<uint16_t>(language);

    const bool grouped = row.kind == Kind::cursor_group || row.kind == Kind::icon_group;
    std::string_view count_text = words[2];
    row.images_each = 0;
    if (grouped) {
        const size_t times = count_text.find('x');
        if (times == std::string_view::npos ||
            !parse_number(count_text.substr(times + 1), row.images_each) || row.images_each == 0)
            return "a group count is GROUPSxIMAGES";
        count_text = count_text.substr(0, times);
    }
    unsigned count;
    if (!parse_number(count_text, count) || count == 0)
        return "expected a count from 1 to 65535";
    return expand_ids(words[3], count, *kind, row.ids);
}

// What is wrong with the rows taken together, or null; `line` gets the row's line.
const char *check_rows(const Manifest &manifest, int &line)
{
    std::set<std::pair<Kind, ResourceId>> seen;
    std::map<ResourceId, uint16_t> dialog_languages;
    std::map<uint16_t, uint16_t> block_languages;
    unsigned images[2] = {}, group_images[2] = {};
    for (const Row &row : manifest.rows) {
        line = row.line;
        for (const ResourceId &id : row.ids) {
            if (!seen.insert({row.kind, id}).second)
                return "this identifier is already taken";
            if (row.kind == Kind::dialog)
                dialog_languages[id] = row.language;
            if (row.kind == Kind::string &&
                block_languages.emplace(string_block(id.number), row.language).first->second !=
                    row.language)
                return "a string table block of these strings has another language";
        }
        const bool is_cursor = row.kind == Kind::cursor || row.kind == Kind::cursor_group;
        if (row.kind == Kind::cursor || row.kind == Kind::icon)
            images[is_cursor] += static_cast<unsigned>(row.ids.size());
        if (row.kind == Kind::cursor_group || row.kind == Kind::icon_group)
            group_images[is_cursor] += static_cast<unsigned>(row.ids.size()) * row.images_each;
    }
    for (const Row &row : manifest.rows) {
        line = row.line;
        if (row.kind == Kind::helpmap || row.kind == Kind::dlginit)
            for (const ResourceId &id : row.ids) {
                const auto dialog = dialog_languages.find(id);
                if (dialog == dialog_languages.end() || dialog->second != row.language)
                    return "no dialog of this identifier and language";
            }
        // Images are handed to the groups in order, so their rows have to balance.
        const bool is_cursor = row.kind == Kind::cursor || row.kind == Kind::cursor_group;
        if ((is_cursor || row.kind == Kind::icon || row.kind == Kind::icon_group) &&
            images[is_cursor] != group_images[is_cursor])
            return "the groups hold another number of images than these rows give";
    }
    return nullptr;
}

} // namespace

std::string read_manifest(std::string_view text, Manifest &manifest)
{
    manifest.rows.clear();
    int line_number = 0;
    while (!text.empty()) {
        line_number++;
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#')
            continue;
        Row row{};
        row.line = line_number;
        if (const char *problem = read_row(line, row))
            return "line " + std::to_string(line_number) + ": " + problem;
        manifest.rows.push_back(std::move(row));
    }
    if (const char *problem = check_rows(manifest, line_number))
        return "line " + std::to_string(line_number) + ": " + problem;
    return "";
}

std::vector<Resource> resources(const Manifest &manifest)
{
    std::set<Resource> all;
    for (const Row &row : manifest.rows)
        for (const ResourceId &id : row.ids)
            all.insert({info(row.kind).type,
                        row.kind == Kind::string ? ResourceId{string_block(id.number), ""} : id,
                        row.language});
    return {all.begin(), all.end()};
}

} // namespace sorvane

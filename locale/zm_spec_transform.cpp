// Results are composed apart and copied last, so the output may be the input's own buffer.
#include "locale/zm_spec_transform.h"

#include "locale/zm_crt_file.h"
#include "locale/zm_data_file.h"
#include "locale/zm_registry.h"
#include "locale/zm_spec_syntax.h"

namespace
{

// Converts between one specifier for all categories and the six-entry list, extracts one category,
// and turns lists of file names back into specifiers. Input passes through check_spec or
// check_file_name, which parse_six applies to each entry of a list. look_up then confirms code
// sets in the registry, while file names are confirmed by opening the files. A checked_spec views
// the caller's text but owns a terminated copy of the code-set name.
struct checked_spec {
    std::string_view text;
    zm_text<ZM_MAX_CODESET_NAME_LENGTH> codeset; // empty when there is none
};

std::optional<checked_spec> check_spec(std::string_view text)
{
    const auto spec = zm_parse_entry_spec(text);
    checked_spec checked{text, {}};
    // The length limit makes six entries fit a zm_spec_text. The parse result is tested first
    // because the last condition dereferences it.
    if (!spec || text.size() > ZM_MAX_SPEC_LENGTH ||
        checked.codeset.add(spec->codeset).overflowed())
        return std::nullopt;
    return checked;
}

// The code set's number, ZM_NO_CODESET for a specifier without one, nothing when the look-up fails.
std::optional<uint16_t> look_up(void *error_object, const checked_spec &spec,
                                const char *registry_path)
{
    // A missing code set is a valid answer here, so callers must test whether there is a value and
    // not compare it with ZM_NO_CODESET.
    if (spec.codeset.view().empty())
        return ZM_NO_CODESET;
    const uint16_t number = zm_cs_name2cs_num(error_object, spec.codeset.c_str(), registry_path);
    return number == ZM_NO_CODESET ? std::nullopt : std::optional(number);
}

// Every category's value as `parse` makes it; nothing unless all six are there and well formed.
template <typename Value>
std::optional<zm_per_category<Value>> parse_six(const zm_spec_list &list,
                                                std::optional<Value> (*parse)(std::string_view))
{
    // The splitter admits no repeats, so a count of six means that each category gets its value
    // below.
    if (!list.is_whole_text() || list.count != ZM_CATEGORY_COUNT)
        return std::nullopt;
    zm_per_category<Value> values{};
    for (const zm_spec_entry &entry : list.entries()) {
        const std::optional<Value> value = parse(entry.value);
        if (!value)
            return std::nullopt;
        values[entry.category] = *value;
    }
    return values;
}

// Only a name that the library could have written itself, but for its case and its separator.
std::optional<zm_locale_id> check_file_name(std::string_view name)
{
    const auto id = zm_parse_locale_file_name(name);
    if (!id || !std::ranges::all_of(id->modifier, zm_ascii_alnum))
        return std::nullopt;
    // Comparison starts behind the separator, which may be either slash. Rebuilding the name
    // exposes what the parser tolerates: en_us/333.lco would be rebuilt with 0333 and is refused,
    // as is a modifier over four characters or another suffix.
    const size_t digits_at = ZM_LANGUAGE_TERRITORY_LENGTH + 1;
    const zm_spec_text usual = zm_locale_file_name(*id);
    if (!zm_ascii_equal_nocase(name.substr(digits_at), usual.view().substr(digits_at)))
        return std::nullopt;
    return id;
}

bool locale_file_exists(std::string_view name, std::string_view directory)
{
    zm_text<ZM_MAX_PATH_LENGTH> path;
    if (!directory.empty())
        path.add(directory).add(ZM_DIR_MARKER);
    // A path too long for the buffer counts as a missing file, and no cut path is opened.
    return !path.add(name).overflowed() &&
           zm_crt_file(zm_open_data_file_crt(nullptr, path.c_str(), ZM_LOCALE_SUBDIRECTORY,
                                             ZM_LOCALE_VERSION));
}

} // namespace

int ZM_API zm_lc_short2lc_long(void *error_object, const char *spec_text, char *output,
                               const char *registry_path)
{
    // A separator and anything after it are tolerated, but only behind a modifier.
    std::string_view text = zm_view(spec_text);
    // Without an "@" the inner find gives npos, the outer one then finds nothing and the text
    // stays whole. So "en_US.819 ; " fails in check_spec, while "en_US.819@euro ; " is cut to its
    // specifier.
    text = text.substr(0, text.find(ZM_ENTRY_SEPARATOR, text.find('@')));
    const auto spec = check_spec(text);
    if (!spec)
        return zm_fail(error_object, ZM_EINVAL);
    // Only success matters here, as the list repeats the code set as it was written. The look-up
    // has the error object, so its failure is passed on without setting another error.
    if (!look_up(error_object, *spec, registry_path))
        return -1;
    if (!output)
        return zm_fail(error_object, ZM_EINVAL);

    zm_spec_text list;
    for (const int category : ZM_CATEGORIES) {
        // Separators go only between entries. The longest result has 57 characters of names, 18 of
        // equals signs, 15 of separators and 6 times 32 of specifiers, 282 in all.
        if (!list.view().empty())
            list.add(ZM_ENTRY_SEPARATOR);
        zm_start_entry(list, category).add_lower(text);
    }
    list.copy_to(output);
    return 0;
}

int ZM_API zm_lc_spec2lc_short(void *error_object, const char *spec, char *output,
                               const char *registry_path)
{
    const auto specs = parse_six(zm_split_spec_list(zm_view(spec)), check_spec);
    if (!specs || !output)
        return zm_fail(error_object, ZM_EINVAL);
    const checked_spec &common = (*specs)[ZM_LC_CTYPE];
    for (const checked_spec &other : specs->values)
        if (!zm_ascii_equal_nocase(other.text, common.text))
            return zm_fail(error_object, ZM_EINVAL);
    zm_spec_text().add_lower(common.text).copy_to(output);
    // The output is already written, even if this returns -1. Overwriting the input does not
    // disturb the look-up, which uses the copied name.
    return look_up(error_object, common, registry_path) ? 0 : -1;
}

int ZM_API zm_lc_spec2category(void *error_object, const char *spec, int category, char *output,
                               const char *registry_path)
{
    const auto specs = parse_six(zm_split_spec_list(zm_view(spec)), check_spec);
    if (!specs)
        return zm_fail(error_object, ZM_EINVAL);
    zm_per_category<uint16_t> codesets;
    for (const int each : ZM_CATEGORIES) {
        const auto codeset = look_up(error_object, (*specs)[each], registry_path);
        if (!codeset)
            return -1;
        codesets[each] = *codeset;
    }
    // Here numbers are compared, so different names of one code set agree. Six entries without a
    // code set agree as well, but a mixture does not.
    if (std::ranges::count(codesets.values, codesets[ZM_LC_CTYPE]) != ZM_CATEGORY_COUNT || !output)
        return zm_fail(error_object, ZM_EINVAL);

    // For a number that is no category the checks above still apply, but nothing is written and
    // the result is 0.
    if (zm_is_category(category)) {
        const std::string_view text = (*specs)[category].text;
        zm_spec_text result;
        // Only the territory changes case; the code set and modifier stay as written.
        result.add_lower(text.substr(0, ZM_LANGUAGE_TERRITORY_LENGTH));
        result.add(text.substr(ZM_LANGUAGE_TERRITORY_LENGTH)).copy_to(output);
    }
    return 0;
}

int ZM_API zm_lc_fname2lc_spec(void *error_object, const char *file_names, char *output,
                               const char *directory)
{
    const zm_spec_list list = zm_split_spec_list(zm_view(file_names));
    const auto ids = parse_six(list, check_file_name);
    if (!ids || !output)
        return zm_fail(error_object, ZM_EINVAL);

    zm_spec_text text;
    for (const zm_spec_entry &entry : list.entries()) {
        // Each file must exist, and `text` is copied out only after the last one, so a missing
        // file leaves the output alone.
        if (!locale_file_exists(entry.value, zm_view(directory)))
            return zm_fail(error_object, ZM_ENOFILE);
        const zm_locale_id &id = (*ids)[entry.category];
        zm_start_entry(text, entry.category).add_lower(id.language_territory);
        // The hex digits of the file name come back in decimal: en_us\0333euro.lco becomes
        // en_us.819@euro.
        zm_add_codeset_and_modifier(text, id);
        text.add(entry.separator);
    }
    text.copy_to(output);
    return 0;
}

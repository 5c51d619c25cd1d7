// Every operation first resolves its specifier into locale identities, and writes only after that.
#include "locale/zm_spec.h"

#include "locale/zm_data_file.h"
#include "locale/zm_registry.h"
#include "locale/zm_spec_syntax.h"

// Turns locale specifiers into code-set numbers, data file names and canonical specifiers, and
// also joins or separates their pieces. resolve parses one simple specifier and looks up its code
// set, resolve_entries does this for each entry of a per-category list, and resolve_category picks
// one locale from either form. The exported functions compose their results from these identities,
// whose strings are views into the caller's text. The assertion leaves room for a terminator after
// the longest list text.
static_assert(ZM_SPEC_LIST_SIZE > ZM_MAX_SPEC_LIST_LENGTH);

namespace
{

// Enough for 65535, the largest uint16_t.
constexpr size_t MAX_CODESET_DIGITS = 5;

// Refuses a specifier without a code set, and refuses a modifier over four characters instead of
// cutting it. The result is valid only as long as the characters behind `text`.
std::optional<zm_locale_id> resolve(std::string_view text, const char *registry_path)
{
    const auto spec = zm_parse_simple_spec(text);
    if (!spec || spec->codeset.empty() || spec->modifier.size() > ZM_MAX_MODIFIER_LENGTH)
        return std::nullopt;
    zm_text<ZM_MAX_CODESET_NAME_LENGTH> name;
    // The look-up needs a terminated string, which a view is not. A name that does not fit fails
    // here, because a cut one could match a different code set.
    if (name.add(spec->codeset).overflowed())
        return std::nullopt;
    const uint16_t codeset = zm_cs_name2cs_num(nullptr, name.c_str(), registry_path);
    if (codeset == ZM_NO_CODESET)
        return std::nullopt;
    return zm_locale_id{spec->language_territory, codeset, spec->modifier};
}

// A category without an entry has nothing.
using resolved_list = zm_per_category<std::optional<zm_locale_id>>;

// Gives up at the first entry that does not resolve, so in a returned list the category of each
// entry holds a value and callers may dereference it.
std::optional<resolved_list> resolve_entries(const zm_spec_list &list, const char *registry_path)
{
    resolved_list ids;
    for (const zm_spec_entry &entry : list.entries()) {
        const auto &id = ids[entry.category] = resolve(entry.value, registry_path);
        // The first entry is compared with itself, which is why the value is stored beforehand.
        // Numbers are compared, not names: en_US.8859-1 and de_DE.819 agree.
        if (!id || id->codeset != ids[list.entries().front().category]->codeset)
            return std::nullopt;
    }
    return ids;
}

// The locale of one category in a specifier of either form; with ZM_LC_ALL, of the first entry.
std::optional<zm_locale_id> resolve_category(std::string_view spec, int category,
                                             const char *registry_path)
{
    const zm_spec_list list = zm_split_spec_list(spec);
    // A malformed list also lands here and fails. "ZM_CTYPE = x" even passes the territory test
    // with "ZM_CT", but then "YPE" follows where only a "." or the end may.
    if (!list.is_whole_text())
        return resolve(spec, registry_path);
    const auto ids = resolve_entries(list, registry_path);
    if (!ids)
        return std::nullopt;
    // A list need not name every category. For one that it leaves out, the result is empty and the
    // caller fails.
    return (*ids)[category == ZM_LC_ALL ? list.entries().front().category : category];
}

// Needs a checked territory, since it splits after two characters: "EN_us" becomes "en" and "_US".
zm_spec_text canonical_language_territory(const zm_locale_id &id)
{
    zm_spec_text text;
    text.add_lower(id.language_territory.substr(0, 2));
    return text.add_mapped(id.language_territory.substr(2), zm_ascii_upper);
}

zm_spec_text canonical_spec(const zm_locale_id &id)
{
    zm_spec_text text = canonical_language_territory(id);
    zm_add_codeset_and_modifier(text, id);
    return text;
}

bool begins_with_category(std::string_view text)
{
    size_t length;
    return zm_category_from_name(text, &length) != 0;
}

} // namespace

char *zm_put_dir_prefix(char *output, const char *directory)
{
    if (!zm_view(directory).empty()) {
        output = std::ranges::copy(zm_view(directory), output).out;
        *output++ = ZM_DIR_MARKER;
    }
    *output = '\0';
    // Points at the terminator, so that the next write replaces it and continues the string.
    return output;
}

uint16_t ZM_API zm_lc_spec2cs_num(void *error_object, const char *spec, const char *registry_path)
{
    uint16_t codeset = ZM_NO_CODESET;
    if (const auto id = resolve_category(zm_view(spec), ZM_LC_ALL, registry_path))
        codeset = id->codeset;
    else if (!begins_with_category(zm_view(spec)))
        codeset = zm_cs_name2cs_num(nullptr, spec, registry_path);
    if (codeset == ZM_NO_CODESET)
        zm_set_error(error_object, ZM_EINVAL);
    return codeset;
}

int ZM_API zm_lc_spec2lc_fname(void *error_object, const char *spec, char *output,
                               const char *registry_path, const char *directory)
{
    if (!output)
        return zm_fail(error_object, ZM_EINVAL);
    if (const auto id = resolve(zm_view(spec), registry_path)) {
        zm_locale_file_name(*id).copy_to(output);
        return 0;
    }

    const zm_spec_list list = zm_split_spec_list(zm_view(spec));
    const auto ids = list.is_whole_text() ? resolve_entries(list, registry_path) : std::nullopt;
    if (!ids)
        return zm_fail(error_object, ZM_EINVAL);
    // All entries are resolved by now, so a failure has written nothing. From here on the output
    // grows while `spec` is still being read, so the two must not overlap.
    for (const zm_spec_entry &entry : list.entries()) {
        zm_spec_text start;
        output = zm_start_entry(start, entry.category).copy_to(output);
        output = zm_put_dir_prefix(output, directory);
        output = zm_locale_file_name(*(*ids)[entry.category]).add(entry.separator).copy_to(output);
    }
    return 0;
}

int ZM_API zm_lc_spec2msg_dname(void *error_object, const char *spec, char *output,
                                const char *registry_path, const char *)
{
    const auto id = resolve_category(zm_view(spec), ZM_LC_MESSAGES, registry_path);
    if (!id || !output)
        return zm_fail(error_object, ZM_EINVAL);
    // The buffer holds 10 characters and thereby cuts the file name after the code set: 5 for the
    // territory, 1 for the backslash and 4 hex digits. Modifier and suffix drop out.
    zm_text<ZM_MESSAGE_DIRECTORY_SIZE - 1>().add(zm_locale_file_name(*id).view()).copy_to(output);
    return 0;
}

int ZM_API zm_cs_nums2cv_fname(void *error_object, uint16_t first, uint16_t second, char *output,
                               const char *directory)
{
    if (!output)
        return zm_fail(error_object, ZM_EINVAL);
    zm_text<ZM_CONVERSION_FILE_NAME_SIZE - 1> name;
    // Each number takes exactly four digits, so the two can be told apart without a mark between
    // them: 819 and 1252 give 033304e4.
    for (const uint16_t codeset : {first, second})
        name.add_number(codeset, 16, ZM_CODESET_HEX_DIGITS);
    name.add(".cvo").copy_to(zm_put_dir_prefix(output, directory));
    return 0;
}

int ZM_API zm_lc_pieces2lc_spec(void *error_object, const char *language_territory,
                                const char *codeset, const char *modifier, char *output)
{
    // Cutting comes before checking, so only the first five characters are tested. The code set is
    // not looked up.
    const std::string_view digits = zm_view(codeset).substr(0, MAX_CODESET_DIGITS);
    if (!zm_is_language_territory(zm_view(language_territory)) || digits.empty() ||
        !std::ranges::all_of(digits, zm_ascii_xdigit) || !output)
        return zm_fail(error_object, ZM_EINVAL);
    zm_spec_text spec;
    spec.add(language_territory).add('.').add(digits);
    if (!zm_view(modifier).empty())
        spec.add('@').add(zm_view(modifier).substr(0, ZM_MAX_MODIFIER_LENGTH));
    spec.copy_to(output);
    return 0;
}

int ZM_API zm_lc_fname2lc_pieces(void *error_object, const char *file_name,
                                 char *language_territory, char *codeset, char *modifier)
{
    const auto id = zm_parse_locale_file_name(zm_view(file_name));
    // All three outputs are checked before the first is written, so a null one leaves the others
    // untouched.
    if (!id || !language_territory || !codeset || !modifier)
        return zm_fail(error_object, ZM_EINVAL);
    canonical_language_territory(*id).copy_to(language_territory);
    zm_text<MAX_CODESET_DIGITS>().add_number(id->codeset).copy_to(codeset);
    zm_text<ZM_MAX_MODIFIER_LENGTH>().add(id->modifier).copy_to(modifier);
    return 0;
}

int ZM_API _zm_lc_short_spec2lc_short_norm(void *error_object, const char *spec, char *output,
                                           const char *registry_path)
{
    const auto id = resolve(zm_view(spec), registry_path);
    if (!id || !output)
        return zm_fail(error_object, ZM_EINVAL);
    canonical_spec(*id).copy_to(output);
    return 0;
}

int ZM_API zm_lc_spec2lc_norm(void *error_object, const char *spec, char *output,
                              const char *registry_path)
{
    if (!begins_with_category(zm_view(spec)))
        return _zm_lc_short_spec2lc_short_norm(error_object, spec, output, registry_path);

    const zm_spec_list list = zm_split_spec_list(spec);
    // Only the last entry can lack a separator, so testing that one covers all six. The count is
    // tested first, which keeps back() off an empty list. Six entries mean six different
    // categories, because the splitter stops at a repeated one.
    const bool complete =
        list.count == ZM_CATEGORY_COUNT && !list.entries().back().separator.empty();
    const auto ids = complete ? resolve_entries(list, registry_path) : std::nullopt;
    if (!ids || !output)
        return zm_fail(error_object, ZM_EINVAL);
    zm_spec_text text;
    for (const zm_spec_entry &entry : list.entries()) {
        zm_start_entry(text, entry.category);
        // Entries keep the order of the input. A canonical specifier has at most 16 characters (5
        // + 1 + 5 + 1 + 4), so the list stays far below the capacity of `text`.
        text.add(canonical_spec(*(*ids)[entry.category]).view()).add(entry.separator);
    }
    text.copy_to(output);
    return 0;
}

int ZM_API zm_is_lc_spec(void *error_object, const char *text)
{
    const zm_spec_list list = zm_split_spec_list(zm_view(text));
    const auto well_formed = [](const zm_spec_entry &entry) {
        return zm_parse_entry_spec(entry.value).has_value();
    };
    // Fewer than six entries will do, but a simple specifier fails because it yields no entry at
    // all.
    if (!list.is_whole_text() || !std::ranges::all_of(list.entries(), well_formed))
        return zm_fail(error_object, ZM_EINVAL);
    return 0;
}

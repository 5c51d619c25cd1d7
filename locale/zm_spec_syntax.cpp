// The parsers hand back views into the caller's text, so no length can overflow anything here.
#include "locale/zm_spec_syntax.h"

namespace
{

// Parses specifiers, per-category lists and locale file names, and composes the same forms again.
// The parsers work from the front: the take functions shorten the view they are given, and
// whatever a parser leaves over decides whether the text was well formed. zm_split_spec_list
// repeats take_entry and leaves the values unexamined, for its callers to parse. This table turns
// the index from zm_category_from_name into a category number; slot 0 stands for no match.
constexpr int CATEGORY_OF_INDEX[] = {
    0, ZM_LC_CTYPE, ZM_LC_COLLATE, ZM_LC_TIME, ZM_LC_MONETARY, ZM_LC_NUMERIC, ZM_LC_MESSAGES};

// The take functions cut their result off the front of `text`.
std::string_view take(std::string_view &text, size_t length)
{
    const std::string_view front = text.substr(0, length);
    // Removes what was really taken, since `length` may exceed the text and remove_prefix must
    // not.
    text.remove_prefix(front.size());
    return front;
}

std::string_view take_while(std::string_view &text, bool (*accept)(int),
                            size_t limit = std::string_view::npos)
{
    const size_t length = std::ranges::find_if_not(text, accept) - text.begin();
    return take(text, std::min(length, limit));
}

bool take_literal(std::string_view &text, std::string_view literal)
{
    // The text is shortened only on a match. The literal must not be empty, or the result would be
    // false.
    return text.starts_with(literal) && !take(text, literal.size()).empty();
}

// A failure can leave `text` partly consumed, so the caller must keep its own record of the last
// good position.
std::optional<zm_spec_entry> take_entry(std::string_view &text)
{
    size_t name_length;
    const int index = zm_category_from_name(text, &name_length);
    text.remove_prefix(name_length);
    if (index == 0 || !take_literal(text, ZM_ENTRY_EQUALS))
        return std::nullopt;
    const std::string_view value = take_while(text, zm_ascii_graph);
    const bool separated = take_literal(text, ZM_ENTRY_SEPARATOR);
    // Only the end of the text may stand in for a separator.
    if (!separated && !text.empty())
        return std::nullopt;
    return zm_spec_entry{CATEGORY_OF_INDEX[index], value, separated ? ZM_ENTRY_SEPARATOR : ""};
}

} // namespace

int zm_category_from_name(std::string_view text, size_t *length)
{
    for (int index = 1; index <= ZM_CATEGORY_COUNT; index++) {
        const std::string_view name = ZM_CATEGORY_NAMES[CATEGORY_OF_INDEX[index]];
        // No name is the start of another, so the order of the tests does not affect the result.
        if (text.starts_with(name)) {
            *length = name.size();
            return index;
        }
    }
    *length = 0;
    return 0;
}

bool zm_is_language_territory(std::string_view text)
{
    return text.size() == ZM_LANGUAGE_TERRITORY_LENGTH && zm_ascii_alpha(text[0]) &&
           zm_ascii_alpha(text[1]) && text[2] == '_' && zm_ascii_alpha(text[3]) &&
           zm_ascii_alpha(text[4]);
}

std::optional<zm_simple_spec> zm_parse_simple_spec(std::string_view text)
{
    zm_simple_spec spec;
    spec.language_territory = take(text, ZM_LANGUAGE_TERRITORY_LENGTH);
    if (!zm_is_language_territory(spec.language_territory))
        return std::nullopt;
    if (take_literal(text, ".")) {
        // In en_US.8859-1@euro this takes "8859-1". A modifier is read only behind a code set, so
        // en_US@euro has text left over and fails.
        spec.codeset = take_while(text, [](int c) { return zm_ascii_graph(c) && c != '@'; });
        if (spec.codeset.empty() || spec.codeset.starts_with('#'))
            return std::nullopt;
        if (take_literal(text, "@"))
            spec.modifier = take_while(text, zm_ascii_alnum);
    }
    return text.empty() ? std::optional(spec) : std::nullopt;
}

std::optional<zm_simple_spec> zm_parse_entry_spec(std::string_view text)
{
    return text.find(';') == text.npos ? zm_parse_simple_spec(text) : std::nullopt;
}

std::optional<zm_locale_id> zm_parse_locale_file_name(std::string_view name)
{
    zm_locale_id id{};
    id.language_territory = take(name, ZM_LANGUAGE_TERRITORY_LENGTH);
    if (!zm_is_language_territory(id.language_territory) ||
        !(take_literal(name, "\\") || take_literal(name, "/")))
        return std::nullopt;
    // The limit matters in en_us\0333euro.lco: the "e" of "euro" is a hex digit too, but the four
    // places are used up by then.
    const std::string_view digits = take_while(name, zm_ascii_xdigit, ZM_CODESET_HEX_DIGITS);
    if (digits.empty())
        return std::nullopt;
    // Four hex digits reach at most ffff, which fits the 16-bit field.
    std::from_chars(digits.data(), digits.data() + digits.size(), id.codeset, 16);
    // Without a "." find gives npos, and the minimum is the length limit. What follows the "." is
    // not checked here.
    id.modifier = name.substr(0, std::min(name.find('.'), ZM_MAX_MODIFIER_LENGTH));
    return id;
}

zm_spec_text zm_locale_file_name(const zm_locale_id &id)
{
    zm_spec_text name;
    name.add_lower(id.language_territory).add('\\');
    name.add_number(id.codeset, 16, ZM_CODESET_HEX_DIGITS);
    return name.add(id.modifier).add(ZM_LOCALE_FILE_SUFFIX);
}

void zm_add_codeset_and_modifier(zm_spec_text &text, const zm_locale_id &id)
{
    text.add('.').add_number(id.codeset);
    if (!id.modifier.empty())
        text.add('@').add(id.modifier);
}

zm_spec_list zm_split_spec_list(std::string_view text)
{
    zm_spec_list list{.storage = {}, .count = 0, .rest = text};
    zm_per_category<bool> seen{};
    while (const auto entry = take_entry(text)) {
        // Stopping at a repeat also bounds the count by the number of categories, so `storage`
        // cannot overflow. `rest` is not advanced, so it still begins with the repeated entry.
        if (seen[entry->category])
            break;
        seen[entry->category] = true;
        list.storage[list.count++] = *entry;
        list.rest = text;
    }
    return list;
}

zm_spec_text &zm_start_entry(zm_spec_text &text, int category)
{
    return text.add(ZM_CATEGORY_NAMES[category]).add(ZM_ENTRY_EQUALS);
}

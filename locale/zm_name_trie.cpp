// Case-folded tries of the names of LC_TIME, so that parsing a name is one walk over the input.
//
// A match gives the longest complete name along the input: with "Jun" and "June" in one list,
// "June" is June and "Junk" is Jun. An empty name in the list matches what nothing else does.
#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"
#include "locale/zm_lco.h"
#include "locale/zm_memory.h"
#include "locale/zm_mbwc.h"

#include <span>
#include <utility>

namespace
{

// 0 and the value unfolded, with ZM_EILSEQ, for a value above 255 in a single-byte code set.
bool fold(zm_locale *locale, zm_wchar &value)
{
    if (!zm_is_single_byte(locale)) {
        value = _zm_im_towlower(locale, value);
        return true;
    }
    if (value > 0xFF)
        return zm_fail(locale, ZM_EILSEQ), false;
    value = locale->fast.lower ? locale->fast.lower[value] : _zm_im_towlower(locale, value);
    return true;
}

zm_name_trie_node *find_sibling(zm_name_trie_node *chain, zm_wchar character)
{
    for (; chain; chain = chain->next_sibling)
        if (chain->character == character)
            return chain;
    return nullptr;
}

// The node of the character in the chain, added at its end when missing.
zm_name_trie_node *sibling(zm_name_trie_node **chain, zm_wchar character)
{
    while (*chain) {
        if ((*chain)->character == character)
            return *chain;
        chain = &(*chain)->next_sibling;
    }
    if ((*chain = zm_new<zm_name_trie_node>()))
        (*chain)->character = character;
    return *chain;
}

int build_list(zm_locale *locale, zm_name_trie_node *&trie, std::span<char *const> names)
{
    zm_name_trie_node *built = nullptr;
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] && zm_name_trie_insert(locale, &built, names[i], static_cast<int>(i)) != 0) {
            zm_name_trie_free(locale, built);
            return -1;
        }
    }
    zm_name_trie_free(locale, std::exchange(trie, built));
    return 0;
}

std::span<char *const> list_of(const zm_text_list &list)
{
    return {list.texts, list.texts && list.count > 0 ? static_cast<size_t>(list.count) : 0};
}

} // namespace

int zm_name_trie_insert(zm_locale *locale, zm_name_trie_node **root, const char *name, int value)
{
    if (!name)
        return -1;
    zm_wchar character = 0;
    int length = zm_full_mbtowc(locale, &character, name, ZM_MAX_CHAR_BYTES);
    if (length < 0)
        return -1;
    // The empty name is the character 0 at the top.
    zm_name_trie_node *node = length == 0 ? sibling(root, 0) : nullptr;
    if (length == 0 && !node)
        return zm_fail(locale, ZM_ENOMEM);
    for (zm_name_trie_node **level = root; length > 0; level = &node->first_child) {
        fold(locale, character); // a character that cannot be folded stays as it is
        if (!(node = sibling(level, character)))
            return zm_fail(locale, ZM_ENOMEM);
        name += length;
        if ((length = zm_full_mbtowc(locale, &character, name, ZM_MAX_CHAR_BYTES)) < 0)
            return -1;
    }
    node->terminal = 1;
    node->value = value;
    return 0;
}

int zm_name_trie_match(zm_locale *locale, const zm_name_trie_node *trie, const zm_wchar *text,
                       int *length, int *value)
{
    if (!trie || !text)
        return -1;
    const zm_name_trie_node *best = nullptr;
    int best_length = 0;
    const zm_name_trie_node *level = trie;
    for (int taken = 0; text[taken] != 0 && level; taken++) {
        zm_wchar character = text[taken];
        if (!fold(locale, character))
            return -1;
        const zm_name_trie_node *node =
            find_sibling(const_cast<zm_name_trie_node *>(level), character);
        if (!node)
            break;
        if (node->terminal) {
            best = node;
            best_length = taken + 1;
        }
        level = node->first_child;
    }
    if (!best) {
        best = find_sibling(const_cast<zm_name_trie_node *>(trie), 0);
        if (!best || !best->terminal)
            return -1;
        best_length = 0;
    }
    if (length)
        *length = best_length;
    if (value)
        *value = best->value;
    return 0;
}

// A trie is as deep as its longest name, which a file decides, so this does not recurse: it turns
// each child into its parent's predecessor until the whole trie is one chain of siblings.
void zm_name_trie_free(zm_locale *, zm_name_trie_node *node)
{
    while (node) {
        if (zm_name_trie_node *child = node->first_child) {
            node->first_child = std::exchange(child->next_sibling, node);
            node = child;
        } else {
            zm_free(std::exchange(node, node->next_sibling));
        }
    }
}

int zm_build_time_name_trie(zm_locale *locale)
{
    zm_time_data &time = locale->time;
    const auto era_texts = [&](bool second) {
        zm_name_trie_node *built = nullptr;
        for (int32_t i = 0; time.eras && i < time.era_count; i++) {
            const char *name = second ? time.eras[i]->second_name : time.eras[i]->name;
            if (name && zm_name_trie_insert(locale, &built, name, i) != 0) {
                zm_name_trie_free(locale, built);
                return -1;
            }
        }
        zm_name_trie_free(locale, std::exchange(
                                      time.tries[second ? ZM_TRIE_SECOND_ERA_NAMES
                                                        : ZM_TRIE_ERA_NAMES],
                                      built));
        return 0;
    };
    if (era_texts(false) != 0 || era_texts(true) != 0)
        return -1;
    const std::pair<int, std::span<char *const>> lists[] = {
        {ZM_TRIE_MONTHS, list_of(time.months)},
        {ZM_TRIE_ABBREVIATED_MONTHS, list_of(time.abbreviated_months)},
        {ZM_TRIE_DAYS, time.days.texts},
        {ZM_TRIE_ABBREVIATED_DAYS, time.abbreviated_days.texts},
        {ZM_TRIE_ALTERNATIVE_DIGITS, list_of(time.alternative_digits)},
        {ZM_TRIE_AM_PM, time.am_pm.texts},
    };
    for (const auto &[index, names] : lists)
        if (build_list(locale, time.tries[index], names) != 0)
            return -1;
    return 0;
}

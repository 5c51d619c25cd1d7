// Frees the data of categories. A read that failed leaves a category partly filled, so any pointer
// may be null, whatever the count beside it says.
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_memory.h"
#include "locale/zm_table.h"

#include <span>
#include <utility>

namespace
{

// Releases the memory behind a locale's categories and behind the data derived from them.
// zm_free_category_data chooses the helpers for one category and leaves the locale's pointers as
// they were, so its caller must reset them. The functions for derived data instead take the
// pointers out of the locale as they free, so a repeated call finds nulls. Lists with a count go
// through entries, which turns a null list or a count of zero or less into an empty span; single
// null pointers are passed straight to zm_free.
template <typename T> std::span<T> entries(T *list, int32_t count)
{
    return {list, list && count > 0 ? static_cast<size_t>(count) : 0};
}

// Frees the blocks but not the container, which may be an array inside the locale or a span over a
// heap list.
template <typename Pointers> void free_each(const Pointers &blocks)
{
    for (auto *block : blocks)
        zm_free(block);
}

template <typename T> void free_list(T **list, int32_t count)
{
    // The entries go first, since the list that holds their addresses is freed next.
    free_each(entries(list, count));
    zm_free(list);
}

void free_pairs(std::initializer_list<zm_text_pair> pairs)
{
    for (const zm_text_pair &pair : pairs) {
        zm_free(pair.text);
        zm_free(pair.wide);
    }
}

// The arrays are members of the locale's time block, so only the texts they point to are freed.
// The overload for zm_text_list also frees its two arrays, which are allocations of their own.
template <int Count> void free_texts(const zm_text_array<Count> &array)
{
    free_each(array.texts);
    free_each(array.wide);
}

void free_texts(const zm_text_list &list)
{
    free_list(list.texts, list.count);
    free_list(list.wide, list.count);
}

// Signs are a separate argument because LC_NUMERIC keeps them outside its data block, in
// numeric_signs, while LC_MONETARY has them inside.
void free_number_texts(const zm_separators &separators, const zm_signs &signs)
{
    free_pairs({separators.decimal_point, separators.thousands, signs.positive, signs.negative});
}

void free_ctype(const zm_ctype_data &ctype)
{
    zm_table_free(ctype.characters);
    zm_table_free(ctype.case_table);
    // Each class name is its own allocation and must be freed while the array can still be read.
    for (const zm_class_name &name : entries(ctype.classes, ctype.class_count))
        zm_free(name.name);
    zm_free(ctype.classes);
    zm_free(ctype.case_pairs);
}

void free_collate(const zm_collate_data &collate)
{
    zm_table_free(collate.rows);
    free_each(collate.weights);
    // Frees the 256-entry pointer arrays only. Their entries point into expansions, which is one
    // block and is freed once, below.
    free_each(collate.byte_expansions);
    zm_free(collate.expansions);
    zm_free(collate.elements);
    zm_free(collate.element_starts);
}

void free_collate_lists(const zm_collate_lists &lists)
{
    // These lists carry no count; a null text ends them, and a null list is skipped by the first
    // test.
    for (char **text = lists.ignorable; text && *text; text++)
        zm_free(*text);
    zm_free(lists.ignorable);

    for (const zm_equivalence *pair = lists.equivalences; pair && pair->text; pair++) {
        zm_free(pair->text);
        // Neighbours may share a representative, so it is freed only at the last pair of a run.
        // With pairs (b, R), (c, R), (e, S), R is kept at the first pair, freed at the second, and
        // S is freed at the third. Reading pair[1] is valid there because the closing entry
        // follows.
        if (pair->representative != pair[1].representative)
            zm_free(pair->representative);
    }
    zm_free(lists.equivalences);
}

// Covers what was read, including era_strings, but not the parsed eras. Those go through
// zm_free_era_table, since a borrowed category has its own.
void free_time(const zm_time_data &time)
{
    free_texts(time.abbreviated_days);
    free_texts(time.days);
    free_texts(time.abbreviated_months);
    free_texts(time.months);
    free_texts(time.am_pm);
    free_texts(time.alternative_digits);
    free_texts(time.formats);
    free_list(time.era_strings, time.era_count);
    free_pairs({time.joined_eras, time.joined_alternative_digits});
    for (zm_name_trie_node *trie : time.tries)
        zm_name_trie_free(nullptr, trie);
}

void free_currency(const zm_currency &currency)
{
    free_pairs({currency.international_symbol, currency.symbol});
}

} // namespace

void zm_free_category_data(zm_locale &locale, int category)
{
    switch (category) {
    case ZM_LC_CTYPE:
        free_ctype(locale.ctype);
        break;
    case ZM_LC_COLLATE:
        free_collate(locale.collate);
        free_collate_lists(locale.collate_lists);
        break;
    // The grouping is stored inside the block, so only texts need freeing here.
    case ZM_LC_NUMERIC:
        free_number_texts(locale.numeric.separators, locale.numeric_signs);
        break;
    case ZM_LC_MONETARY:
        free_currency(locale.monetary.currency);
        free_number_texts(locale.monetary.separators, locale.monetary.signs);
        break;
    case ZM_LC_TIME:
        free_time(locale.time);
        break;
    case ZM_LC_MESSAGES:
        free_pairs({locale.messages.yes_expression, locale.messages.no_expression,
                    locale.messages.yes, locale.messages.no});
        break;
    }
}

void zm_free_fast_tables(zm_locale &locale)
{
    // Swapping in an empty set first leaves the locale with null tables, never with freed ones.
    const zm_fast_tables fast = std::exchange(locale.fast, {});
    zm_free(fast.upper);
    zm_free(fast.lower);
    zm_free(fast.classes);
}

void zm_free_lconv_numeric(zm_lconv &lconv)
{
    free_number_texts(std::exchange(lconv.separators, {}), std::exchange(lconv.numeric_signs, {}));
    zm_free(std::exchange(lconv.grouping, nullptr));
}

void zm_free_lconv_monetary(zm_lconv &lconv)
{
    free_currency(std::exchange(lconv.currency, {}));
    free_number_texts(std::exchange(lconv.monetary_separators, {}),
                      std::exchange(lconv.monetary_signs, {}));
    zm_free(std::exchange(lconv.monetary_grouping, nullptr));
    // Back to INT8_MAX in all fields, not to zero, which would read as a real value.
    lconv.monetary_format = {};
}

void zm_free_era_table(zm_time_data &time)
{
    // A table that was only partly built may have null entries, hence the test.
    for (const zm_era *era : entries(time.eras, time.era_count)) {
        if (!era)
            continue;
        zm_free(era->name);
        zm_free(era->second_name);
        free_pairs({era->year_format});
    }
    // Frees the era objects and then the array, once the loop has released the texts inside them.
    // era_count is left alone because era_strings uses it too.
    free_list(std::exchange(time.eras, nullptr), time.era_count);
}

#include "locale/tests/fake_loader.h"

#include "locale/zm_locale_internal.h"
#include "locale/zm_memory.h"
#include "locale/zm_table.h"
#include "locale/zm_text.h"

#include <span>

FakeLoader fake_loader;

namespace
{

constexpr int LIST_LENGTH = 3;

template <typename T> void fill(T *&block)
{
    block = zm_new<T>(LIST_LENGTH + 1);
}

void fill(zm_text_pair &pair)
{
    fill(pair.text);
    fill(pair.wide);
}

template <typename T, size_t Count> void fill(T (&array)[Count])
{
    for (T &entry : array)
        fill(entry);
}

template <typename T> void fill_list(T **&list)
{
    fill(list);
    for (T *&entry : std::span(list, LIST_LENGTH))
        fill(entry);
}

template <int Count> void fill(zm_text_array<Count> &array)
{
    fill(array.texts);
    fill(array.wide);
}

void fill(zm_text_list &list)
{
    list.count = LIST_LENGTH;
    fill_list(list.texts);
    fill_list(list.wide);
}

template <typename... Fields> void fill_all(Fields &...fields)
{
    (fill(fields), ...);
}

void fill_number_texts(zm_separators &separators, zm_signs &signs)
{
    fill_all(separators.decimal_point, separators.thousands, signs.positive, signs.negative);
}

zm_name_trie_node *make_trie(int depth)
{
    if (depth == 0)
        return nullptr;
    auto *node = zm_new<zm_name_trie_node>();
    node->first_child = make_trie(depth - 1);
    node->next_sibling = make_trie(depth - 1);
    return node;
}

void fill_ctype(zm_locale &locale)
{
    locale.case_expansion = 2.5;
    fill_all(locale.ctype.classes, locale.ctype.case_pairs);
    locale.ctype.class_count = LIST_LENGTH;
    for (zm_class_name &name : std::span(locale.ctype.classes, LIST_LENGTH))
        fill(name.name);
}

void fill_collate(zm_locale &locale)
{
    zm_collate_data &collate = locale.collate;
    locale.collation_expansion = 7;
    fill_all(collate.weights, collate.expansions, collate.elements, collate.byte_expansions,
             collate.element_starts, locale.collate_lists.equivalences);
    fill_list(locale.collate_lists.ignorable);
    zm_equivalence *pairs = locale.collate_lists.equivalences;
    fill_all(pairs[0].text, pairs[0].representative, pairs[1].text, pairs[2].text,
             pairs[2].representative);
    pairs[1].representative = pairs[0].representative;
}

void fill_time(zm_time_data &time)
{
    fill_all(time.abbreviated_days, time.days, time.abbreviated_months, time.months, time.am_pm,
             time.alternative_digits, time.formats, time.joined_eras,
             time.joined_alternative_digits);
    for (zm_name_trie_node *&trie : time.tries)
        trie = make_trie(3);
    time.era_count = LIST_LENGTH;
    fill_list(time.era_strings);
    fill_list(time.eras);
    for (zm_era *era : std::span(time.eras, LIST_LENGTH))
        fill_all(era->name, era->second_name, era->year_format);
}

void fill_locale(zm_locale &locale)
{
    fill_ctype(locale);
    fill_collate(locale);
    fill_number_texts(locale.numeric.separators, locale.numeric_signs);
    fill_number_texts(locale.monetary.separators, locale.monetary.signs);
    fill_all(locale.monetary.currency.international_symbol, locale.monetary.currency.symbol);
    locale.monetary_format.frac_digits = 2;
    fill_time(locale.time);
    fill_all(locale.messages.yes_expression, locale.messages.no_expression, locale.messages.yes,
             locale.messages.no);
    zm_build_lconv_numeric(&locale);
    zm_build_lconv_monetary(&locale);
    zm_derive_locale(&locale);
}

} // namespace

char *zm_setlocale_dir(zm_locale *locale, int, const char *names, const char *directory)
{
    fake_loader.loads.push_back(directory ? names + std::string(" in ") + directory : names);
    for (const int category : ZM_CATEGORIES) {
        zm_store_name(locale->codeset_names[category], "8859-1");
        zm_store_name(locale->locale_names[category], names);
    }
    if (fake_loader.with_data)
        fill_locale(*locale);
    locale->error = fake_loader.error;
    return fake_loader.with_data ? zm_strdup(names) : nullptr;
}

int zm_derive_locale(zm_locale *locale)
{
    if (fake_loader.derive_error)
        return zm_fail(locale, fake_loader.derive_error);
    zm_free_fast_tables(*locale);
    fill_all(locale->fast.upper, locale->fast.lower, locale->fast.classes);
    locale->single_byte = 1;
    return 0;
}

int zm_build_lconv_numeric(zm_locale *locale)
{
    fill_number_texts(locale->lconv.separators, locale->lconv.numeric_signs);
    fill(locale->lconv.grouping);
    return 0;
}

int zm_build_lconv_monetary(zm_locale *locale)
{
    zm_lconv &lconv = locale->lconv;
    fill_number_texts(lconv.monetary_separators, lconv.monetary_signs);
    fill_all(lconv.currency.international_symbol, lconv.currency.symbol, lconv.monetary_grouping);
    lconv.monetary_format.frac_digits = static_cast<int8_t>(locale->monetary_format.frac_digits);
    return 0;
}

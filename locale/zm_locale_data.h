// What a locale holds for each category. A block initialised with {} is the category's empty state.
//
// A multibyte text ends with four zero bytes and a wide text with a zero character. Every pointer
// is null or its own allocation from zm_malloc, and so is every entry of a list, up to its count.
#pragma once

#include "locale/zm_base.h"

struct zm_table;

struct zm_text_pair {
    char *text;
    zm_wchar *wide;
};

struct zm_text_list {
    char **texts;
    zm_wchar **wide;
    int32_t count;
};

// LC_CTYPE

struct zm_class_name {
    int32_t number; // the class's mask is 2048 << number
    char *name;
};

struct zm_case_pair {
    zm_wchar upper;
    zm_wchar lower;
};

struct zm_ctype_data {
    zm_table *characters; // of 16-bit class masks; its shape defines the code set
    int32_t class_count;
    zm_class_name *classes;   // those that the locale adds to the standard ones
    zm_table *case_table;     // of 16-bit indexes into case_pairs; 0 is "no partner"
    zm_case_pair *case_pairs; // from index 1
    int32_t case_pair_count;  // an index above it has no partner either
};

// Indexed by byte; only a single-byte code set has them.
struct zm_fast_tables {
    uint8_t *upper;
    uint8_t *lower;
    uint16_t *classes;
};

// LC_COLLATE

inline constexpr int ZM_MAX_COLLATE_LEVELS = 8;
inline constexpr int ZM_MAX_COLLATE_CHARS = 15;

enum : int32_t { ZM_COLLATE_NONE, ZM_COLLATE_AS_SPECIFIED, ZM_COLLATE_THAI_SMO };

// The characters that one character sorts as.
struct zm_coll_expansion {
    int32_t count;
    zm_wchar characters[ZM_MAX_COLLATE_CHARS];
};

// Characters that sort as one.
struct zm_coll_element {
    int32_t count;
    zm_wchar characters[ZM_MAX_COLLATE_CHARS];
    uint16_t row;
};

struct zm_collate_data {
    zm_table *rows; // of 16-bit row numbers
    int32_t level_count;
    int32_t highest_row;
    int32_t expansion_count;
    int32_t element_count;
    int32_t highest_weight;
    uint32_t level_flags[ZM_MAX_COLLATE_LEVELS];
    uint16_t *weights[ZM_MAX_COLLATE_LEVELS]; // indexed by row
    zm_coll_expansion *expansions;
    zm_coll_element *elements;
    int32_t by_code_value;
    const zm_coll_expansion **byte_expansions[ZM_MAX_COLLATE_LEVELS]; // 256 each, into expansions
    uint8_t *element_starts; // 256 flags: a collating element begins with this value
    int32_t method;
};

struct zm_equivalence {
    char *text;
    char *representative; // consecutive pairs may share one allocation
};

// Kept for callers. Each list ends with an entry whose text is null.
struct zm_collate_lists {
    char **ignorable;
    zm_equivalence *equivalences;
};

// LC_NUMERIC and LC_MONETARY

inline constexpr int ZM_MAX_GROUPS = 15;

struct zm_grouping {
    int32_t count;
    int32_t sizes[ZM_MAX_GROUPS];
};

struct zm_signs {
    zm_text_pair positive;
    zm_text_pair negative;
};

struct zm_separators {
    zm_text_pair decimal_point;
    zm_text_pair thousands;
};

struct zm_currency {
    zm_text_pair international_symbol;
    zm_text_pair symbol;
};

struct zm_numeric_data {
    zm_separators separators;
    zm_grouping grouping;
};

struct zm_monetary_data {
    zm_currency currency;
    zm_separators separators;
    zm_grouping grouping;
    zm_signs signs;
};

// How an amount is laid out.
template <typename T, T NotAvailable> struct zm_monetary_format {
    T int_frac_digits = NotAvailable;
    T frac_digits = NotAvailable;
    T p_cs_precedes = NotAvailable;  // the symbol comes before a positive value
    T p_sep_by_space = NotAvailable; // a space separates the two
    T n_cs_precedes = NotAvailable;  // the same for a negative value
    T n_sep_by_space = NotAvailable;
    T p_sign_posn = NotAvailable;
    T n_sign_posn = NotAvailable;
};

// The two categories again, in the shape that C callers know. Derived after loading.
struct zm_lconv {
    zm_separators separators;
    char *grouping; // one byte for each group
    zm_currency currency;
    zm_separators monetary_separators;
    char *monetary_grouping;
    zm_signs monetary_signs;
    zm_signs numeric_signs;
    zm_monetary_format<int8_t, INT8_MAX> monetary_format;
};

// LC_MESSAGES

struct zm_messages_data {
    zm_text_pair yes_expression;
    zm_text_pair no_expression;
    zm_text_pair yes;
    zm_text_pair no;
};

// LC_TIME

enum : int32_t {
    ZM_CALENDAR_NONE,
    ZM_CALENDAR_GREGORIAN,
    ZM_CALENDAR_HEBREW,
    ZM_CALENDAR_ISLAMIC,
    ZM_CALENDAR_ARABIC,
};

enum : int {
    ZM_TRIE_ABBREVIATED_DAYS,
    ZM_TRIE_DAYS,
    ZM_TRIE_ABBREVIATED_MONTHS,
    ZM_TRIE_MONTHS,
    ZM_TRIE_SECOND_ERA_NAMES,
    ZM_TRIE_ERA_NAMES,
    ZM_TRIE_ALTERNATIVE_DIGITS,
    ZM_TRIE_AM_PM,
    ZM_TRIE_COUNT
};

enum : int {
    ZM_FORMAT_DATE,
    ZM_FORMAT_DATE_TIME,
    ZM_FORMAT_TIME,
    ZM_FORMAT_TIME_12_HOUR,
    ZM_FORMAT_ERA_DATE,
    ZM_FORMAT_ERA_DATE_TIME,
    ZM_FORMAT_ERA_TIME,
    ZM_FORMAT_COUNT
};

inline constexpr int ZM_DAYS_PER_WEEK = 7;

template <int Count> struct zm_text_array {
    char *texts[Count];
    zm_wchar *wide[Count];
};

struct zm_name_trie_node {
    zm_wchar character; // case-folded
    int32_t value;      // the name's index in its list
    int32_t terminal;   // a name ends here
    zm_name_trie_node *first_child;
    zm_name_trie_node *next_sibling;
};

struct zm_era_date {
    int32_t day;
    int32_t month;
    int32_t year;
};

struct zm_era {
    int32_t direction; // +1 or -1
    int32_t offset;    // the era's year at its start
    zm_era_date start;
    zm_era_date end;
    int32_t open_end; // +1 or -1 when it has no end date in that direction of time
    char *name;
    char *second_name;
    zm_text_pair year_format;
};

struct zm_time_data {
    int32_t calendar;
    zm_text_array<ZM_DAYS_PER_WEEK> abbreviated_days;
    zm_text_array<ZM_DAYS_PER_WEEK> days;
    zm_text_list abbreviated_months;
    zm_text_list months;
    zm_text_array<2> am_pm;
    zm_text_list alternative_digits;
    zm_name_trie_node *tries[ZM_TRIE_COUNT];
    zm_text_array<ZM_FORMAT_COUNT> formats;
    char **era_strings;
    zm_era **eras; // parsed from era_strings; null in a copied category, whatever era_count says
    int32_t era_count;
    zm_text_pair joined_eras; // with newlines between them
    zm_text_pair joined_alternative_digits;
};

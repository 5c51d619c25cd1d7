// The reader of locale object files and the set-up that follows it, as the loading code and the
// collation code call them. Nothing here is exported.
//
// Every reader reads only through the stream hooks and trusts no count in the file: it gives 0, or
// -1 with the locale's error word set (ZM_EOPEN for malformed items, as the file's readers always
// have; ZM_EBADFILE for a malformed header or a missing section; ZM_ENOMEM).
#pragma once

#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"

// What lines of the file the readers compare: at most this many characters at a time.
inline constexpr int ZM_LCO_LINE_SIZE = 128;
inline constexpr int ZM_MAX_CLASS_NAME_LENGTH = 70;
inline constexpr int ZM_MAX_FILE_CODESET_LENGTH = 19;
inline constexpr int ZM_MAX_LOCALE_NAME_LENGTH = 31;
inline constexpr int ZM_MAX_DEFAULT_PATH_LENGTH = 127;
inline constexpr char ZM_DEFAULT_LOCALE_FILE[] = "default.lco";

// Weights of LC_COLLATE: 1 ignores the character at a level, bit 14 refers to an expansion, bit 15
// refines the low 14 bits by the character's code value.
inline constexpr uint16_t ZM_WEIGHT_IGNORE = 1;
inline constexpr uint16_t ZM_WEIGHT_EXPANSION = 0x4000;
inline constexpr uint16_t ZM_WEIGHT_CODE_VALUE = 0x8000;
inline constexpr uint16_t ZM_WEIGHT_VALUE = 0x3FFF;

constexpr bool zm_is_expansion_weight(uint16_t weight)
{
    return (weight & (ZM_WEIGHT_EXPANSION | ZM_WEIGHT_CODE_VALUE)) == ZM_WEIGHT_EXPANSION;
}

// Reads one line into `line` (at most size - 1 characters, without its line end). False at the end
// of the file before any character.
bool zm_read_lco_line(zm_stream stream, char *line, int size);

// The header; the code-set name goes to `codeset` (ZM_CODESET_NAME_SIZE bytes).
int zm_read_lco_header(zm_stream stream, zm_locale *locale, char *codeset);
// Skips lines up to the category's section line; ZM_EBADFILE when there is none.
int zm_skip_to_section(zm_stream stream, zm_locale *locale, int category);
// The whole file into an empty object: header, six sections and their set-ups. Closes nothing.
int zm_read_lco(zm_stream stream, zm_locale *locale);
// One category from an open file, whose LC_CTYPE must agree with the object's (ZM_EOTHERSET).
int zm_read_lco_category(zm_stream stream, zm_locale *locale, int category);

int zm_read_lc_ctype(zm_stream stream, zm_locale *locale);
int zm_read_lc_collate(zm_stream stream, zm_locale *locale);
int zm_read_lc_numeric(zm_stream stream, zm_locale *locale);
int zm_read_lc_monetary(zm_stream stream, zm_locale *locale);
int zm_read_lc_time(zm_stream stream, zm_locale *locale);
int zm_read_lc_messages(zm_stream stream, zm_locale *locale);
int zm_read_grouping(zm_stream stream, zm_locale *locale, zm_grouping &grouping);
// A counted string, stored with four zero bytes behind it.
int zm_read_counted_string(zm_stream stream, zm_locale *locale, char *&text);

// One collating element and one expansion of LC_COLLATE; raise the collation expansion factor.
int zm_read_coll_element(zm_stream stream, zm_locale *locale, zm_coll_element &element);
int zm_read_coll_expansion(zm_stream stream, zm_locale *locale, zm_coll_expansion &expansion);
// A wide value to its bytes through the collation table; the byte count, or -1 with ZM_EILSEQ.
int _zm_sl_wctomb(zm_locale *locale, char *output, zm_wchar value);

// Set-ups after a section is read: 1, 0 with ZM_ENOCTYPE before LC_CTYPE is loaded, or -1.
int zm_setup_lc_numeric(zm_locale *locale);
int zm_setup_lc_monetary(zm_locale *locale);
int zm_setup_lc_time(zm_locale *locale);
int zm_setup_lc_messages(zm_locale *locale);
// The set-up of a category after it is read, with its debug-log line on failure; 0 or -1.
int zm_setup_category(zm_locale *locale, int category);

int zm_set_codeset_flags(zm_locale *locale);
int zm_setup_ctype_fast_tables(zm_locale *locale);
void zm_select_collation(zm_locale *locale);
void zm_check_category_codesets(zm_locale *locale);

// The era table from the era strings; 0, or -1 with ZM_EERA or ZM_ENOMEM and no table (and count
// 0, so that no reader meets a count without a table).
int zm_build_era_table(zm_locale *locale, zm_time_data &time);
int zm_parse_era(zm_locale *locale, zm_era &entry, int index);

int zm_build_time_name_trie(zm_locale *locale);
int zm_name_trie_insert(zm_locale *locale, zm_name_trie_node **root, const char *name, int value);
int zm_name_trie_match(zm_locale *locale, const zm_name_trie_node *trie, const zm_wchar *text,
                       int *length, int *value);
void zm_name_trie_free(zm_locale *locale, zm_name_trie_node *trie);

// The names of a load: one category's name, or for ZM_LC_ALL every category's variable and name.
// Written into the 311-byte result text.
inline constexpr int ZM_SETLOCALE_RESULT_SIZE = 311;
void zm_compose_locale_string(const zm_locale *locale, int category, char *result);
// Loads one category as the names text (or the environment) says; `name` receives the name that
// the text resolved to.
int zm_load_category_by_spec(zm_locale *locale, int category, const char *names,
                             const char *directory, char (&name)[ZM_LOCALE_NAME_SIZE]);
int zm_load_native_category(zm_locale *locale, int category, const char *directory);

// Writes the locale library's data files, which outside tools compile, from readable descriptions,
// and holds the descriptions of the test locales.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test
{

// Upper-case hex with leading zeros, as the data files have it.
std::string hex(uint32_t value, int digits);

// Gives the text of a character's element from the character's wide value.
using ElementOf = std::function<std::string(uint32_t)>;

// The same element for every character.
ElementOf always(std::string element);

struct CharacterRange {
    // The values of each byte in turn, in hex: "00-7F", or "81-FE 40-FE" for two-byte characters.
    std::string bytes;
    ElementOf element = nullptr; // null: the table's default
};

struct TableDescription {
    std::string default_element;        // as text, such as "0000"
    std::vector<CharacterRange> ranges; // a later range overrides an earlier one
};

enum class TableForm { tree, paged };

// The text form of a zm_table. The paged form lists equal pages once.
std::string table_text(const TableDescription &table, TableForm form);

struct CodeSetName {
    std::string name;
    uint32_t number;
};

// A code-set registry file.
std::string registry_text(const std::vector<CodeSetName> &names);

// The standard class masks of a character table.
enum ClassMask : uint16_t {
    UPPER = 1,
    LOWER = 2,
    ALPHA = 4,
    DIGIT = 8,
    SPACE = 16,
    CNTRL = 32,
    PUNCT = 64,
    GRAPH = 128,
    PRINT = 256,
    XDIGIT = 512,
    BLANK = 1024,
};

// The mask of a locale-defined class.
constexpr uint16_t locale_class_mask(int number)
{
    return static_cast<uint16_t>(2048u << number);
}

// The characters of byte ranges (as in CharacterRange) carry these masks; the masks of all the
// ranges that hold a character add up.
struct ClassRange {
    std::string bytes;
    uint16_t mask;
};

// `count` case pairs of consecutive values: upper + i and lower + i.
struct CaseRange {
    uint32_t upper;
    uint32_t lower;
    int count;
};

struct LocaleClass {
    int32_t number;
    std::string name;
    std::vector<std::string> ranges; // of its members
};

// Texts are in the locale's code set.
struct TimeTexts {
    std::string calendar; // "gregorian", "hebrew", "islamic" or "arabic"
    std::vector<std::string> days;             // 7, Sunday first
    std::vector<std::string> abbreviated_days; // 7
    std::vector<std::string> months;
    std::vector<std::string> abbreviated_months;
    std::string date_time_format, date_format, time_format, time_12_hour_format;
    std::string am, pm;
    std::vector<std::string> eras;
    std::string era_date_format, era_time_format, era_date_time_format;
    std::vector<std::string> alternative_digits;
};

struct NumericTexts {
    std::string decimal_point, thousands;
    std::vector<int> grouping;
    std::string positive_sign, negative_sign;
};

struct MonetaryTexts {
    std::string international_symbol, symbol, decimal_point, thousands;
    std::vector<int> grouping;
    std::string positive_sign, negative_sign;
    // int_frac_digits, frac_digits, p_cs_precedes, p_sep_by_space, n_cs_precedes,
    // n_sep_by_space, p_sign_posn, n_sign_posn
    std::array<int, 8> format;
};

struct MessagesTexts {
    std::string yes_expression, no_expression, yes, no;
};

// LC_COLLATE as a locale object file has it: each character has a row, each row a weight at each
// level (1 ignore, 0x4000 + n expansion n, 0x8000 + w refined by code value).
struct CollationElement {
    std::vector<uint32_t> characters;
    uint16_t row;
};

struct CollationDescription {
    bool thai = false;
    int32_t by_code_value = 0;
    std::vector<uint16_t> level_flags;          // 1 forward, 2 backward
    std::function<uint16_t(uint32_t)> row_of;   // by wide value
    std::vector<std::vector<uint16_t>> weights; // by row, then level
    std::vector<CollationElement> elements;
    std::vector<std::vector<uint32_t>> expansions;
    int32_t highest_weight = 0;
};

// A whole locale: its code set's shape, LC_CTYPE, and the texts of the other categories.
struct LocaleDescription {
    std::string file_name; // of its locale object file
    std::string codeset;
    std::vector<std::string> characters; // byte ranges, which together are the code set
    std::vector<ClassRange> classes;
    std::vector<LocaleClass> locale_classes;
    std::vector<CaseRange> case_ranges;
    double case_expansion;
    TimeTexts time;
    NumericTexts numeric;
    MonetaryTexts monetary;
    MessagesTexts messages;
    CollationDescription collation = {};
};

// ISO 8859-1: single-byte, with the classes and case pairs of all 256 values.
const LocaleDescription &latin1_locale();
// An EUC-like code set: ASCII, A1-FE A1-FE (the class "full_width"), 8E A1-FE and 8F A1-FE A1-FE.
// It has an expanding case pair: 8E E1-E3 are the lower case of the 3-byte 8F A2 E1-E3.
const LocaleDescription &euc_locale();
// A fixed two-byte code set, so of minimum length 2, whose terminator is 00 00: 00-04 xx, 30 xx.
// It has no locale-defined classes.
const LocaleDescription &fixed2_locale();

// Latin-1 with a decimal comma, the two-character thousands separator '' in groups of {3, 2}, and the
// two-character signs ++ and --; the currency follows the value after a space.
const LocaleDescription &comma_locale();
// The EUC-like locale whose decimal points, separators, signs and currency symbol are two-byte
// characters, two columns wide.
const LocaleDescription &euc_numeric_locale();
// Single-byte TIS-620 with the Thai collation method.
const LocaleDescription &thai_locale();
// Every count 0 and every text empty; it collates by code value.
const LocaleDescription &minimal_locale();
// ISO 8859-1 whose collation has only what one fast compare handles: expansions, collating
// elements, or a backward level. latin1_locale() has all three.
enum class CollationFeature { expansions, elements, backward };
const LocaleDescription &latin1_variant(CollationFeature feature);

// The locales of the time tests. english is latin1_locale(); eras is EUC-like with an open and a
// closed era and ten two-byte alternative digits; hebrew (14 month names, Adar I and II last),
// islamic and arabic are Latin-1 in those calendars; one_digit has a single alternative digit;
// self_nested has date, date-and-time and era formats that name themselves.
enum class TimeLocale { english, eras, hebrew, islamic, arabic, one_digit, self_nested };
const LocaleDescription &time_locale(TimeLocale kind);

// The locale object file of a description, its tables in the given form.
std::string lco_text(const LocaleDescription &locale, TableForm form = TableForm::tree);
// The LC_COLLATE section's lines after its section line.
std::string collation_text(const LocaleDescription &locale);

// A character's bytes as the big-endian number that is its wide value.
uint32_t wide_value(std::string_view bytes);

// The bytes of each character of the locale, in byte order.
std::vector<std::string> characters_of(const LocaleDescription &locale);

// The class word of every character, by wide value: standard and locale-defined masks.
std::map<uint32_t, uint16_t> class_masks(const LocaleDescription &locale);

// The case pairs {upper, lower}, in the order of their indexes from 1.
std::vector<std::array<uint32_t, 2>> case_pairs(const LocaleDescription &locale);

// The character table (16-bit class masks) and the case table (16-bit pair indexes).
std::string class_table_text(const LocaleDescription &locale, TableForm form);
std::string case_table_text(const LocaleDescription &locale, TableForm form);

// ASCII text in a code set of minimum length 2: a zero byte before each byte.
std::string two_byte_text(std::string_view ascii);

} // namespace test

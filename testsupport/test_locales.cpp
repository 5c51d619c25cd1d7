// The test locales. The locale object files of the tests and the in-memory fixture both come from
// these descriptions, so each locale is written down once.
#include "testsupport/locale_data.h"

#include <cctype>

namespace test
{

namespace
{

constexpr uint16_t LETTER = ALPHA | GRAPH | PRINT;
constexpr uint16_t SYMBOL = PUNCT | GRAPH | PRINT;

// The classes of the ASCII and Latin-1 values, each byte given by `byte` ("00" or "00 00" and so
// on). C1 controls are cntrl, the no-break space is a printable blank.
std::vector<ClassRange> latin1_classes(const std::string &lead)
{
    const auto bytes = [&lead](const char *range) { return lead + range; };
    return {
        {bytes("00-1F"), CNTRL},
        {bytes("7F-9F"), CNTRL},
        {bytes("09-0D"), SPACE},
        {bytes("09"), BLANK},
        {bytes("20"), SPACE | BLANK | PRINT},
        {bytes("21-2F"), SYMBOL},
        {bytes("3A-40"), SYMBOL},
        {bytes("5B-60"), SYMBOL},
        {bytes("7B-7E"), SYMBOL},
        {bytes("30-39"), DIGIT | GRAPH | PRINT | XDIGIT},
        {bytes("41-46"), XDIGIT},
        {bytes("61-66"), XDIGIT},
        {bytes("41-5A"), UPPER | LETTER},
        {bytes("61-7A"), LOWER | LETTER},
        {bytes("A0"), BLANK | PRINT},
        {bytes("A1-B4"), SYMBOL},
        {bytes("B5"), LOWER | LETTER},
        {bytes("B6-BF"), SYMBOL},
        {bytes("C0-D6"), UPPER | LETTER},
        {bytes("D7"), SYMBOL},
        {bytes("D8-DE"), UPPER | LETTER},
        {bytes("DF-F6"), LOWER | LETTER},
        {bytes("F7"), SYMBOL},
        {bytes("F8-FF"), LOWER | LETTER},
    };
}

// A function, not a variable: the descriptions may be asked for while statics are initialised.
std::vector<CaseRange> latin1_case_ranges()
{
    return {{0x41, 0x61, 26}, {0xC0, 0xE0, 23}, {0xD8, 0xF8, 7}};
}

TimeTexts english_time()
{
    return {
        .calendar = "gregorian",
        .days = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        .abbreviated_days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        .months = {"January", "February", "March", "April", "May", "June", "July", "August",
                   "September", "October", "November", "December"},
        .abbreviated_months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                               "Oct", "Nov", "Dec"},
        .date_time_format = "%a %b %e %H:%M:%S %Y",
        .date_format = "%m/%d/%y",
        .time_format = "%H:%M:%S",
        .time_12_hour_format = "%I:%M:%S %p",
        .am = "AM",
        .pm = "PM",
        .eras = {},
        .era_date_format = "",
        .era_time_format = "",
        .era_date_time_format = "",
        .alternative_digits = {},
    };
}

// Rows are the byte values, then the collating elements. Level 1 is the letter, level 2 the accent
// (backward when asked), level 3 the case; controls are ignored, '-' only at level 1, and the other
// symbols sort by code value.
constexpr uint16_t IGNORE = 1;
constexpr uint16_t EXPANSION = 0x4000;
constexpr uint16_t BY_CODE = 0x8000;
constexpr uint16_t PLAIN = 5;
constexpr uint16_t LOWER_CASE = 5;
constexpr uint16_t UPPER_CASE = 6;

uint16_t letter_weight(char letter)
{
    return static_cast<uint16_t>(20 + 2 * (letter - 'a'));
}

CollationDescription latin1_collation(bool expansions, bool elements, bool backward)
{
    // The base letter of C0-FF, upper half first; '*' is a symbol.
    const std::string bases = "aaaaaaeceeeeiiiidnooooo*ouuuuyts" "aaaaaaeceeeeiiiidnooooo*ouuuuyty";
    CollationDescription collation;
    collation.level_flags = {1, static_cast<uint16_t>(backward ? 2 : 1), 1};
    collation.row_of = [](uint32_t value) { return static_cast<uint16_t>(value); };
    for (int byte = 0; byte < 256; byte++) {
        std::vector<uint16_t> weights{IGNORE, IGNORE, IGNORE};
        const bool upper = (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE);
        const uint16_t case_weight = upper ? UPPER_CASE : LOWER_CASE;
        if (std::isalpha(byte) && byte < 0x80)
            weights = {letter_weight(static_cast<char>(std::tolower(byte))), PLAIN, case_weight};
        else if (byte >= '0' && byte <= '9')
            weights = {static_cast<uint16_t>(10 + byte - '0'), PLAIN, PLAIN};
        else if (byte >= 0xC0 && bases[byte - 0xC0] != '*')
            weights = {letter_weight(bases[byte - 0xC0]), static_cast<uint16_t>(6 + (byte & 7)),
                       case_weight};
        else if (byte == 0xAA) // the same weights as 'a': one equivalence pair
            weights = {letter_weight('a'), PLAIN, LOWER_CASE};
        else if (byte == '-')
            weights = {IGNORE, 4, PLAIN};
        else if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0)
            weights = {static_cast<uint16_t>(BY_CODE | 3), PLAIN, PLAIN};
        collation.weights.push_back(weights);
    }
    if (expansions) {
        collation.expansions = {{'s', 's'}, {'A', 'E'}, {'a', 'e'},
                                {'c', 'o', 'p', 'y', 'r', 'i', 'g', 'h', 't'}};
        const std::pair<int, uint16_t> expanded[] = {{0xDF, 0}, {0xC6, 1}, {0xE6, 2}, {0xA9, 3}};
        for (const auto &[byte, expansion] : expanded)
            collation.weights[byte].assign(3, static_cast<uint16_t>(EXPANSION | expansion));
    }
    if (elements) {
        collation.elements = {{{'c', 'h'}, 256}, {{'C', 'H'}, 257}};
        collation.weights.push_back({static_cast<uint16_t>(letter_weight('c') + 1), PLAIN,
                                     LOWER_CASE});
        collation.weights.push_back({static_cast<uint16_t>(letter_weight('c') + 1), PLAIN,
                                     UPPER_CASE});
    }
    collation.highest_weight = letter_weight('z');
    return collation;
}

LocaleDescription make_latin1()
{
    LocaleDescription locale{
        .file_name = "en_us.819",
        .codeset = "8859-1",
        .characters = {"00-FF"},
        .classes = latin1_classes(""),
        .locale_classes = {},
        .case_ranges = latin1_case_ranges(),
        .case_expansion = 1.0,
        .time = english_time(),
        .numeric = {".", ",", {3, 3}, "", "-"},
        .monetary = {"USD ", "$", ".", ",", {3, 3}, "", "-", {2, 2, 1, 0, 1, 0, 1, 1}},
        .messages = {"^[yY]", "^[nN]", "yes", "no"},
        .collation = latin1_collation(true, true, true),
    };
    return locale;
}

// ASCII by letter and then case, every other character by its code value.
CollationDescription euc_collation()
{
    CollationDescription collation;
    collation.level_flags = {1, 1};
    collation.row_of = [](uint32_t value) { return static_cast<uint16_t>(value < 0x80 ? value : 0x80); };
    for (int byte = 0; byte < 0x80; byte++) {
        if (byte < 0x20 || byte == 0x7F)
            collation.weights.push_back({IGNORE, IGNORE});
        else
            collation.weights.push_back(
                {static_cast<uint16_t>(std::tolower(byte)), std::isupper(byte) ? UPPER_CASE : LOWER_CASE});
    }
    collation.weights.push_back({static_cast<uint16_t>(BY_CODE | 300), PLAIN});
    collation.highest_weight = 300;
    return collation;
}

// One level: the 00 xx characters by their low byte, the others after them by code value.
CollationDescription fixed2_collation()
{
    CollationDescription collation;
    collation.level_flags = {1};
    collation.row_of = [](uint32_t value) {
        return static_cast<uint16_t>(value <= 0xFF ? value : 0x100);
    };
    collation.weights.push_back({IGNORE});
    for (int byte = 1; byte < 0x100; byte++)
        collation.weights.push_back({static_cast<uint16_t>(byte + 2)});
    collation.weights.push_back({static_cast<uint16_t>(BY_CODE | 0x200)});
    collation.highest_weight = 0x200;
    return collation;
}

LocaleDescription make_euc()
{
    LocaleDescription locale = make_latin1();
    locale.file_name = "ja_jp.euc";
    locale.codeset = "euc";
    locale.characters = {"00-7F", "A1-FE A1-FE", "8E A1-FE", "8F A1-FE A1-FE"};
    locale.classes = {
        {"00-1F", CNTRL},
        {"7F", CNTRL},
        {"09-0D", SPACE},
        {"09", BLANK},
        {"20", SPACE | BLANK | PRINT},
        {"21-2F", SYMBOL},
        {"3A-40", SYMBOL},
        {"5B-60", SYMBOL},
        {"7B-7E", SYMBOL},
        {"30-39", DIGIT | GRAPH | PRINT | XDIGIT},
        {"41-46", XDIGIT},
        {"61-66", XDIGIT},
        {"41-5A", UPPER | LETTER},
        {"61-7A", LOWER | LETTER},
        {"A1 A1", SPACE | BLANK | PRINT},
        {"A1 A2-FE", SYMBOL},
        {"A2-FE A1-FE", LETTER},
        {"A3 C1-DA", UPPER},
        {"A3 E1-FA", LOWER},
        {"8E A1-FE", LETTER},
        {"8E E1-E3", LOWER},
        {"8F A1-FE A1-FE", LETTER},
        {"8F A2 E1-E3", UPPER},
    };
    locale.locale_classes = {{1, "hiragana", {"A4 A1-F3"}},
                             {0, "full_width", {"A1-FE A1-FE", "8F A1-FE A1-FE"}}};
    locale.case_ranges = {{0x41, 0x61, 26}, {0xA3C1, 0xA3E1, 26}, {0x8FA2E1, 0x8EE1, 3}};
    locale.case_expansion = 1.5;
    locale.collation = euc_collation();
    return locale;
}

std::vector<std::string> two_byte_texts(const std::vector<std::string> &texts)
{
    std::vector<std::string> converted;
    for (const std::string &text : texts)
        converted.push_back(two_byte_text(text));
    return converted;
}

LocaleDescription make_fixed2()
{
    const LocaleDescription latin1 = make_latin1();
    const TimeTexts &time = latin1.time;
    const auto &[decimal_point, thousands, grouping, positive, negative] = latin1.numeric;
    const MonetaryTexts &money = latin1.monetary;
    const MessagesTexts &messages = latin1.messages;
    std::vector<ClassRange> classes = latin1_classes("00 ");
    classes.insert(classes.end(), {{"01-02 00-FF", LETTER},
                                   {"03 70-FF", LETTER},
                                   {"03 91-A9", UPPER},
                                   {"03 B1-C9", LOWER},
                                   {"30 00-FF", LETTER}});
    return {
        .file_name = "xx_xx.fixed2",
        .codeset = "fixed2",
        .characters = {"00-04 00-FF", "30 00-FF"},
        .classes = classes,
        .locale_classes = {},
        .case_ranges = {{0x41, 0x61, 26},
                        {0xC0, 0xE0, 23},
                        {0xD8, 0xF8, 7},
                        {0x391, 0x3B1, 17},
                        {0x3A3, 0x3C3, 7}},
        .case_expansion = 1.0,
        .time =
            {
                .calendar = time.calendar,
                .days = two_byte_texts(time.days),
                .abbreviated_days = two_byte_texts(time.abbreviated_days),
                .months = two_byte_texts(time.months),
                .abbreviated_months = two_byte_texts(time.abbreviated_months),
                .date_time_format = two_byte_text(time.date_time_format),
                .date_format = two_byte_text(time.date_format),
                .time_format = two_byte_text(time.time_format),
                .time_12_hour_format = two_byte_text(time.time_12_hour_format),
                .am = two_byte_text(time.am),
                .pm = two_byte_text(time.pm),
                .eras = {},
                .era_date_format = "",
                .era_time_format = "",
                .era_date_time_format = "",
                .alternative_digits = {},
            },
        .numeric = {two_byte_text(decimal_point), two_byte_text(thousands), grouping,
                    two_byte_text(positive), two_byte_text(negative)},
        .monetary = {two_byte_text(money.international_symbol), two_byte_text(money.symbol),
                     two_byte_text(money.decimal_point), two_byte_text(money.thousands),
                     money.grouping, two_byte_text(money.positive_sign),
                     two_byte_text(money.negative_sign), money.format},
        .messages = {two_byte_text(messages.yes_expression), two_byte_text(messages.no_expression),
                     two_byte_text(messages.yes), two_byte_text(messages.no)},
        .collation = fixed2_collation(),
    };
}

LocaleDescription make_thai()
{
    LocaleDescription locale = make_latin1();
    locale.file_name = "th_th.tis620";
    locale.codeset = "tis620";
    locale.classes = latin1_classes("");
    locale.classes.resize(14); // the ASCII ones
    locale.classes.push_back({"A1-CE", LETTER});
    locale.case_ranges = {{0x41, 0x61, 26}};
    locale.collation = {};
    locale.collation.thai = true;
    return locale;
}

TimeTexts minimal_time()
{
    TimeTexts time{};
    time.calendar = "gregorian";
    time.days.resize(7);
    time.abbreviated_days.resize(7);
    return time;
}

LocaleDescription make_minimal()
{
    CollationDescription collation;
    collation.by_code_value = 1;
    collation.level_flags = {1};
    collation.row_of = [](uint32_t) { return uint16_t{0}; };
    collation.weights = {{2}};
    return {
        .file_name = "minimal.lco",
        .codeset = "8859-1",
        .characters = {"00-7F"},
        .classes = {},
        .locale_classes = {},
        .case_ranges = {},
        .case_expansion = 4.0,
        .time = minimal_time(),
        .numeric = {},
        .monetary = {},
        .messages = {},
        .collation = collation,
    };
}

LocaleDescription make_variant(CollationFeature feature)
{
    LocaleDescription locale = make_latin1();
    locale.collation =
        latin1_collation(feature == CollationFeature::expansions,
                         feature == CollationFeature::elements, feature == CollationFeature::backward);
    return locale;
}

LocaleDescription make_comma()
{
    LocaleDescription locale = make_latin1();
    locale.file_name = "de_xx.819";
    locale.numeric = {",", "''", {3, 2}, "++", "--"};
    locale.monetary = {"EUR ", "Eu", ",", "''", {3, 2}, "++", "--", {2, 2, 0, 1, 0, 1, 1, 1}};
    return locale;
}

LocaleDescription make_euc_numeric()
{
    LocaleDescription locale = make_euc();
    locale.file_name = "ja_xx.euc";
    const std::string point = "\xA1\xA5", separator = "\xA1\xA4", plus = "\xA1\xDC",
                      minus = "\xA1\xDD";
    locale.numeric = {point, separator, {3}, plus, minus};
    locale.monetary = {"JPY ", "\xA1\xEF", point, separator, {3}, plus, minus,
                       {2, 2, 1, 0, 1, 0, 1, 1}};
    return locale;
}

} // namespace

const LocaleDescription &thai_locale()
{
    static const LocaleDescription locale = make_thai();
    return locale;
}

const LocaleDescription &minimal_locale()
{
    static const LocaleDescription locale = make_minimal();
    return locale;
}

const LocaleDescription &latin1_variant(CollationFeature feature)
{
    static const LocaleDescription variants[] = {make_variant(CollationFeature::expansions),
                                                 make_variant(CollationFeature::elements),
                                                 make_variant(CollationFeature::backward)};
    return variants[static_cast<int>(feature)];
}

const LocaleDescription &comma_locale()
{
    static const LocaleDescription locale = make_comma();
    return locale;
}

const LocaleDescription &euc_numeric_locale()
{
    static const LocaleDescription locale = make_euc_numeric();
    return locale;
}

const LocaleDescription &latin1_locale()
{
    static const LocaleDescription locale = make_latin1();
    return locale;
}

const LocaleDescription &euc_locale()
{
    static const LocaleDescription locale = make_euc();
    return locale;
}

const LocaleDescription &fixed2_locale()
{
    static const LocaleDescription locale = make_fixed2();
    return locale;
}

} // namespace test

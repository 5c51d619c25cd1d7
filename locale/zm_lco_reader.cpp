// Reads locale object files: the header, then a section for each category (zm_collate_reader.cpp
// reads LC_COLLATE).
//
// A file is outside input. Texts are taken as their bytes arrive, so a length in the file never
// decides an allocation by itself; a list's count is bounded before its array is allocated.
#include "locale/zm_debug_log.h"
#include "locale/zm_lco.h"
#include "locale/zm_memory.h"
#include "locale/zm_registry.h"
#include "locale/zm_table.h"
#include "locale/zm_text.h"
#include "locale/zm_tokens.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace
{

// No list of a locale comes near this; it keeps a damaged count from deciding an allocation.
constexpr int32_t MAX_LIST_COUNT = 65535;

constexpr std::string_view SECTION_LINES[ZM_CATEGORY_COUNT] = {
    "### LC_CTYPE", "### LC_COLLATE", "### LC_NUMERIC", "### LC_MONETARY", "### LC_TIME",
    "### LC_MESSAGES"};

constexpr std::string_view CALENDARS[] = {"gregorian", "hebrew", "islamic", "arabic"};

struct section_messages {
    const char *read;
    const char *set_up;
};

const section_messages *messages_of(int category)
{
    static constexpr section_messages messages[] = {
        {"Failed to read numeric information\n", "Failed to initialize numeric information\n"},
        {"Failed to read monetary information\n", "Failed to initialize monetary information\n"},
        {"Failed to read time information\n", "Failed to initialize time information\n"},
        {"Failed to read messages information\n", "Failed to initialize messages information\n"},
    };
    return category >= ZM_LC_NUMERIC ? &messages[category - ZM_LC_NUMERIC] : nullptr;
}

int fail_file(zm_locale *locale)
{
    return zm_fail(locale, ZM_EOPEN);
}

bool read_count(zm_stream stream, zm_locale *locale, int32_t &count)
{
    const auto value = zm_tok_checked_int(stream);
    if (!value || *value > MAX_LIST_COUNT)
        return fail_file(locale), false;
    count = *value;
    return true;
}

int read_pair(zm_stream stream, zm_locale *locale, zm_text_pair &pair)
{
    return zm_read_counted_string(stream, locale, pair.text);
}

template <typename... Pairs> int read_pairs(zm_stream stream, zm_locale *locale, Pairs &...pairs)
{
    return ((read_pair(stream, locale, pairs) == 0) && ...) ? 0 : -1;
}

template <int Count>
int read_array(zm_stream stream, zm_locale *locale, zm_text_array<Count> &array)
{
    for (char *&text : array.texts)
        if (zm_read_counted_string(stream, locale, text) != 0)
            return -1;
    return 0;
}

// A count and that many texts; a count of 0 or less leaves the list null.
int read_list(zm_stream stream, zm_locale *locale, char **&texts, int32_t &count)
{
    int32_t read = 0;
    if (!read_count(stream, locale, read))
        return -1;
    if (read <= 0)
        return 0;
    if (!(texts = zm_new<char *>(read)))
        return zm_fail(locale, ZM_ENOMEM);
    count = read;
    for (int32_t i = 0; i < read; i++)
        if (zm_read_counted_string(stream, locale, texts[i]) != 0)
            return -1;
    return 0;
}

int read_list(zm_stream stream, zm_locale *locale, zm_text_list &list)
{
    return read_list(stream, locale, list.texts, list.count);
}

int read_table(zm_stream stream, zm_locale *locale, zm_table *table)
{
    if (!table)
        return zm_fail(locale, ZM_ENOMEM);
    if (zm_table_read(stream, table, ZM_MAX_CHAR_BYTES, zm_read_u16_element) != 0)
        return zm_fail(locale, zm_table_error(table));
    return 0;
}

int read_classes(zm_stream stream, zm_locale *locale, zm_ctype_data &ctype)
{
    int32_t count = 0;
    if (!read_count(stream, locale, count))
        return -1;
    if (count <= 0)
        return 0;
    if (!(ctype.classes = zm_new<zm_class_name>(count)))
        return zm_fail(locale, ZM_ENOMEM);
    ctype.class_count = count;
    for (zm_class_name &entry : std::span(ctype.classes, count)) {
        // A number whose mask does not fit is kept: it matches nothing.
        const auto number = zm_tok_checked_int(stream);
        if (!number)
            return fail_file(locale);
        char name[ZM_MAX_CLASS_NAME_LENGTH + 2];
        zm_tok_skip_space(stream);
        zm_tok_word(name, sizeof name, stream);
        if (!*name || std::strlen(name) > ZM_MAX_CLASS_NAME_LENGTH)
            return fail_file(locale);
        entry.number = *number;
        if (!(entry.name = zm_strdup(name)))
            return zm_fail(locale, ZM_ENOMEM);
    }
    return 0;
}

bool read_wide(zm_stream stream, zm_wchar &value)
{
    zm_tok_skip_space(stream);
    const auto read = zm_tok_checked_hex(stream, 8);
    value = read.value_or(0);
    return read.has_value();
}

int read_case_pairs(zm_stream stream, zm_locale *locale, zm_ctype_data &ctype)
{
    int32_t count = 0;
    if (!read_count(stream, locale, count))
        return -1;
    if (count < 0)
        return fail_file(locale);
    if (!(ctype.case_pairs = zm_new<zm_case_pair>(count + 1)))
        return zm_fail(locale, ZM_ENOMEM);
    ctype.case_pair_count = count;
    for (int32_t i = 1; i <= count; i++)
        if (!read_wide(stream, ctype.case_pairs[i].upper) ||
            !read_wide(stream, ctype.case_pairs[i].lower))
            return fail_file(locale);
    return 0;
}

// The rest of the line: nothing, or the case expansion factor.
double read_case_expansion(zm_stream stream)
{
    int c = _zm_ext_fgetc(stream);
    while (c == ' ' || c == '\t' || c == '\r')
        c = _zm_ext_fgetc(stream);
    if (c == EOF || c == '\n')
        return 4.0;
    _zm_ext_ungetc(c, stream);
    const double factor = zm_tok_double(stream);
    for (c = _zm_ext_fgetc(stream); c != EOF && c != '\n'; c = _zm_ext_fgetc(stream))
        continue;
    return factor;
}

int read_section(zm_stream stream, zm_locale *locale, int category)
{
    switch (category) {
    case ZM_LC_CTYPE:
        return zm_read_lc_ctype(stream, locale);
    case ZM_LC_COLLATE:
        return zm_read_lc_collate(stream, locale);
    case ZM_LC_NUMERIC:
        return zm_read_lc_numeric(stream, locale);
    case ZM_LC_MONETARY:
        return zm_read_lc_monetary(stream, locale);
    case ZM_LC_TIME:
        return zm_read_lc_time(stream, locale);
    default:
        return zm_read_lc_messages(stream, locale);
    }
}

// Reads the section and sets it up, logging a failure of either.
int read_category(zm_stream stream, zm_locale *locale, int category)
{
    if (zm_skip_to_section(stream, locale, category) != 0)
        return -1;
    if (read_section(stream, locale, category) != 0) {
        if (const section_messages *messages = messages_of(category))
            zm_debug_log(messages->read);
        return -1;
    }
    return zm_setup_category(locale, category);
}

} // namespace

bool zm_read_lco_line(zm_stream stream, char *line, int size)
{
    int length = 0;
    int c = _zm_ext_fgetc(stream);
    if (c == EOF) {
        *line = '\0';
        return false;
    }
    for (; c != EOF && c != '\n'; c = _zm_ext_fgetc(stream)) {
        line[length++] = static_cast<char>(c);
        if (length == size - 1)
            break;
    }
    line[length] = '\0';
    return true;
}

int zm_read_lco_header(zm_stream stream, zm_locale *locale, char *codeset)
{
    char line[ZM_LCO_LINE_SIZE];
    if (!zm_read_lco_line(stream, line, sizeof line) ||
        std::string_view(line) != "FILE_TYPE=locale_object")
        return zm_fail(locale, ZM_EBADFILE);
    if (!zm_read_lco_line(stream, line, sizeof line))
        return zm_fail(locale, ZM_EBADFILE);
    if (std::string_view(line) != "COMPILER_VERSION=11")
        return zm_fail(locale, ZM_EVERSION);
    if (!zm_read_lco_line(stream, line, sizeof line))
        return zm_fail(locale, ZM_EBADFILE);
    const char *equals = std::strchr(line, '=');
    int32_t count = 0;
    if (!equals || std::from_chars(equals + 1, line + std::strlen(line), count).ec != std::errc{} ||
        count < 3)
        return zm_fail(locale, ZM_EBADFILE);
    for (int32_t i = 3; i < count; i++)
        if (!zm_read_lco_line(stream, line, sizeof line))
            return zm_fail(locale, ZM_EBADFILE);
    zm_tok_skip_space(stream);
    if (!zm_read_lco_line(stream, line, sizeof line) || !*line ||
        std::strlen(line) > ZM_MAX_FILE_CODESET_LENGTH)
        return zm_fail(locale, ZM_EBADFILE);
    std::strcpy(codeset, line);
    return 0;
}

int zm_skip_to_section(zm_stream stream, zm_locale *locale, int category)
{
    char line[ZM_LCO_LINE_SIZE];
    while (zm_read_lco_line(stream, line, sizeof line))
        if (line == SECTION_LINES[category - ZM_LC_CTYPE])
            return 0;
    return zm_fail(locale, ZM_EBADFILE);
}

int zm_read_counted_string(zm_stream stream, zm_locale *locale, char *&text)
{
    const auto length = zm_tok_checked_int(stream);
    if (!length || *length < 0 || *length > INT32_MAX - 4)
        return fail_file(locale);
    if (*length > 0 && _zm_ext_getc(stream) != ' ')
        return fail_file(locale);
    // Grown as the bytes arrive: a cut-off file ends the text before a large length costs memory.
    size_t capacity = 16;
    char *bytes = zm_new<char>(capacity);
    if (!bytes)
        return zm_fail(locale, ZM_ENOMEM);
    for (int32_t i = 0; i < *length; i++) {
        const auto byte = zm_tok_checked_hex(stream, 2);
        if (!byte) {
            zm_free(bytes);
            return fail_file(locale);
        }
        if (static_cast<size_t>(i) + 4 >= capacity) {
            char *larger = zm_new<char>(capacity * 2);
            if (!larger) {
                zm_free(bytes);
                return zm_fail(locale, ZM_ENOMEM);
            }
            std::memcpy(larger, bytes, i);
            zm_free(bytes);
            bytes = larger;
            capacity *= 2;
        }
        bytes[i] = static_cast<char>(*byte);
    }
    zm_tok_skip_space(stream);
    text = bytes;
    return 0;
}

int zm_read_grouping(zm_stream stream, zm_locale *locale, zm_grouping &grouping)
{
    const auto count = zm_tok_checked_int(stream);
    if (!count)
        return fail_file(locale);
    if (*count > ZM_MAX_GROUPS)
        return zm_fail(locale, ZM_ENEGATIVE);
    grouping.count = *count;
    for (int32_t i = 0; i < *count; i++) {
        const auto size = zm_tok_checked_int(stream);
        if (!size)
            return fail_file(locale);
        grouping.sizes[i] = *size;
    }
    return 0;
}

int zm_read_lc_ctype(zm_stream stream, zm_locale *locale)
{
    zm_ctype_data &ctype = locale->ctype;
    if (read_table(stream, locale, ctype.characters) != 0 ||
        read_classes(stream, locale, ctype) != 0 ||
        read_table(stream, locale, ctype.case_table) != 0 ||
        read_case_pairs(stream, locale, ctype) != 0)
        return -1;
    locale->case_expansion = read_case_expansion(stream);
    return 0;
}

int zm_read_lc_numeric(zm_stream stream, zm_locale *locale)
{
    zm_separators &separators = locale->numeric.separators;
    if (read_pairs(stream, locale, separators.decimal_point, separators.thousands) != 0 ||
        zm_read_grouping(stream, locale, locale->numeric.grouping) != 0)
        return -1;
    return read_pairs(stream, locale, locale->numeric_signs.positive,
                      locale->numeric_signs.negative);
}

int zm_read_lc_monetary(zm_stream stream, zm_locale *locale)
{
    zm_monetary_data &monetary = locale->monetary;
    if (read_pairs(stream, locale, monetary.currency.international_symbol,
                   monetary.currency.symbol, monetary.separators.decimal_point,
                   monetary.separators.thousands) != 0 ||
        zm_read_grouping(stream, locale, monetary.grouping) != 0 ||
        read_pairs(stream, locale, monetary.signs.positive, monetary.signs.negative) != 0)
        return -1;
    auto &format = locale->monetary_format;
    for (int32_t *value : {&format.int_frac_digits, &format.frac_digits, &format.p_cs_precedes,
                           &format.p_sep_by_space, &format.n_cs_precedes, &format.n_sep_by_space,
                           &format.p_sign_posn, &format.n_sign_posn}) {
        const auto number = zm_tok_checked_int(stream);
        if (!number)
            return fail_file(locale);
        *value = *number;
    }
    return 0;
}

int zm_read_lc_time(zm_stream stream, zm_locale *locale)
{
    zm_time_data &time = locale->time;
    char line[ZM_LCO_LINE_SIZE];
    zm_read_lco_line(stream, line, sizeof line);
    const auto *calendar = std::ranges::find(CALENDARS, std::string_view(line));
    if (calendar == std::end(CALENDARS))
        return zm_fail(locale, ZM_ECALENDAR);
    time.calendar = ZM_CALENDAR_GREGORIAN + static_cast<int32_t>(calendar - CALENDARS);

    char **formats = time.formats.texts;
    int32_t era_count = 0;
    const bool read =
        read_array(stream, locale, time.abbreviated_days) == 0 &&
        read_array(stream, locale, time.days) == 0 &&
        read_list(stream, locale, time.abbreviated_months) == 0 &&
        read_list(stream, locale, time.months) == 0 &&
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_DATE_TIME]) == 0 &&
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_DATE]) == 0 &&
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_TIME]) == 0 &&
        read_array(stream, locale, time.am_pm) == 0 &&
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_TIME_12_HOUR]) == 0 &&
        read_list(stream, locale, time.era_strings, era_count) == 0;
    // Whatever was read of the era strings is freed by their count.
    time.era_count = era_count;
    if (!read)
        return -1;
    if (zm_read_counted_string(stream, locale, formats[ZM_FORMAT_ERA_DATE]) != 0 ||
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_ERA_TIME]) != 0 ||
        zm_read_counted_string(stream, locale, formats[ZM_FORMAT_ERA_DATE_TIME]) != 0)
        return -1;
    return read_list(stream, locale, time.alternative_digits);
}

int zm_read_lc_messages(zm_stream stream, zm_locale *locale)
{
    zm_messages_data &messages = locale->messages;
    return read_pairs(stream, locale, messages.yes_expression, messages.no_expression,
                      messages.yes, messages.no);
}

int zm_setup_category(zm_locale *locale, int category)
{
    int result = 1;
    switch (category) {
    case ZM_LC_NUMERIC:
        result = zm_setup_lc_numeric(locale);
        break;
    case ZM_LC_MONETARY:
        result = zm_setup_lc_monetary(locale);
        break;
    case ZM_LC_TIME:
        result = zm_setup_lc_time(locale);
        break;
    case ZM_LC_MESSAGES:
        result = zm_setup_lc_messages(locale);
        break;
    }
    if (result == 1)
        return 0;
    zm_debug_log(messages_of(category)->set_up);
    return -1;
}

int zm_read_lco(zm_stream stream, zm_locale *locale)
{
    char codeset[ZM_CODESET_NAME_SIZE];
    if (zm_read_lco_header(stream, locale, codeset) != 0)
        return -1;
    for (const int category : ZM_CATEGORIES)
        zm_store_name(locale->codeset_names[category], codeset);
    for (const int category : ZM_CATEGORIES)
        if (read_category(stream, locale, category) != 0)
            return -1;
    return 0;
}

int zm_read_lco_category(zm_stream stream, zm_locale *locale, int category)
{
    char codeset[ZM_CODESET_NAME_SIZE];
    if (zm_read_lco_header(stream, locale, codeset) != 0)
        return -1;
    zm_store_name(locale->codeset_names[category], codeset);
    // Until LC_CTYPE is loaded there is nothing to agree with; the set-up then reports it.
    const char *ctype_codeset = locale->codeset_names[ZM_LC_CTYPE];
    if (category != ZM_LC_CTYPE && *ctype_codeset) {
        int32_t registry_error = 0;
        if (zm_cs_name2cs_num(&registry_error, codeset, nullptr) !=
            zm_cs_name2cs_num(&registry_error, ctype_codeset, nullptr))
            return zm_fail(locale, ZM_EOTHERSET);
    }
    return read_category(stream, locale, category);
}

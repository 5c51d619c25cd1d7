// Fills a locale object field by field from a description. Only the tables go through the library
// (its table reader); texts are split into characters by the character table's walk.
#include "testsupport/locale_fixture.h"

#include "locale/locale.h"
#include "locale/zm_char_walk.h"
#include "locale/zm_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test
{

namespace
{

// The text of a table, read through the stream hooks while the build runs.
struct TextStream {
    std::string text;
    size_t position = 0;
};

int ZM_API text_getc(zm_stream stream)
{
    auto &self = *static_cast<TextStream *>(stream);
    return self.position < self.text.size() ? static_cast<uint8_t>(self.text[self.position++])
                                            : -1;
}

int ZM_API text_ungetc(int character, zm_stream stream)
{
    auto &self = *static_cast<TextStream *>(stream);
    self.position--;
    return character;
}

bool read_table(zm_table *table, const std::string &text)
{
    const int slots[] = {ZM_HOOK_FGETC, ZM_HOOK_GETC};
    for (const int slot : slots)
        zm_setextfunc(nullptr, slot, reinterpret_cast<zm_hook_function>(text_getc));
    zm_setextfunc(nullptr, ZM_HOOK_UNGETC, reinterpret_cast<zm_hook_function>(text_ungetc));
    TextStream stream{text};
    const int result = zm_table_read(&stream, table, ZM_MAX_CHAR_BYTES, zm_read_u16_element);
    for (const int slot : {ZM_HOOK_FGETC, ZM_HOOK_GETC, ZM_HOOK_UNGETC})
        zm_setextfunc(nullptr, slot, nullptr);
    EXPECT_EQ(result, 0) << "table error " << zm_table_error(table);
    return result == 0;
}

template <typename T> T *copy_of(const T *values, size_t count, size_t zeros)
{
    T *copy = zm_new<T>(count + zeros);
    if (count > 0)
        std::memcpy(copy, values, count * sizeof(T));
    return copy;
}

// As the loader stores texts: four zero bytes behind, and a wide form from the character table.
class TextMaker
{
public:
    explicit TextMaker(const zm_locale *locale) : locale_(locale) {}

    char *text(const std::string &bytes) const { return copy_of(bytes.data(), bytes.size(), 4); }

    zm_wchar *wide(const std::string &bytes) const
    {
        std::vector<zm_wchar> values;
        for (size_t at = 0; at < bytes.size();) {
            const int left = static_cast<int>(bytes.size() - at);
            const zm_char c = zm_walk_char(locale_, bytes.data() + at, left);
            EXPECT_TRUE(c.ok()) << "not a text of the code set: " << bytes;
            if (!c.ok())
                break;
            values.push_back(c.value);
            at += c.length;
        }
        return copy_of(values.data(), values.size(), 1);
    }

    void fill(zm_text_pair &pair, const std::string &bytes) const
    {
        pair = {text(bytes), wide(bytes)};
    }

    void fill(char *&text_field, zm_wchar *&wide_field, const std::string &bytes) const
    {
        text_field = text(bytes);
        wide_field = wide(bytes);
    }

    void fill(zm_text_list &list, const std::vector<std::string> &texts) const
    {
        list.count = static_cast<int32_t>(texts.size());
        if (texts.empty())
            return;
        list.texts = zm_new<char *>(texts.size());
        list.wide = zm_new<zm_wchar *>(texts.size());
        for (size_t i = 0; i < texts.size(); i++)
            fill(list.texts[i], list.wide[i], texts[i]);
    }

    // The texts with the code set's newline between them.
    std::string joined(const std::vector<std::string> &texts) const
    {
        std::string newline(zm_min_length(locale_), '\0');
        newline.back() = '\n';
        std::string text;
        for (size_t i = 0; i < texts.size(); i++)
            text += (i > 0 ? newline : "") + texts[i];
        return text;
    }

private:
    const zm_locale *locale_;
};

int32_t calendar_kind(const std::string &name)
{
    const char *names[] = {"gregorian", "hebrew", "islamic", "arabic"};
    for (int i = 0; i < 4; i++)
        if (name == names[i])
            return ZM_CALENDAR_GREGORIAN + i;
    ADD_FAILURE() << "no calendar " << name;
    return ZM_CALENDAR_NONE;
}

struct TableTexts {
    std::string classes;
    std::string cases;
};

// Generating the tables of a multibyte code set takes a while, so those of the standard test
// locales are made once.
const TableTexts &table_texts(const LocaleDescription &description, TableForm form)
{
    static std::map<std::pair<const LocaleDescription *, TableForm>, TableTexts> made;
    static TableTexts other;
    const bool standard = &description == &latin1_locale() || &description == &euc_locale() ||
                          &description == &fixed2_locale() || &description == &comma_locale() ||
                          &description == &euc_numeric_locale();
    TableTexts &texts = standard ? made[{&description, form}] : other;
    if (!standard || texts.classes.empty())
        texts = {class_table_text(description, form), case_table_text(description, form)};
    return texts;
}

void fill_ctype(zm_locale &locale, const LocaleDescription &description, TableForm form)
{
    zm_ctype_data &ctype = locale.ctype;
    const TableTexts &tables = table_texts(description, form);
    read_table(ctype.characters, tables.classes);
    read_table(ctype.case_table, tables.cases);

    ctype.class_count = static_cast<int32_t>(description.locale_classes.size());
    if (ctype.class_count > 0)
        ctype.classes = zm_new<zm_class_name>(ctype.class_count);
    for (int i = 0; i < ctype.class_count; i++)
        ctype.classes[i] = {description.locale_classes[i].number,
                            zm_strdup(description.locale_classes[i].name.c_str())};

    const auto pairs = case_pairs(description);
    ctype.case_pair_count = static_cast<int32_t>(pairs.size());
    ctype.case_pairs = zm_new<zm_case_pair>(pairs.size() + 1);
    for (size_t i = 0; i < pairs.size(); i++)
        ctype.case_pairs[i + 1] = {pairs[i][0], pairs[i][1]};
    locale.case_expansion = description.case_expansion;
    locale.single_byte = zm_table_max_bytes(ctype.characters) == 1;
}

// Straight from the description, so that the fast path and the table path check each other.
void fill_fast_tables(zm_locale &locale, const LocaleDescription &description)
{
    zm_fast_tables &fast = locale.fast;
    fast.upper = zm_new<uint8_t>(256);
    fast.lower = zm_new<uint8_t>(256);
    fast.classes = zm_new<uint16_t>(256);
    for (int byte = 0; byte < 256; byte++)
        fast.upper[byte] = fast.lower[byte] = static_cast<uint8_t>(byte);
    for (const auto &[upper, lower] : case_pairs(description)) {
        if (upper <= 0xFF && lower <= 0xFF) {
            fast.upper[lower] = static_cast<uint8_t>(upper);
            fast.lower[upper] = static_cast<uint8_t>(lower);
        }
    }
    for (const auto &[value, mask] : class_masks(description))
        if (value <= 0xFF)
            fast.classes[value] = mask;
}

void fill_time(zm_time_data &time, const TimeTexts &texts, const TextMaker &maker)
{
    time.calendar = calendar_kind(texts.calendar);
    for (int day = 0; day < ZM_DAYS_PER_WEEK; day++) {
        maker.fill(time.days.texts[day], time.days.wide[day], texts.days.at(day));
        maker.fill(time.abbreviated_days.texts[day], time.abbreviated_days.wide[day],
                   texts.abbreviated_days.at(day));
    }
    maker.fill(time.months, texts.months);
    maker.fill(time.abbreviated_months, texts.abbreviated_months);
    maker.fill(time.am_pm.texts[0], time.am_pm.wide[0], texts.am);
    maker.fill(time.am_pm.texts[1], time.am_pm.wide[1], texts.pm);
    maker.fill(time.alternative_digits, texts.alternative_digits);
    const std::pair<int, const std::string *> formats[] = {
        {ZM_FORMAT_DATE, &texts.date_format},
        {ZM_FORMAT_DATE_TIME, &texts.date_time_format},
        {ZM_FORMAT_TIME, &texts.time_format},
        {ZM_FORMAT_TIME_12_HOUR, &texts.time_12_hour_format},
        {ZM_FORMAT_ERA_DATE, &texts.era_date_format},
        {ZM_FORMAT_ERA_DATE_TIME, &texts.era_date_time_format},
        {ZM_FORMAT_ERA_TIME, &texts.era_time_format},
    };
    for (const auto &[index, text] : formats)
        maker.fill(time.formats.texts[index], time.formats.wide[index], *text);
    time.era_count = static_cast<int32_t>(texts.eras.size());
    if (!texts.eras.empty()) {
        time.era_strings = zm_new<char *>(texts.eras.size());
        for (size_t i = 0; i < texts.eras.size(); i++)
            time.era_strings[i] = maker.text(texts.eras[i]);
        // Only a locale with eras has the joined texts.
        maker.fill(time.joined_eras, maker.joined(texts.eras));
        maker.fill(time.joined_alternative_digits, maker.joined(texts.alternative_digits));
    }
}

void fill_grouping(zm_grouping &grouping, const std::vector<int> &sizes)
{
    grouping.count = static_cast<int32_t>(sizes.size());
    std::copy(sizes.begin(), sizes.end(), grouping.sizes);
}

void fill_other_categories(zm_locale &locale, const LocaleDescription &description)
{
    const TextMaker maker(&locale);
    fill_time(locale.time, description.time, maker);

    const NumericTexts &numeric = description.numeric;
    maker.fill(locale.numeric.separators.decimal_point, numeric.decimal_point);
    maker.fill(locale.numeric.separators.thousands, numeric.thousands);
    fill_grouping(locale.numeric.grouping, numeric.grouping);
    maker.fill(locale.numeric_signs.positive, numeric.positive_sign);
    maker.fill(locale.numeric_signs.negative, numeric.negative_sign);

    const MonetaryTexts &money = description.monetary;
    zm_monetary_data &monetary = locale.monetary;
    maker.fill(monetary.currency.international_symbol, money.international_symbol);
    maker.fill(monetary.currency.symbol, money.symbol);
    maker.fill(monetary.separators.decimal_point, money.decimal_point);
    maker.fill(monetary.separators.thousands, money.thousands);
    fill_grouping(monetary.grouping, money.grouping);
    maker.fill(monetary.signs.positive, money.positive_sign);
    maker.fill(monetary.signs.negative, money.negative_sign);
    const auto &f = money.format;
    locale.monetary_format = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};

    const MessagesTexts &messages = description.messages;
    maker.fill(locale.messages.yes_expression, messages.yes_expression);
    maker.fill(locale.messages.no_expression, messages.no_expression);
    maker.fill(locale.messages.yes, messages.yes);
    maker.fill(locale.messages.no, messages.no);
}

} // namespace

TestLocale::TestLocale(const LocaleDescription &description, LocaleOptions options)
    : description_(description)
{
    EXPECT_EQ(zm_create_null_locale_4(&locale_), 0);
    zm_locale &locale = *locale_;
    fill_ctype(locale, description, options.form);
    // As the post-load set-up chooses them.
    locale.dispatch.widen = locale.single_byte ? _zm_is_mbstowcs : _zm_im_mbstowcs;
    locale.dispatch.widen_counted = locale.single_byte ? _dlv_zm_is_mbfstowcfs : _dlv_zm_im_mbfstowcfs;
    if (locale.single_byte && options.fast_tables)
        fill_fast_tables(locale, description);
    fill_other_categories(locale, description);
    for (const int category : ZM_CATEGORIES) {
        zm_store_name(locale.codeset_names[category], description.codeset);
        zm_store_name(locale.locale_names[category], description.file_name);
    }
    zm_widen_category_names(locale_);
}

TestLocale::~TestLocale()
{
    zm_lc_unload(locale_);
}

} // namespace test

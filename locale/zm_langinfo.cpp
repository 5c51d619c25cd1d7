// The information items of a locale, its lconv block, its code set's character lengths and the
// library's versions.
#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"
#include "locale/zm_data_file.h"

namespace
{

constexpr int MAX_MONTHS = 20;

struct item_text {
    const char *text;
    const zm_wchar *wide;
};

template <size_t Size> struct calendar_name {
    char text[Size + 1];
    zm_wchar wide[Size + 1];

    constexpr calendar_name(const char (&name)[Size]) : text{}, wide{}
    {
        for (size_t i = 0; i + 1 < Size; i++)
            text[i] = name[i], wide[i] = static_cast<uint8_t>(name[i]);
        text[Size - 1] = '\n';
        wide[Size - 1] = '\n';
    }
    constexpr item_text item() const { return {text, wide}; }
};

constexpr calendar_name GREGORIAN("gregorian");
constexpr calendar_name HEBREW("hebrew");
constexpr calendar_name ISLAMIC("islamic");
constexpr calendar_name ARABIC("arabic");

item_text pair(const zm_text_pair &texts)
{
    return {texts.text, texts.wide};
}

template <int Count> item_text entry(const zm_text_array<Count> &array, int index)
{
    return {array.texts[index], array.wide[index]};
}

// Null with ZM_ERANGE beyond the list.
item_text month(zm_locale *locale, const zm_text_list &months, int index)
{
    if (index >= months.count)
        return zm_fail_as(locale, ZM_ERANGE, item_text{});
    return {months.texts ? months.texts[index] : nullptr, months.wide ? months.wide[index] : nullptr};
}

item_text calendar(int32_t kind)
{
    switch (kind) {
    case ZM_CALENDAR_GREGORIAN:
        return GREGORIAN.item();
    case ZM_CALENDAR_HEBREW:
        return HEBREW.item();
    case ZM_CALENDAR_ISLAMIC:
        return ISLAMIC.item();
    case ZM_CALENDAR_ARABIC:
        return ARABIC.item();
    }
    return {};
}

item_text information(zm_locale *locale, int item)
{
    const zm_time_data &time = locale->time;
    if (item >= ZM_ITEM_DAY_1 && item < ZM_ITEM_DAY_1 + ZM_DAYS_PER_WEEK)
        return entry(time.days, item - ZM_ITEM_DAY_1);
    if (item >= ZM_ITEM_ABDAY_1 && item < ZM_ITEM_ABDAY_1 + ZM_DAYS_PER_WEEK)
        return entry(time.abbreviated_days, item - ZM_ITEM_ABDAY_1);
    if (item >= ZM_ITEM_MON_1 && item < ZM_ITEM_MON_1 + MAX_MONTHS)
        return month(locale, time.months, item - ZM_ITEM_MON_1);
    if (item >= ZM_ITEM_ABMON_1 && item < ZM_ITEM_ABMON_1 + MAX_MONTHS)
        return month(locale, time.abbreviated_months, item - ZM_ITEM_ABMON_1);
    switch (item) {
    case ZM_ITEM_D_T_FMT:
        return entry(time.formats, ZM_FORMAT_DATE_TIME);
    case ZM_ITEM_RADIXCHAR:
        return pair(locale->numeric.separators.decimal_point);
    case ZM_ITEM_THOUSEP:
        return pair(locale->numeric.separators.thousands);
    case ZM_ITEM_YESSTR:
        return pair(locale->messages.yes);
    case ZM_ITEM_NOSTR:
        return pair(locale->messages.no);
    case ZM_ITEM_CRNCYSTR:
        return pair(locale->monetary.currency.symbol);
    case ZM_ITEM_CODESET:
        return {locale->codeset_names[ZM_LC_NUMERIC], locale->wide_codeset_names[ZM_LC_NUMERIC]};
    case ZM_ITEM_D_FMT:
        return entry(time.formats, ZM_FORMAT_DATE);
    case ZM_ITEM_T_FMT:
        return entry(time.formats, ZM_FORMAT_TIME);
    case ZM_ITEM_T_FMT_AMPM:
        return entry(time.formats, ZM_FORMAT_TIME_12_HOUR);
    case ZM_ITEM_AM_STR:
        return entry(time.am_pm, 0);
    case ZM_ITEM_PM_STR:
        return entry(time.am_pm, 1);
    case ZM_ITEM_ERA:
        return pair(time.joined_eras);
    case ZM_ITEM_ERA_D_FMT:
        return entry(time.formats, ZM_FORMAT_ERA_DATE);
    case ZM_ITEM_ERA_D_T_FMT:
        return entry(time.formats, ZM_FORMAT_ERA_DATE_TIME);
    case ZM_ITEM_ERA_T_FMT:
        return entry(time.formats, ZM_FORMAT_ERA_TIME);
    case ZM_ITEM_ALT_DIGITS:
        return pair(time.joined_alternative_digits);
    case ZM_ITEM_YESEXPR:
        return pair(locale->messages.yes_expression);
    case ZM_ITEM_NOEXPR:
        return pair(locale->messages.no_expression);
    case ZM_ITEM_CALENDAR:
        return calendar(time.calendar);
    }
    return {};
}

} // namespace

const char *ZM_API zm_nl_langinfo(zm_locale *locale, int item)
{
    return information(locale, item).text;
}

const zm_wchar *ZM_API zm_wc_nl_langinfo(zm_locale *locale, int item)
{
    return information(locale, item).wide;
}

zm_lconv *ZM_API zm_localeconv(zm_locale *locale)
{
    return &locale->lconv;
}

const char *ZM_API zm_version()
{
    return "zmtlib-3.07.TC2";
}

const char *ZM_API zm_cm_version()
{
    return ZM_REGISTRY_VERSION;
}

const char *ZM_API zm_lc_version()
{
    return ZM_LOCALE_VERSION;
}

const char *ZM_API zm_cv_version()
{
    return ZM_CONVERTER_VERSION;
}

int ZM_API zm_mb_loc_max(zm_locale *locale)
{
    return zm_max_length(locale);
}

int ZM_API zm_mb_loc_min(zm_locale *locale)
{
    return zm_min_length(locale);
}

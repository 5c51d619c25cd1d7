// The set-up of each category after it is read: wide forms of its texts, the era table and name
// tries of LC_TIME, and the lconv block of LC_NUMERIC and LC_MONETARY.
//
// Wide forms depend on the code set, so every set-up needs LC_CTYPE loaded first.
#include "locale/zm_char_walk.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"

#include <climits>
#include <cstring>
#include <span>
#include <utility>

namespace
{

constexpr size_t MAX_LCONV_TEXT = 255;
constexpr zm_wchar NEWLINE = 10;

// 1 when the category can be set up; 0 with ZM_ENOCTYPE before LC_CTYPE is loaded; -1.
int setup_start(zm_locale *locale)
{
    // The callers go on only after 1 and return 0 or -1 as it is, so in the category set-ups 1 is
    // success and 0 means not set up yet.
    if (!locale->ctype.characters || zm_setup_ctype_fast_tables(locale) != 0)
        return -1;
    if (zm_max_length(locale) <= 0)
        return zm_set_error(locale, ZM_ENOCTYPE), 0;
    return 1;
}

// The bytes of a text before its terminator, whether or not LC_CTYPE is loaded.
size_t text_bytes(const zm_locale *locale, const char *text)
{
    // In a code set whose characters take at least two bytes, the terminator is two zero bytes and
    // a single zero may be part of a character. The bytes 00 41 00 00 have length 2 with a unit of
    // 2, where a byte-wise search would give 0. Until LC_CTYPE is loaded the unit is 1.
    const int unit = locale->ctype.characters && zm_max_length(locale) > 0
                         ? std::max(zm_min_length(locale), 1)
                         : 1;
    size_t length = 0;
    while (!std::all_of(text + length, text + length + unit, [](char c) { return c == 0; }))
        length += unit;
    return length;
}

// The wide form of a text through the widening dispatch; a text that does not widen has none.
bool widen(zm_locale *locale, const char *text, zm_wchar *&wide)
{
    // The old form goes first, so a repeated set-up does not leak it, and wide must hold null or
    // an allocation on entry. False means lack of memory alone: a null text, a missing dispatch or
    // a text that does not convert leaves wide null and counts as success.
    zm_free(wide);
    wide = nullptr;
    if (!text || !locale->dispatch.widen)
        return true;
    // A character takes at least one byte, so the byte count bounds the wide count; 1 more is for
    // the terminator. Five bytes get room for six values.
    const size_t capacity = text_bytes(locale, text) + 1;
    zm_wchar *values = zm_new<zm_wchar>(capacity);
    if (!values)
        return zm_fail(locale, ZM_ENOMEM), false;
    if (locale->dispatch.widen(locale, values, text, static_cast<int>(capacity)) < 0) {
        zm_free(values);
        return true;
    }
    wide = values;
    return true;
}

bool widen(zm_locale *locale, zm_text_pair &pair)
{
    return widen(locale, pair.text, pair.wide);
}

template <typename... Pairs> bool widen_all(zm_locale *locale, Pairs &...pairs)
{
    return (widen(locale, pairs) && ...);
}

template <size_t Count>
bool widen_array(zm_locale *locale, char *const (&texts)[Count], zm_wchar *(&wide)[Count])
{
    for (size_t i = 0; i < Count; i++)
        if (!widen(locale, texts[i], wide[i]))
            return false;
    return true;
}

bool widen_list(zm_locale *locale, zm_text_list &list)
{
    if (list.wide) {
        // The old array is walked with the present count, so count must not change while wide
        // exists.
        for (zm_wchar *wide : std::span(list.wide, std::max(list.count, 0)))
            zm_free(wide);
        zm_free(list.wide);
        list.wide = nullptr;
    }
    if (!list.texts || list.count <= 0)
        return true;
    if (!(list.wide = zm_new<zm_wchar *>(list.count)))
        return zm_fail(locale, ZM_ENOMEM), false;
    // widen frees what a slot holds, so the slots must start out null; this counts on zm_new
    // giving zeroed memory.
    for (int32_t i = 0; i < list.count; i++)
        if (!widen(locale, list.texts[i], list.wide[i]))
            return false;
    return true;
}

// The texts with the code set's newline between them, and the wide form.
bool join(zm_locale *locale, std::span<char *const> texts, zm_text_pair &joined)
{
    char newline[ZM_MAX_CHAR_BYTES];
    const int newline_length = zm_full_wctomb(locale, newline, NEWLINE);
    if (newline_length < 0)
        return false;
    // The 4 extra bytes stay unwritten and serve as the terminator. Texts of 3 and 5 bytes with a
    // one-byte newline reserve 4 + 4 + 6 = 14 and fill 3 + 1 + 5 = 9. With no texts the result is
    // an empty text, not null.
    size_t total = 4;
    for (const char *text : texts)
        total += (text ? text_bytes(locale, text) : 0) + newline_length;
    char *result = zm_new<char>(total);
    if (!result)
        return zm_fail(locale, ZM_ENOMEM), false;
    size_t at = 0;
    for (size_t i = 0; i < texts.size(); i++) {
        // A null text adds nothing but keeps its newline, so a text's line number stays its index.
        if (i > 0) {
            std::memcpy(result + at, newline, newline_length);
            at += newline_length;
        }
        if (texts[i]) {
            const size_t length = text_bytes(locale, texts[i]);
            std::memcpy(result + at, texts[i], length);
            at += length;
        }
    }
    // The old text goes only now, when the new one is complete; a failure above leaves joined as
    // it was.
    zm_free(joined.text);
    joined.text = result;
    return widen(locale, joined);
}

std::span<char *const> texts_of(char **texts, int32_t count)
{
    return {texts, texts && count > 0 ? static_cast<size_t>(count) : 0};
}

// A multibyte copy of a text for the lconv block, with its wide form; a long text has none.
void copy_for_lconv(zm_locale *locale, const zm_text_pair &from, zm_text_pair &to, bool &ok)
{
    // ok carries a failure through a run of calls: once it is false the rest do nothing, and the
    // builder tests it once at the end.
    if (!ok || !from.text)
        return;
    const size_t length = text_bytes(locale, from.text);
    if (length > MAX_LCONV_TEXT)
        return;
    // The old pointer in to is overwritten, not freed, so the builders clear their part of the
    // lconv block before they copy.
    if (!(to.text = zm_new<char>(length + 4)))
        return void(ok = false);
    std::memcpy(to.text, from.text, length);
    if (from.wide) {
        const size_t values = zm_wcslen(from.wide) + 1;
        if (!(to.wide = zm_new<zm_wchar>(values)))
            return void(ok = false);
        std::memcpy(to.wide, from.wide, values * sizeof(zm_wchar));
    }
}

char *grouping_bytes(const zm_grouping &grouping, bool &ok)
{
    if (!ok || grouping.count <= 0)
        return nullptr;
    // The extra byte is left as zm_new gave it and ends the list: sizes 3 and 2 become the bytes
    // 3, 2, 0.
    char *bytes = zm_new<char>(grouping.count + 1);
    if (!bytes)
        return ok = false, nullptr;
    for (int32_t i = 0; i < grouping.count; i++)
        bytes[i] = static_cast<char>(grouping.sizes[i]);
    return bytes;
}

int8_t monetary_byte(int32_t value)
{
    // A C lconv block marks an unspecified value with CHAR_MAX. A plain cast would turn INT_MAX
    // into -1, so it is mapped to 127; other values are cast.
    return value == INT_MAX ? INT8_MAX : static_cast<int8_t>(value);
}

// The characters of a wide text, back in multibyte form, into an allocation of their own.
char *narrow(zm_locale *locale, const zm_wchar *from, const zm_wchar *to)
{
    // Room for the longest encoding of each character, with 4 bytes left for the terminator.
    char *text = zm_new<char>(static_cast<size_t>(to - from) * ZM_MAX_CHAR_BYTES + 4);
    if (!text)
        return nullptr;
    size_t at = 0;
    for (const zm_wchar *c = from; c < to; c++) {
        if (zm_is_single_byte(locale)) {
            text[at++] = static_cast<char>(*c);
            continue;
        }
        const int length = zm_full_wctomb(locale, text + at, *c);
        // A character that the code set cannot encode gives a negative length and is dropped.
        at += std::max(length, 0);
    }
    return text;
}

// Reads an era string's fields in turn; any surprise makes it fail.
class era_parser
{
public:
    era_parser(const zm_wchar *text) : at_(text) {}

    bool next_are(char a, char b) const
    {
        return at_[0] == static_cast<zm_wchar>(a) && at_[1] == static_cast<zm_wchar>(b);
    }

    bool expect(char c)
    {
        // The cursor moves only on a match, so callers can try one character after another at the
        // same place.
        if (*at_ != static_cast<zm_wchar>(c))
            return false;
        at_++;
        return true;
    }

    bool number(int32_t &value)
    {
        const bool negative = expect('-');
        if (*at_ < '0' || *at_ > '9')
            return false;
        int64_t read = 0;
        // The value stays at INT32_MAX once it gets there, so many digits cannot overflow:
        // 99999999999 reads as 2147483647. Date parts are not checked for range.
        for (; *at_ >= '0' && *at_ <= '9'; at_++)
            read = std::min<int64_t>(read * 10 + (*at_ - '0'), INT32_MAX);
        value = static_cast<int32_t>(negative ? -read : read);
        return true;
    }

    bool date(zm_era_date &date)
    {
        return number(date.year) && expect('/') && number(date.month) && expect('/') &&
               number(date.day);
    }

    // Up to the next ':', which must be there, or to the end.
    const zm_wchar *text(bool to_end, const zm_wchar *&end)
    {
        // The result points into the parsed text, so it must be used before that is freed. An
        // empty field gives start equal to end, which is not a failure; null means the ':' is
        // missing.
        const zm_wchar *start = at_;
        while (*at_ && (to_end || *at_ != ':'))
            at_++;
        end = at_;
        if (!to_end && !expect(':'))
            return nullptr;
        return start;
    }

private:
    const zm_wchar *at_;
};

} // namespace

int zm_parse_era(zm_locale *locale, zm_era &entry, int index)
{
    zm_wchar *wide = nullptr;
    if (!widen(locale, locale->time.era_strings[index], wide))
        return -1;
    if (!wide)
        return zm_fail(locale, ZM_EERA);
    era_parser parser(wide);
    int32_t error = ZM_EERA;
    const zm_wchar *name_end = nullptr, *second_end = nullptr, *format_end = nullptr;
    const zm_wchar *name = nullptr, *second = nullptr, *format = nullptr;
    // The fields are direction, offset, start, end, name, second name and format, with ':' between
    // them. "-:1:10/12/31:-*:A:B:x:y" gives direction -1, offset 1, start 10/12/31, open_end -1,
    // the names A and B, and the format x:y, since the last field runs to the end and may hold
    // colons.
    entry.direction = parser.expect('+') ? 1 : parser.expect('-') ? -1 : 0;
    bool ok = entry.direction != 0 && parser.expect(':') && parser.number(entry.offset) &&
              parser.expect(':') && parser.date(entry.start) && parser.expect(':');
    if (ok) {
        // Both characters are tested before the cursor moves, because an end date with a negative
        // year also begins with '-'.
        if (parser.next_are('+', '*') || parser.next_are('-', '*')) {
            entry.open_end = parser.expect('+') ? 1 : (parser.expect('-'), -1);
            parser.expect('*');
        } else {
            ok = parser.date(entry.end);
        }
    }
    ok = ok && parser.expect(':') && (name = parser.text(false, name_end)) &&
         (second = parser.text(false, second_end)) && (format = parser.text(true, format_end));
    if (ok) {
        // The syntax is right from here on, so what can still fail is memory.
        error = ZM_ENOMEM;
        entry.name = narrow(locale, name, name_end);
        entry.second_name = narrow(locale, second, second_end);
        entry.year_format.text = narrow(locale, format, format_end);
        ok = entry.name && entry.second_name && entry.year_format.text &&
             widen(locale, entry.year_format);
    }
    // The wide text can go now: narrow has copied the fields that pointed into it.
    zm_free(wide);
    return ok ? 0 : zm_fail(locale, error);
}

int zm_build_era_table(zm_locale *locale, zm_time_data &time)
{
    // time must be the LC_TIME data of this same locale, because zm_parse_era takes its strings
    // from locale->time.
    zm_free_era_table(time);
    if (time.era_count <= 0 || !time.era_strings)
        return 0;
    const int32_t count = time.era_count;
    time.eras = zm_new<zm_era *>(count);
    bool ok = time.eras != nullptr;
    if (!ok)
        zm_set_error(locale, ZM_ENOMEM);
    for (int32_t i = 0; ok && i < count; i++) {
        if (!(time.eras[i] = zm_new<zm_era>())) {
            zm_set_error(locale, ZM_ENOMEM);
            ok = false;
            break;
        }
        ok = zm_parse_era(locale, *time.eras[i], i) == 0;
    }
    if (ok)
        return 0;
    zm_free_era_table(time);
    // No reader may see a count without a table. Strings of its own go with the count.
    if (!locale->borrowed[ZM_LC_TIME]) {
        for (char *text : texts_of(time.era_strings, count))
            zm_free(text);
        zm_free(std::exchange(time.era_strings, nullptr));
    }
    time.era_count = 0;
    return -1;
}

int zm_setup_lc_numeric(zm_locale *locale)
{
    if (const int start = setup_start(locale); start != 1)
        return start;
    zm_separators &separators = locale->numeric.separators;
    // The wide forms come before the lconv block, because copy_for_lconv copies them along with
    // the texts.
    if (!widen_all(locale, separators.decimal_point, separators.thousands,
                   locale->numeric_signs.positive, locale->numeric_signs.negative))
        return -1;
    zm_free_lconv_numeric(locale->lconv);
    return zm_build_lconv_numeric(locale) == 0 ? 1 : -1;
}

int zm_setup_lc_monetary(zm_locale *locale)
{
    if (const int start = setup_start(locale); start != 1)
        return start;
    zm_monetary_data &monetary = locale->monetary;
    if (!widen_all(locale, monetary.currency.international_symbol, monetary.currency.symbol,
                   monetary.separators.decimal_point, monetary.separators.thousands,
                   monetary.signs.positive, monetary.signs.negative))
        return -1;
    zm_free_lconv_monetary(locale->lconv);
    return zm_build_lconv_monetary(locale) == 0 ? 1 : -1;
}

int zm_setup_lc_messages(zm_locale *locale)
{
    if (const int start = setup_start(locale); start != 1)
        return start;
    zm_messages_data &messages = locale->messages;
    // Nothing of this category goes into the lconv block, so widening completes it.
    return widen_all(locale, messages.yes_expression, messages.no_expression, messages.yes,
                     messages.no)
               ? 1
               : -1;
}

int zm_setup_lc_time(zm_locale *locale)
{
    if (const int start = setup_start(locale); start != 1)
        return start;
    zm_time_data &time = locale->time;
    const bool has_eras = time.era_count > 0;
    if ((has_eras && zm_build_era_table(locale, time) != 0) ||
        zm_build_time_name_trie(locale) != 0)
        return -1;
    // The chain stops at the first lack of memory; a text that has no wide form does not stop it.
    // months.count decides for the full and the abbreviated month names together.
    bool ok = widen_array(locale, time.formats.texts, time.formats.wide) &&
              widen_list(locale, time.alternative_digits) &&
              (time.months.count <= 0 ||
               (widen_list(locale, time.months) && widen_list(locale, time.abbreviated_months))) &&
              widen_array(locale, time.days.texts, time.days.wide) &&
              widen_array(locale, time.abbreviated_days.texts, time.abbreviated_days.wide) &&
              widen_array(locale, time.am_pm.texts, time.am_pm.wide);
    // Both joined texts exist only when the locale has eras.
    if (ok && has_eras)
        ok = join(locale, texts_of(time.era_strings, time.era_count), time.joined_eras) &&
             join(locale,
                  texts_of(time.alternative_digits.texts, time.alternative_digits.count),
                  time.joined_alternative_digits);
    return ok ? 1 : -1;
}

int zm_build_lconv_numeric(zm_locale *locale)
{
    zm_lconv &lconv = locale->lconv;
    zm_free_lconv_numeric(lconv);
    bool ok = true;
    copy_for_lconv(locale, locale->numeric.separators.decimal_point,
                   lconv.separators.decimal_point, ok);
    copy_for_lconv(locale, locale->numeric.separators.thousands, lconv.separators.thousands, ok);
    copy_for_lconv(locale, locale->numeric_signs.positive, lconv.numeric_signs.positive, ok);
    copy_for_lconv(locale, locale->numeric_signs.negative, lconv.numeric_signs.negative, ok);
    lconv.grouping = grouping_bytes(locale->numeric.grouping, ok);
    // After a failure the copies already made stay in the block until it is next freed.
    return ok ? 0 : zm_fail(locale, ZM_ENOMEM);
}

int zm_build_lconv_monetary(zm_locale *locale)
{
    zm_lconv &lconv = locale->lconv;
    zm_free_lconv_monetary(lconv);
    const zm_monetary_data &monetary = locale->monetary;
    bool ok = true;
    copy_for_lconv(locale, monetary.currency.international_symbol,
                   lconv.currency.international_symbol, ok);
    copy_for_lconv(locale, monetary.currency.symbol, lconv.currency.symbol, ok);
    copy_for_lconv(locale, monetary.separators.decimal_point,
                   lconv.monetary_separators.decimal_point, ok);
    copy_for_lconv(locale, monetary.separators.thousands, lconv.monetary_separators.thousands,
                   ok);
    copy_for_lconv(locale, monetary.signs.positive, lconv.monetary_signs.positive, ok);
    copy_for_lconv(locale, monetary.signs.negative, lconv.monetary_signs.negative, ok);
    lconv.monetary_grouping = grouping_bytes(monetary.grouping, ok);
    const auto &from = locale->monetary_format;
    // Set even when a copy failed, since these values need no memory.
    lconv.monetary_format = {
        monetary_byte(from.int_frac_digits), monetary_byte(from.frac_digits),
        monetary_byte(from.p_cs_precedes),   monetary_byte(from.p_sep_by_space),
        monetary_byte(from.n_cs_precedes),   monetary_byte(from.n_sep_by_space),
        monetary_byte(from.p_sign_posn),     monetary_byte(from.n_sign_posn)};
    return ok ? 0 : zm_fail(locale, ZM_ENOMEM);
}

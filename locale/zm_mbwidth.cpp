// Display widths of characters and strings, and lengths without trailing blanks.
//
// The mask of the locale's class "full_width" is looked up by name once per call; without that
// class every printable character is one column wide.
#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_strings.h"

namespace
{

class width_rule
{
public:
    explicit width_rule(zm_locale *locale) : full_width_(zm_ctype(locale, "full_width")) {}

    // The columns of a class word; -1 when it is not printable.
    int columns(uint16_t classes) const
    {
        if (!(classes & ZM_CLASS_PRINT))
            return -1;
        return classes & full_width_ ? 2 : 1;
    }

private:
    uint32_t full_width_;
};

// Sums the widths of the values from `text` while `more` says so and the 0 has not come.
template <typename More> int wide_width(zm_locale *locale, const zm_wchar *text, More more)
{
    const width_rule rule(locale);
    int width = 0;
    for (int taken = 0; more(taken, text) && *text; taken++, text++) {
        const int columns = rule.columns(zm_wide_class(locale, *text));
        if (columns < 0)
            return zm_fail(locale, ZM_EINVAL);
        width += columns;
    }
    return width;
}

// The same for multibyte characters. With `keep_error`, a class test that stored an error already
// keeps it when the character turns out not to be printable.
template <typename More>
int multibyte_width(zm_locale *locale, const char *text, More more, bool keep_error = false)
{
    const width_rule rule(locale);
    int width = 0;
    for (int taken = 0; more(taken, text) && !zm_at_terminator(locale, text); taken++) {
        const zm_classed_char character = zm_classify_char(locale, text);
        if (!character.c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        const int columns = rule.columns(character.classes);
        if (columns < 0) {
            if (!keep_error || *_zm_ext_errno(locale) == 0)
                zm_set_error(locale, ZM_EINVAL);
            return -1;
        }
        width += columns;
        text += character.c.length;
    }
    return width;
}

// The width of the first n characters, checked first: none for 0, else the text and n.
template <typename Char, typename Width>
int first_n_width(zm_locale *locale, const Char *text, int n, Width width)
{
    if (n == 0)
        return 0;
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    if (n < 0)
        return zm_fail(locale, ZM_ENEGATIVE);
    return width(locale, text, [n](int taken, const Char *) { return taken < n; });
}

bool wide_trailing_blank(uint16_t classes)
{
    return (classes & ZM_CLASS_SPACE) && !(classes & ZM_CLASS_CNTRL);
}

bool trailing_blank(uint16_t classes)
{
    return (classes & ZM_CLASS_BLANK) && !(classes & ZM_CLASS_CNTRL);
}

// Characters or bytes up to the end of the last character that is not a trailing blank, over
// `bytes` bytes, or up to the terminator when that is -1; -1 on an invalid character.
int without_trailing_blanks(zm_locale *locale, const char *text, int bytes, bool count_bytes)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    int total = 0;
    int pending = 0;
    for (int at = 0; bytes < 0 ? !zm_at_terminator(locale, text + at) : at < bytes;) {
        const int left = bytes < 0 ? ZM_MAX_CHAR_BYTES : bytes - at;
        const zm_classed_char character = zm_classify_char(locale, text + at, left);
        if (!character.c.ok())
            return zm_fail(locale, character.c.error);
        pending += count_bytes ? character.c.length : 1;
        if (!trailing_blank(character.classes)) {
            total += pending;
            pending = 0;
        }
        at += character.c.length;
    }
    return total;
}

} // namespace

int ZM_API zm_wcwidth(zm_locale *locale, zm_wchar value)
{
    if (value == 0)
        return 0;
    const int columns = width_rule(locale).columns(zm_wide_class(locale, value));
    return columns < 0 ? zm_fail(locale, ZM_EINVAL) : columns;
}

int ZM_API zm_mbwidth(zm_locale *locale, const char *text)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    return multibyte_width(locale, text, [](int taken, const char *) { return taken < 1; });
}

int ZM_API zm_wcswidth(zm_locale *locale, const zm_wchar *text, int n)
{
    return first_n_width(locale, text, n, [](zm_locale *l, const zm_wchar *t, auto more) {
        return wide_width(l, t, more);
    });
}

int ZM_API zm_mbswidth(zm_locale *locale, const char *text, int n)
{
    return first_n_width(locale, text, n, [](zm_locale *l, const char *t, auto more) {
        return multibyte_width(l, t, more);
    });
}

int ZM_API zm_wcspwidth(zm_locale *locale, const zm_wchar *first, const zm_wchar *end)
{
    if (!first || !end)
        return zm_fail(locale, ZM_ENULL);
    if (end < first)
        return zm_fail(locale, ZM_EORDER);
    return wide_width(locale, first, [end](int, const zm_wchar *at) { return at < end; });
}

int ZM_API zm_mbspwidth(zm_locale *locale, const char *first, const char *end)
{
    zm_set_error(locale, 0);
    if (!first || !end)
        return zm_fail(locale, ZM_ENULL);
    if (end < first)
        return zm_fail(locale, ZM_EORDER);
    return multibyte_width(
        locale, first, [end](int, const char *at) { return at < end; }, true);
}

int ZM_API _dlv_zm_wcsntslen(zm_locale *locale, const zm_wchar *text, int count)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    if (count < -1)
        return zm_fail(locale, ZM_ERANGE);
    int total = 0;
    int pending = 0;
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; i++) {
        pending++;
        if (!wide_trailing_blank(zm_wide_class(locale, text[i]))) {
            total += pending;
            pending = 0;
        }
    }
    return total;
}

int ZM_API zm_wcsntslen(zm_locale *locale, const zm_wchar *text)
{
    return _dlv_zm_wcsntslen(locale, text, -1);
}

int ZM_API zm_mbsntslen(zm_locale *locale, const char *text)
{
    return without_trailing_blanks(locale, text, -1, false);
}

int ZM_API zm_mbsntsbytes(zm_locale *locale, const char *text)
{
    return without_trailing_blanks(locale, text, -1, true);
}

int ZM_API _dlv_zm_mbsntsbytes(zm_locale *locale, const char *text, int bytes)
{
    if (bytes < -1)
        return zm_fail(locale, ZM_ERANGE);
    return without_trailing_blanks(locale, text, bytes, true);
}

int ZM_API _dlv_zm_mbsntslen(zm_locale *locale, const char *text, int bytes)
{
    if (bytes < -1)
        return zm_fail(locale, ZM_ERANGE);
    return without_trailing_blanks(locale, text, bytes, false);
}

zm_wchar *ZM_API zm_wcsntstrunc(zm_locale *locale, zm_wchar *text)
{
    if (!text)
        return zm_fail_as<zm_wchar *>(locale, ZM_ENULL, nullptr);
    zm_wchar *run = nullptr;
    for (; *text; text++) {
        if (!(zm_wide_class(locale, *text) & ZM_CLASS_SPACE))
            run = nullptr;
        else if (!run)
            run = text;
    }
    if (run)
        *run = 0;
    return run;
}

char *ZM_API zm_mbsntstrunc(zm_locale *locale, char *text)
{
    if (!text)
        return zm_fail_as<char *>(locale, ZM_ENULL, nullptr);
    char *run = nullptr;
    while (!zm_at_terminator(locale, text)) {
        const zm_classed_char character = zm_classify_char(locale, text);
        if (!character.c.ok())
            return zm_fail_as<char *>(locale, ZM_EILSEQ, nullptr);
        if (!trailing_blank(character.classes))
            run = nullptr;
        else if (!run)
            run = text;
        text += character.c.length;
    }
    if (run)
        zm_write_terminator(locale, run);
    return run;
}

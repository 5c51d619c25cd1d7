// Class names and class tests of single characters.
#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"

#include <cstring>

namespace
{

struct standard_class {
    const char *name;
    int mask;
};

constexpr standard_class STANDARD_CLASSES[] = {
    {"upper", ZM_CLASS_UPPER}, {"lower", ZM_CLASS_LOWER},   {"alpha", ZM_CLASS_ALPHA},
    {"digit", ZM_CLASS_DIGIT}, {"space", ZM_CLASS_SPACE},   {"cntrl", ZM_CLASS_CNTRL},
    {"punct", ZM_CLASS_PUNCT}, {"graph", ZM_CLASS_GRAPH},   {"print", ZM_CLASS_PRINT},
    {"xdigit", ZM_CLASS_XDIGIT}, {"blank", ZM_CLASS_BLANK}, {"alnum", ZM_CLASS_ALNUM},
};

int class_test(zm_locale *locale, const zm_char &c, int mask)
{
    if (!c.ok())
        return zm_fail_as(locale, c.error, 0);
    return zm_class_of(locale, c) & mask;
}

} // namespace

uint32_t ZM_API zm_ctype(zm_locale *locale, const char *name)
{
    if (!name)
        return 0;
    for (const auto &[standard, mask] : STANDARD_CLASSES)
        if (std::strcmp(name, standard) == 0)
            return mask;
    const zm_ctype_data &ctype = locale->ctype;
    for (int i = 0; ctype.classes && i < ctype.class_count; i++) {
        const zm_class_name &added = ctype.classes[i];
        // A number whose mask would not fit names no class that a character can have.
        if (added.name && added.number >= 0 && added.number <= ZM_MAX_CLASS_NUMBER &&
            std::strcmp(name, added.name) == 0)
            return 2048u << added.number;
    }
    return 0;
}

int ZM_API _zm_im_iswctype(zm_locale *locale, zm_wchar value, int mask)
{
    return class_test(locale, zm_walk_value(locale, value), mask);
}

int ZM_API _zm_im_ismctype(zm_locale *locale, const char *character, int mask)
{
    if (!character)
        return zm_fail_as(locale, ZM_ENULL, 0);
    zm_char c = zm_walk_char(locale, character);
    if (!c.ok())
        c.error = ZM_EILSEQ;
    return class_test(locale, c, mask);
}

int ZM_API _dlv_zm_im_ismctype(zm_locale *locale, const char *text, int bytes, int mask)
{
    if (bytes == -1)
        return _zm_im_ismctype(locale, text, mask);
    if (!text)
        return zm_fail_as(locale, ZM_ENULL, 0);
    if (bytes < -1)
        return zm_fail_as(locale, ZM_ERANGE, 0);
    return class_test(locale, zm_walk_char(locale, text, bytes), mask);
}

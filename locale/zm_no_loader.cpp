// Stands in for the reader of locale files, which the library does not have yet: every load fails,
// so no category is ever there to derive anything from.
#include "locale/zm_hooks.h"
#include "locale/zm_locale_internal.h"

char *zm_setlocale_dir(zm_locale *locale, int, const char *, const char *)
{
    zm_set_error(locale, ZM_ESETLOCALE);
    return nullptr;
}

int zm_derive_locale(zm_locale *)
{
    return 0;
}

int zm_build_lconv_numeric(zm_locale *)
{
    return 0;
}

int zm_build_lconv_monetary(zm_locale *)
{
    return 0;
}

// The process's client locale object, which the set-up (locale_setup.cpp) provides.
#include "clientrt/client_locale.h"

zm_locale *&client_locale()
{
    static zm_locale *locale = nullptr;
    return locale;
}

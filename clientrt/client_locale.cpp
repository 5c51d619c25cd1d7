// No locale is loaded yet: nothing in the runtime depends on one, so the set-up always succeeds.
#include "clientrt/client_locale.h"

int32_t locale_env_ensure_init()
{
    return 0;
}

zm_locale *&client_locale()
{
    static zm_locale *locale = nullptr;
    return locale;
}

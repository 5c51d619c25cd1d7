// Copies of the LC_TIME name lists for callers that keep them.
#include "locale/zm_time.h"

#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_memory.h"

#include <cstring>

namespace
{

// One list of names: plain texts, or a text of each era.
struct name_list {
    char *const *texts = nullptr;
    int count = 0;
    bool second_era_names = false;
    zm_era *const *eras = nullptr;

    const char *operator[](int i) const
    {
        if (!eras)
            return texts[i];
        return second_era_names ? eras[i]->second_name : eras[i]->name;
    }
};

// False for an unknown item.
bool list_of(const zm_time_data &time, int item, name_list &list)
{
    const auto texts = [&list](const zm_text_list &from) {
        if (from.texts && from.count > 0)
            list = {from.texts, from.count};
    };
    switch (item) {
    case ZM_TIMEINFO_DAYS:
        list = {time.days.texts, ZM_DAYS_PER_WEEK};
        return true;
    case ZM_TIMEINFO_ABBREVIATED_DAYS:
        list = {time.abbreviated_days.texts, ZM_DAYS_PER_WEEK};
        return true;
    case ZM_TIMEINFO_MONTHS:
        texts(time.months);
        return true;
    case ZM_TIMEINFO_ABBREVIATED_MONTHS:
        texts(time.abbreviated_months);
        return true;
    case ZM_TIMEINFO_ALTERNATIVE_DIGITS:
        texts(time.alternative_digits);
        return true;
    case ZM_TIMEINFO_ERA_NAMES:
    case ZM_TIMEINFO_SECOND_ERA_NAMES:
        if (time.eras && time.era_count > 0)
            list = {nullptr, time.era_count, item == ZM_TIMEINFO_SECOND_ERA_NAMES, time.eras};
        return true;
    case ZM_TIMEINFO_AM_PM:
        list = {time.am_pm.texts, 2};
        return true;
    default:
        return false;
    }
}

} // namespace

int ZM_API zm_mbstimeinfo(zm_locale *locale, int item, char ***list, int *count)
{
    name_list entries;
    if (!list_of(locale->time, item, entries))
        return -1;
    if (entries.count == 0) {
        *list = nullptr;
        *count = 0;
        return -1;
    }
    char **copies = zm_new<char *>(static_cast<size_t>(entries.count));
    int32_t error = copies ? 0 : ZM_ENOMEM;
    for (int i = 0; !error && i < entries.count; i++) {
        if (!entries[i]) {
            error = ZM_ENULL;
            break;
        }
        const size_t bytes = locale->single_byte
                                 ? std::strlen(entries[i]) + 1
                                 : static_cast<size_t>(zm_mbsbytes(locale, entries[i]));
        if (bytes == 0)
            error = ZM_EILSEQ;
        else if (!(copies[i] = static_cast<char *>(zm_malloc(bytes))))
            error = ZM_ENOMEM;
        else
            std::memcpy(copies[i], entries[i], bytes);
    }
    if (error) {
        for (int i = 0; copies && i < entries.count; i++)
            zm_free(copies[i]);
        zm_free(copies);
        return zm_fail(locale, error);
    }
    *list = copies;
    *count = entries.count;
    return 0;
}

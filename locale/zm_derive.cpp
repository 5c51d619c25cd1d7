// What an object derives from its categories once they are loaded: the code-set flags, the
// single-byte fast arrays, the dispatch words and the check that the categories agree on a code set.
#include "locale/zm_char_walk.h"
#include "locale/zm_collate.h"
#include "locale/zm_ctype.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"
#include "locale/zm_registry.h"

namespace
{

constexpr uint32_t BACKWARD_LEVEL = 2;

bool has_backward_level(const zm_collate_data &collate)
{
    for (int level = 0; level < collate.level_count; level++)
        if (collate.level_flags[level] == BACKWARD_LEVEL)
            return true;
    return false;
}

uint16_t codeset_number(const char *name)
{
    int32_t registry_error = 0; // the registry's troubles are not the object's
    return zm_cs_name2cs_num(&registry_error, name, nullptr);
}

} // namespace

void zm_select_collation(zm_locale *locale)
{
    zm_dispatch &dispatch = locale->dispatch;
    const zm_collate_data &collate = locale->collate;
    if (collate.method == ZM_COLLATE_THAI_SMO) {
        dispatch.collate = _zm_thaismocoll;
        dispatch.collate_counted = _dlv_zm_thaismoncoll;
        dispatch.collation_key = _zm_thaismoxfrm;
        return;
    }
    dispatch.collation_key = zm_full_mbsxfrm;
    dispatch.collate = _zm_im_mbscoll;
    dispatch.collate_counted = _dlv_zm_im_mbfscoll;
    // The fast forms read only the weights, which a locale that collates by code value may not
    // have; its keys are its bytes, and its compares must agree with them.
    if (!zm_is_single_byte(locale) || locale->collate_by_code_value)
        return;
    const bool expansions = collate.expansion_count > 0;
    const bool elements = collate.element_count > 0;
    const bool backward = has_backward_level(collate);
    const int features = expansions + elements + backward;
    if (features > 1)
        return;
    if (expansions) {
        dispatch.collate = _zm_is_mbscoll_exp;
        dispatch.collate_counted = _dlv_zm_is_mbfscoll_exp;
    } else if (elements) {
        dispatch.collate = _zm_is_mbscoll_elem;
        dispatch.collate_counted = _dlv_zm_is_mbfscoll_elem;
    } else {
        dispatch.collate = _zm_is_mbscoll_back;
        dispatch.collate_counted = _dlv_zm_is_mbfscoll_back;
    }
}

int zm_setup_ctype_fast_tables(zm_locale *locale)
{
    zm_dispatch &dispatch = locale->dispatch;
    if (!zm_is_single_byte(locale)) {
        dispatch.widen = _zm_im_mbstowcs;
        dispatch.widen_counted = _dlv_zm_im_mbfstowcfs;
        zm_select_collation(locale);
        return 0;
    }
    // Built from the tables, with the old arrays out of the way so that the mapping consults them.
    zm_free_fast_tables(*locale);
    zm_fast_tables fast{zm_new<uint8_t>(256), zm_new<uint8_t>(256), zm_new<uint16_t>(256)};
    if (!fast.upper || !fast.lower || !fast.classes) {
        zm_free(fast.upper);
        zm_free(fast.lower);
        zm_free(fast.classes);
        return zm_fail(locale, ZM_ENOMEM);
    }
    const int32_t error = *_zm_ext_errno(locale);
    const zm_table *characters = locale->ctype.characters;
    for (int byte = 0; byte < 256; byte++) {
        fast.upper[byte] = static_cast<uint8_t>(_zm_im_towupper(locale, byte));
        fast.lower[byte] = static_cast<uint8_t>(_zm_im_towlower(locale, byte));
        fast.classes[byte] =
            zm_u16_element(characters->element(characters->root, static_cast<uint8_t>(byte)));
    }
    zm_set_error(locale, error); // a byte that is no character is no failure here
    locale->fast = fast;
    dispatch.widen = _zm_is_mbstowcs;
    dispatch.widen_counted = _dlv_zm_is_mbfstowcfs;
    zm_select_collation(locale);
    return 0;
}

int zm_set_codeset_flags(zm_locale *locale)
{
    const zm_table *characters = locale->ctype.characters;
    locale->single_byte = characters && zm_table_max_bytes(characters) == 1;
    locale->collate_by_code_value = locale->collate.by_code_value != 0;
    return zm_setup_ctype_fast_tables(locale);
}

void zm_check_category_codesets(zm_locale *locale)
{
    const char *ctype = locale->codeset_names[ZM_LC_CTYPE];
    if (!*ctype)
        return;
    const uint16_t number = codeset_number(ctype);
    // LC_MESSAGES is not compared; a category that is not loaded has nothing to compare.
    for (const int category : {ZM_LC_COLLATE, ZM_LC_NUMERIC, ZM_LC_MONETARY, ZM_LC_TIME}) {
        const char *name = locale->codeset_names[category];
        if (*name && codeset_number(name) != number) {
            zm_set_error(locale, ZM_ECODESETS);
            return;
        }
    }
}

int zm_derive_locale(zm_locale *locale)
{
    if (zm_set_codeset_flags(locale) != 0)
        return -1;
    zm_check_category_codesets(locale);
    return 0;
}

// Mutated LC_COLLATE sections, read into an object whose LC_CTYPE is ISO 8859-1 or the two-byte
// code set; what reads is then collated by every form, which must stay inside the weight arrays
// and expansions. Every failure must leave an error number.
#include "locale/fuzz/fuzz_input.h"
#include "locale/locale.h"
#include "locale/zm_char_walk.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_text.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_data.h"

#include <cstdlib>
#include <string>

namespace
{

// Reads the description's text from memory, with no file involved. The descriptions are the tests'
// own and do not depend on the fuzzed bytes, so a failure here is a broken set-up and aborts.
zm_locale *loaded(const test::LocaleDescription &description)
{
    zm_locale *locale = nullptr;
    const std::string text = test::lco_text(description);
    FuzzInput input(text);
    if (zm_create_null_locale_4(&locale) != 0 || zm_read_lco(input, locale) != 0)
        std::abort();
    zm_store_name(locale->locale_names[ZM_LC_CTYPE], description.file_name);
    return locale;
}

// Calls the forms directly as well as through the dispatch, so that each one meets the mutated
// weights even when the locale would not select it. The single-byte forms are run only on
// single-byte locales. The results are ignored: only the memory the calls touch matters.
void collate_all(zm_locale *locale, const std::string &a, const std::string &b)
{
    locale->dispatch.collate(locale, a.c_str(), b.c_str());
    _zm_im_mbscoll(locale, a.c_str(), b.c_str());
    if (!zm_is_single_byte(locale))
        return;
    for (auto *form : {_zm_is_mbscoll_exp, _zm_is_mbscoll_elem, _zm_is_mbscoll_back})
        form(locale, a.c_str(), b.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Built on the first call and kept for the life of the process, so later inputs pay only for
    // copying the category. An even first byte selects Latin-1 and an odd one the two-byte code
    // set.
    static zm_locale *const sources[] = {loaded(test::latin1_locale()),
                                         loaded(test::fixed2_locale())};
    zm_locale *source = sources[data[0] & 1];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    zm_locale *locale = nullptr;
    if (zm_create_null_locale_4(&locale) != 0 || zm_copy_cat(locale, source, ZM_LC_CTYPE) != 0)
        std::abort();
    int result;
    {
        FuzzInput input(text);
        result = zm_read_lc_collate(input, locale);
    }
    if (result != 0 && locale->error == 0)
        std::abort();
    // The forms are reached through the dispatch, so the locale is derived first; a section that
    // reads but cannot be derived is not collated.
    if (result == 0 && zm_derive_locale(locale) == 0) {
        // The strings come from the mutated text itself: with 20 bytes, a takes bytes 0 to 5 and b
        // bytes 10 to 15. The four zero bytes end the string in the two-byte code set too, even
        // after an odd number of bytes. An empty text gives two empty strings.
        const std::string a = std::string(text.substr(0, 6)) + std::string(4, '\0');
        const std::string b = std::string(text.substr(text.size() / 2, 6)) + std::string(4, '\0');
        collate_all(locale, a, b);
        // The key buffer is small and its size is passed along, so a key that needs more room
        // tests that limit.
        char key[64];
        locale->dispatch.collation_key(locale, key, a.c_str(), sizeof key);
    }
    zm_free_nonshared_loc(locale);
    return 0;
}

// Each seed starts with the selector byte that the fuzz function strips off, and it must pick the
// source whose code set the section was written for: 1 for fixed2 and 0 for the others.
std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    const std::pair<char, const LocaleDescription *> locales[] = {
        {0, &latin1_locale()},
        {0, &latin1_variant(CollationFeature::expansions)},
        {0, &latin1_variant(CollationFeature::elements)},
        {1, &fixed2_locale()},
        {0, &minimal_locale()},
    };
    for (const auto &[selector, locale] : locales)
        seeds.push_back(std::string(1, selector) + collation_text(*locale));
    return seeds;
}

// Mutated locale object files through the whole-file reader and the set-up after it; what loads is
// then collated. Every failure must leave an error number.
#include "locale/fuzz/fuzz_input.h"
#include "locale/locale.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_data.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    zm_locale *locale = nullptr;
    if (zm_create_null_locale_4(&locale) != 0)
        std::abort();
    int result;
    {
        FuzzInput input(text);
        result = zm_read_lco(input, locale);
    }
    if (result != 0 && locale->error == 0)
        std::abort();
    if (result == 0 && zm_derive_locale(locale) == 0) {
        // Pieces of the input as strings, with room behind them for any terminator.
        const std::string a = std::string(text.substr(0, 8)) + std::string(4, '\0');
        const std::string b = std::string(text.substr(size / 2, 8)) + std::string(4, '\0');
        locale->dispatch.collate(locale, a.c_str(), b.c_str());
        char key[64];
        locale->dispatch.collation_key(locale, key, a.c_str(), sizeof key);
    }
    zm_lc_unload(locale);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    for (const LocaleDescription *locale :
         {&latin1_locale(), &fixed2_locale(), &thai_locale(), &minimal_locale(),
          &latin1_variant(CollationFeature::elements)})
        seeds.push_back(lco_text(*locale));
    return seeds;
}

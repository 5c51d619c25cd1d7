// Fuzz target of locale specifiers: an arbitrary text turned into each of the names it stands for,
// into outputs of exactly the documented sizes, so that an overrun shows.
#include "locale/locale.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_data.h"

#include <vector>

namespace
{

// The first call writes the registry and loads it into the process-wide cache; later calls only
// return the path. Both statics live until exit, so the file stays in place for the look-ups that
// are given its path.
const std::string &registry_path()
{
    static const test::TempDir dir;
    static const std::string path = [] {
        const std::string path = dir / "registry";
        test::write_file(path, test::registry_text({{"8859-1", 819},
                                                    {"Latin-1", 819},
                                                    {"ebcdic", 37},
                                                    {"sjis", 57350},
                                                    {"semi;colon", 1},
                                                    {std::string(39, 'n'), 2}}));
        zm_cache_registry(nullptr, path.c_str());
        return path;
    }();
    return path;
}

// The vector holds exactly the given size on the heap, so the sanitizers catch a write of even one
// byte more. Each operation gets a fresh error word, and its result is not looked at, since an
// arbitrary text may well fail.
template <typename Operation> void into(size_t size, Operation operation)
{
    std::vector<char> output(size);
    int32_t error = 0;
    operation(&error, output.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *registry = registry_path().c_str();
    const std::string spec(reinterpret_cast<const char *>(data), size); // cut at a NUL
    const char *text = spec.c_str();
    int32_t error = 0;
    zm_lc_spec2cs_num(&error, text, registry);
    zm_is_lc_spec(&error, text);
    into(ZM_SPEC_LIST_SIZE,
         [&](int32_t *e, char *out) { zm_lc_spec2lc_fname(e, text, out, registry, nullptr); });
    into(ZM_SPEC_LIST_SIZE,
         [&](int32_t *e, char *out) { zm_lc_spec2lc_norm(e, text, out, registry); });
    into(ZM_MESSAGE_DIRECTORY_SIZE,
         [&](int32_t *e, char *out) { zm_lc_spec2msg_dname(e, text, out, registry, nullptr); });
    // Room for five, five and four characters, each with its terminator.
    char language_territory[6], codeset[6], modifier[5];
    // The arrays start uninitialised, so the pieces are joined again only when the split reports
    // success.
    if (zm_lc_fname2lc_pieces(&error, text, language_territory, codeset, modifier) == 0)
        into(ZM_SPEC_LIST_SIZE, [&](int32_t *e, char *out) {
            zm_lc_pieces2lc_spec(e, language_territory, codeset, modifier, out);
        });
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    // Single names in mixed case, a 39-character code set that the registry also has, lists of
    // categories and a bare number.
    return {"en_us.8859-1",
            "ja_JP.SJIS@EuR0",
            "en_us.semi;colon",
            "en_us." + std::string(39, 'n'),
            "ZM_TIME = ja_JP.819@x ; ZM_CTYPE = it_it.latin-1 ; ",
            "ZM_CTYPE = en_us.819 ; ZM_NUMERIC = en_us.819 ; ZM_COLLATE = en_us.819 ; "
            "ZM_MONETARY = en_us.819 ; ZM_MESSAGES = de_DE.819 ; ZM_TIME = en_us.819 ; ",
            "en_us\\0333euro.lco",
            "932"};
}

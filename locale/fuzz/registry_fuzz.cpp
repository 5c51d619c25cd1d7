// Fuzz target of the code-set registry file: an arbitrary file read through the cache and through a
// direct look-up.
#include "locale/locale.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "registry";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    // The pass without the cache has to come first, because the cache is process-wide and would
    // still be loaded in a pass that followed it.
    for (const bool cached : {false, true}) {
        int32_t error = 0;
        if (cached)
            zm_cache_registry(&error, path.c_str());
        for (const char *name : {"8859-1", "latin-1", "sjis", "", "819", "x\ty"})
            zm_cs_name2cs_num(&error, name, path.c_str());
    }
    // The cache outlives the call, so it is dropped here to let the next input's first pass start
    // without one.
    zm_free_registry_cache();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    // The last text is written by hand for layouts such as blank lines, tabs and comments.
    return {test::registry_text({{"8859-1", 819}, {"Latin-1", 819}, {"sjis", 57350}}),
            test::registry_text({{std::string(39, 'n'), 2}, {"semi;colon", 1}, {"big", 65535}}),
            "8859-1 819\n# comment\n\n\tsjis\t57350 # trailing\n"};
}

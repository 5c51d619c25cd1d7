// Filled component lines over damaged input: the first line is the extra-field name list, the rest
// the filled line.
#include "client/setup/dll/tests/record_files.h"
#include "client/setup/dll/varnock/component_line.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>

namespace
{

template <size_t Size> void check_terminated(const char (&field)[Size])
{
    if (!std::memchr(field, '\0', Size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t end = std::min(input.find('\n'), input.size());
    ComponentEntry entry{};
    parse_component_line(entry, input.substr(std::min(end + 1, input.size())),
                         input.substr(0, end));
    check_terminated(entry.name);
    check_terminated(entry.description);
    check_terminated(entry.special_flags);
    check_terminated(entry.comment);
    check_terminated(entry.extra);
    if (entry.size < 0 || entry.level < level_top || entry.level > level_subsub)
        std::abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {
        "vendor,color\ncom,core,d,true,false,true,true,12,boot,<none>,false,acme,<none>",
        "\nsubsub,,,true,true,true,true,3000000,,,true",
        "a\nsub,x,<none>,true,true,true,true," + std::string(30, '9') + ",,c,false,v",
    };
}

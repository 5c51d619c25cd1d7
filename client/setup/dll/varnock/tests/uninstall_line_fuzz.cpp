// The rewrite of uninstall lines over damaged input, one line at a time. A rewritten line must
// keep its F field and what follows, and a second rewrite must change nothing.
#include "client/setup/dll/tests/record_files.h"
#include "client/setup/dll/varnock/uninstall_line.h"
#include "testsupport/fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    while (!input.empty()) {
        const size_t end = std::min(input.find('\n'), input.size() - 1) + 1;
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end);

        const std::string once = bom_rewrite_line(line);
        // Neither C nor S can hold a comma, so the first ",F=extend\" of a rewritten line is its F.
        const size_t f_field = once.find(",F=extend\\");
        if (once != line && (bom_extend_dir(line).empty() || f_field == once.npos ||
                             !line.ends_with(once.substr(f_field + 1))))
            std::abort();
        if (bom_rewrite_line(once) != once)
            std::abort();
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using test::uninstall_line;
    return {
        uninstall_line("base", "bin\\core.dll", 10) +
            uninstall_line("base", "extend\\geo\\g.dll", 20) +
            uninstall_line("geo", "extend\\geo\\m.dat", 5, "base"),
        uninstall_line("geo", "extend\\geo\\own.dat", 6) + uninstall_line("base", "extend\\", 1) +
            "C=base,F=extend\\geo\\one.dat,Z=1,X=A\r\n",
    };
}

// REZEVIRUVIRAZI on any value. A dump path in the value is replaced by a scratch file of the run,
// so that no input writes where it names.
#include "asf/asf.h"
#include "testsupport/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

void set_variable(const std::string &value)
{
#ifdef _WIN32
    _putenv(("REZEVIRUVIRAZI=" + value).c_str());
#else
    setenv("REZEVIRUVIRAZI", value.c_str(), 1);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string scratch =
        (std::filesystem::temp_directory_path() / "asf_dbg_fuzz.dump").string();
    std::string value(reinterpret_cast<const char *>(data), size);
    value = value.substr(0, value.find('\0'));
    const size_t colon = value.find(':');
    if (colon != value.npos && colon + 1 < value.size())
        value = value.substr(0, colon + 1) + scratch;
    set_variable(value);

    asf_global_block global{};
    asf_global = &global;
    FILE *saved = stderr;
    const int result = asf_dbg_init();
    if (result != 0 && global.debug_stream != stderr)
        abort();
    if (global.debug_stream && global.debug_stream != saved)
        fclose(global.debug_stream);
    asf_global = nullptr;
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"Ct:", "AEOSlt", "x", "C:dump", "Cl:", "", "tlSOECA:"};
}

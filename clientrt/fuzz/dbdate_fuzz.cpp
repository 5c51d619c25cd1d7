// Fuzz target of the DBDATE check: any value is accepted or refused as malformed, nothing else.
#include "clientrt/client_locale.h"
#include "clientrt/error_codes.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string value(reinterpret_cast<const char *>(data), size); // cut at a zero byte
    const int32_t result = dbdate_check_value(value.c_str());
    if (result != 0 && result != ERR_DATE_FORMAT)
        std::abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"MDY4/", "DMY2-", "Y4MD0", "MDY4/J1", "GYMD", "eyy.dm/c2", "MD", "MDX", "MDY4/Q"};
}

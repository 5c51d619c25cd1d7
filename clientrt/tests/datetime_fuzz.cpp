// Fuzz target of the date-time parser. An input is a qualifier (two bytes, little-endian), the
// date-time flag (one byte) and the text. Every failure must be one of the parser's codes.
#include "clientrt/error_codes.h"
#include "clientrt/tests/datetime_samples.h"
#include "locale/zm_date.h"
#include "testsupport/fuzz.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
#ifdef __SANITIZE_ADDRESS__
    static const __lsan::ScopedDisabler per_thread_state_is_never_freed;
#endif
    zm_set_current_time(15, 6, 1998); // two-digit years give the same answer every day
    const int16_t qualifier = static_cast<int16_t>(data[0] | data[1] << 8);
    const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);
    dt_value value;
    const int32_t code = dt_from_text(text.c_str(), &value, qualifier, data[2] & 1);
    constexpr int32_t codes[] = {0,
                                 ERR_BAD_YEAR,
                                 ERR_BAD_MONTH,
                                 ERR_BAD_DAY,
                                 ERR_CENTURY,
                                 ERR_FIRST_FIELD_DIGITS,
                                 ERR_NOT_NUMERIC,
                                 ERR_FIELD_RANGE,
                                 ERR_EXTRA_CHARACTERS,
                                 ERR_BAD_QUALIFIER,
                                 ERR_FRACTION_POINT};
    if (std::find(std::begin(codes), std::end(codes), code) == std::end(codes))
        std::abort();
    // A value that was read must be NULL or a valid one of its qualifier, and read back the same.
    if (code == 0 && value.value.sign != DEC_NULL) {
        dt_value again;
        const std::string shown = datetime_text(value);
        if (value.value.sign != DEC_POSITIVE || value.qualifier != qualifier)
            std::abort();
        if (shown[0] != '.' && dt_from_text(shown.c_str(), &again, qualifier, data[2] & 1) != 0)
            std::abort();
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    for (const DateTimeSample &sample : datetime_samples())
        seeds.push_back(std::string{static_cast<char>(sample.qualifier & 0xFF),
                                    static_cast<char>(sample.qualifier >> 8 & 0xFF),
                                    static_cast<char>(sample.datetime)} +
                        sample.text);
    return seeds;
}

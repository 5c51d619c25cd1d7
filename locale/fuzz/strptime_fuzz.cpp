// The time parser over the time test locales: a locale, a rule, and the input and the format
// from the bytes (split at the first 0). A failing parse leaves the record as it was.
#include "locale/fuzz/time_locales.h"
#include "locale/locale.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string seed(uint8_t locale, const std::string &input, const std::string &format)
{
    return std::string{static_cast<char>(locale), 'C'} + input + '\0' + format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    zm_set_current_time(15, 6, 1998);
    zm_locale *locale = time_fuzz_locale(data[0]);
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const size_t split = rest.find('\0');
    // Terminated as the library's texts are, with four zero bytes.
    std::string input = rest.substr(0, split),
                format = split == std::string::npos ? "" : rest.substr(split + 1);
    input.append(4, '\0');
    format.append(4, '\0');
    zm_time_record record = {0, 1, 2, 3, 4, 5, 98, 5, 155, 0, {7, 8}}, before = record;
    const char *end = zm_mbsptime(locale, input.data(), format.data(), &record, data[1]);
    if (!end)
        require(std::memcmp(&record, &before, sizeof record) == 0);
    else
        require(end >= input.data() && end <= input.data() + input.size());
    zm_reset_time();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    for (uint8_t locale = 0; locale < 7; locale++) {
        seeds.push_back(seed(locale, "1998-06-05 09:05:07", "%Y-%m-%d %H:%M:%S"));
        seeds.push_back(seed(locale, "Fri Jun  5 09:05:07 1998", "%c"));
        seeds.push_back(seed(locale, "12 pm March 5 98 .25", "%I %p %B %e %y %iF"));
        seeds.push_back(seed(locale,
                             "\xCA\xBF\xC0\xAE"
                             "01\xC7\xAF\xA3\xB0\xA3\xB1",
                             "%Ex %EY %Oy %Od"));
    }
    return seeds;
}

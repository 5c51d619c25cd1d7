// The time formatter over the time test locales: a locale, a capacity, all twelve record words and
// the format from the bytes. A result never exceeds the capacity, and a success never exceeds the
// longest text that the format-length function gives.
#include "locale/fuzz/time_locales.h"
#include "locale/locale.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr size_t HEADER = 2 + sizeof(zm_time_record);

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string seed(uint8_t locale, const zm_time_record &record, const std::string &format)
{
    std::string bytes = {static_cast<char>(locale), static_cast<char>(200)};
    bytes.append(reinterpret_cast<const char *>(&record), sizeof record);
    return bytes + format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER)
        return 0;
    zm_locale *locale = time_fuzz_locale(data[0]);
    const int capacity = data[1];
    zm_time_record record;
    std::memcpy(&record, data + 2, sizeof record);
    // Terminated as the library's texts are, with four zero bytes.
    std::string format(reinterpret_cast<const char *>(data + HEADER), size - HEADER);
    format.append(4, '\0');
    std::string output(static_cast<size_t>(capacity) + 1, '\0');
    const int written = zm_mbsftime(locale, output.data(), capacity, format.data(), &record);
    require(written <= capacity);
    if (written > 0)
        require(zm_mbsfmtexpand(locale, 1, format.data()) >= written);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    zm_time_record day = {123456, 7, 5, 9, 5, 5, 98, 5, 155, 0, {0, 0}};
    zm_time_record extreme;
    std::memset(&extreme, 0x80, sizeof extreme);
    std::vector<std::string> seeds;
    for (uint8_t locale = 0; locale < 7; locale++)
        for (const char *format :
             {"%Y-%m-%d %H:%M:%S", "%c|%x|%X|%r", "%a %A %b %B %p %e %j %u",
              "%Ec %EC %Eg %Ey %EY %Oy %OD %OT %Oe", "%iF %F3 %-10.3B %iY %D"}) {
            seeds.push_back(seed(locale, day, format));
            seeds.push_back(seed(locale, extreme, format));
        }
    return seeds;
}

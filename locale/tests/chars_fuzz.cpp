// Random bytes and counts through the multibyte readers, stepping and conversions of a multibyte
// and a two-byte locale, which must agree with each other. The counted forms get a buffer of
// exactly their count, so that the sanitizers see any read beyond it; the terminated forms get the
// bytes with four zero bytes behind, as the library's own texts have.
#include "locale/locale.h"
#include "testsupport/fuzz.h"
#include "locale/tests/test_locales.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr auto require = &test::fuzz_require;
constexpr auto locale_for = &test::fuzz_locale;

// Walks the bytes once and collects the wide values, then requires the whole-string conversions to
// give the same. A walk that stops early must make those return -1, so both outcomes are checked.
void check_counted(zm_locale *locale, const char *bytes, int count)
{
    // Character by character: the measure, the step and the conversion take the same bytes.
    std::vector<zm_wchar> values;
    int at = 0;
    while (at < count) {
        const int left = count - at;
        const int length = _dlv_zm_full_mblen(locale, bytes + at, left);
        zm_wchar value = 0;
        // A zero character returns 0, as with the standard mbtowc, yet its measured length stays
        // positive, so the walk goes on past it.
        const int taken = _dlv_zm_full_mbtowc(locale, &value, bytes + at, left);
        const char *next = _dlv_zm_full_mbsnext(locale, bytes + at, left);
        char upper[8];
        const int mapped = _dlv_zm_im_tomupper(locale, upper, bytes + at, left);
        _dlv_zm_im_ismctype(locale, bytes + at, left, 0xFFFF);
        // The measure, step, conversion and case mapping must fail together. Leaving the loop here
        // keeps at below count, which marks the input as not whole further down.
        if (length <= 0) {
            require(taken == -1 && next == nullptr && mapped == 0);
            break;
        }
        require(taken == (value == 0 ? 0 : length) && next == bytes + at + length);
        // The case mapping packs two lengths in one result: bytes taken in the high byte, bytes
        // written in the low one.
        require((mapped >> 8) == length);
        char back[4];
        require(zm_full_wctomb(locale, back, value) == length &&
                std::memcmp(back, bytes + at, length) == 0);
        values.push_back(value);
        at += length;
    }
    const bool whole = at == count;

    // No character is shorter than one byte, so count values and a terminator fit.
    std::vector<zm_wchar> wide(count + 1);
    const int converted = _dlv_zm_im_mbfstowcfs(locale, wide.data(), bytes, count, count + 1);
    require(whole ? converted == int(values.size()) : converted == -1);
    require(_dlv_zm_im_mbfslen(locale, bytes, count) == (whole ? int(values.size()) : -1));
    _dlv_zm_mbsntsbytes(locale, bytes, count);
    if (!whole)
        return;
    require(std::equal(values.begin(), values.end(), wide.begin()));
    std::vector<char> back(count + 1);
    // Clears what earlier calls may have recorded, so that the check below sees only this
    // conversion's error.
    locale->error = 0;
    require(_dlv_zm_full_wcstombs(locale, back.data(), wide.data(), converted, count) == count);
    require(locale->error == 0 && std::memcmp(back.data(), bytes, count) == 0);
    // With one byte too little the result must fall short of count. For an empty input the room is
    // -1 and any result passes.
    require(_dlv_zm_full_wcstombs(locale, back.data(), wide.data(), converted, count - 1) < count ||
            count == 0);

    // Every position lies in the character that the walk from the start finds for it.
    for (int position = 0; position < count; position++) {
        int length = 0;
        const int offset = zm_full_charoffset(locale, bytes, bytes + position, &length);
        require(offset >= 0 && offset < length);
        if (offset == 0 && position > 0)
            require(zm_full_mbsprev(locale, bytes, bytes + position) != nullptr);
    }
}

void check_terminated(zm_locale *locale, const char *text, int bytes)
{
    const int size = zm_mbsbytes(locale, text);
    const int characters = _zm_im_mbslen(locale, text);
    // Size 0 and length -1 both stand for text that is not valid. An empty text has the size of
    // its terminator, so it is no failure.
    require((size == 0) == (characters == -1));
    if (size == 0)
        return;
    // The size includes the terminator. In the two-byte locale three bytes of input pair their
    // last with a zero, and the terminator then ends at byte 6, within 3 + 4.
    require(size <= bytes + 4 && zm_ismbsterm(locale, text + size - zm_mb_loc_min(locale)));
    std::vector<zm_wchar> wide(characters + 1);
    require(_zm_im_mbstowcs(locale, wide.data(), text, characters + 1) == characters);
    std::vector<char> back(size);
    // The result leaves out the terminator, although it is written too, as the comparison over
    // size requires.
    require(zm_full_wcstombs(locale, back.data(), wide.data(), size) ==
            size - zm_mb_loc_min(locale));
    require(std::memcmp(back.data(), text, size) == 0);
    std::vector<char> cased(zm_case_conv_outbuflen(locale, size) + 4);
    require(zm_tombsupper(locale, cased.data(), text) >= 0);
    zm_mbswidth(locale, text, characters);
    zm_mbsntslen(locale, text);
    zm_mbspwidth(locale, text, text + size);
    for (int n = 0; n < characters; n++)
        require(zm_full_getmbsi(locale, text, n) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    zm_locale *locale = locale_for(data[0]);
    const int count = static_cast<int>(size - 1);
    // An empty input still gets one byte to point at, and nothing is copied into it.
    const auto exact = std::make_unique<char[]>(count > 0 ? count : 1);
    std::memcpy(exact.get(), data + 1, count);
    check_counted(locale, exact.get(), count);

    std::vector<char> terminated(data + 1, data + size);
    terminated.insert(terminated.end(), 4, '\0');
    check_terminated(locale, terminated.data(), count);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    // The selector becomes the first byte of each seed, the one that LLVMFuzzerTestOneInput hands
    // to locale_for.
    for (const char selector : {'\0', '\1'}) {
        const LocaleDescription &description = selector ? fixed2_locale() : euc_locale();
        std::string seed(1, selector);
        const std::vector<std::string> characters = characters_of(description);
        // Takes some forty characters spread over the code set: 400 give a step of 10. The set
        // needs at least 40, since a step of 0 would not advance.
        for (size_t i = 0; i < characters.size(); i += characters.size() / 40)
            seed += characters[i];
        seeds.push_back(seed);
        seeds.push_back(std::string(1, selector) + description.time.months[8] +
                        description.time.days[3]);
    }
    return seeds;
}

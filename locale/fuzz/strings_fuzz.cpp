// Random bytes and counts through the counted multibyte string functions of a multibyte and a
// two-byte locale. Every text sits in a block of exactly its count, so that the sanitizers see any
// read beyond it. The results must agree with the whole characters that a walk finds, with the wide
// forms over the widened texts, and with the terminated forms where the texts make terminated
// strings.
#include "locale/locale.h"
#include "locale/tests/test_locales.h"
#include "testsupport/fuzz.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{

struct Block {
    Block(const char *bytes, size_t count, size_t room = 0)
        : data(std::make_unique<char[]>(std::max<size_t>(count + room, 1))), size(int(count))
    {
        std::memcpy(data.get(), bytes, count);
    }
    operator char *() const { return data.get(); }
    std::unique_ptr<char[]> data;
    int size;
};

struct Walk {
    std::vector<int> starts; // of each whole character, and the count at the end
    std::vector<zm_wchar> values;
    bool whole = true;     // no character is cut by the count or invalid
    bool has_zero = false; // a character of value 0, which a terminated form would end at
};

Walk walk(zm_locale *locale, const char *text, int bytes)
{
    Walk w;
    int at = 0;
    while (at < bytes) {
        zm_wchar value = 0;
        const int length = _dlv_zm_full_mblen(locale, text + at, bytes - at);
        if (length <= 0 || _dlv_zm_full_mbtowc(locale, &value, text + at, bytes - at) < 0) {
            w.whole = false;
            break;
        }
        w.starts.push_back(at);
        w.values.push_back(value);
        w.has_zero |= value == 0;
        at += length;
    }
    w.starts.push_back(at);
    return w;
}

// The byte offset of a found pointer, or -1.
int offset(const char *found, const char *text)
{
    return found ? int(found - text) : -1;
}

// A terminated copy of whole characters.
std::vector<char> terminated(zm_locale *locale, const Block &text)
{
    std::vector<char> copy(text.data.get(), text.data.get() + text.size);
    copy.insert(copy.end(), zm_mb_loc_min(locale), '\0');
    return copy;
}

void check_copies(zm_locale *locale, const Block &s, const Block &t, const Walk &ws, const Walk &wt,
                  int n)
{
    Block out(s, s.size, t.size);
    test::fuzz_require((_dlv_zm_mbscpy(locale, out, s, s.size) == s.size) == ws.whole);
    test::fuzz_require(std::memcmp(out, s, s.size) == 0);

    // The first n characters of t, or -1 when one of them is cut.
    const int whole_count = int(wt.starts.size()) - 1;
    const int expected = n > whole_count && !wt.whole ? -1 : wt.starts[std::min(n, whole_count)];
    test::fuzz_require(_dlv_zm_mbsncpy(locale, out, t, t.size, n) == expected);
    // The check after a catenation walks s1 and what was appended as one text.
    Block joined(s, s.size, t.size);
    std::memcpy(joined + s.size, t, t.size);
    const auto whole_with = [&](int appended) {
        return walk(locale, joined, s.size + appended).whole;
    };
    std::memcpy(out, s, s.size);
    test::fuzz_require(_dlv_zm_mbsncat(locale, out, s.size, t, t.size, n) ==
                       (expected < 0 || !whole_with(expected) ? -1 : s.size + expected));
    std::memcpy(out, s, s.size);
    test::fuzz_require(_dlv_zm_mbscat(locale, out, s.size, t, t.size) ==
                       (whole_with(t.size) ? s.size + t.size : -1));
    test::fuzz_require(std::memcmp(out, joined, s.size + t.size) == 0);
    test::fuzz_require((_dlv_zm_mbsntslen(locale, s, s.size) >= 0) == ws.whole);
}

void check_searches(zm_locale *locale, const Block &s, const Block &t, const Walk &ws,
                    const Walk &wt)
{
    const int found = offset(_dlv_zm_mbsmbs(locale, s, s.size, t, t.size), s);
    if (found >= 0) {
        test::fuzz_require(std::memcmp(s + found, t, t.size) == 0 && found + t.size <= s.size);
        for (const int start : ws.starts)
            test::fuzz_require(start >= found || start + t.size > s.size ||
                               std::memcmp(s + start, t, t.size) != 0);
    }
    const int character = offset(_dlv_zm_mbschr(locale, s, s.size, t, t.size), s);
    if (!ws.whole || !wt.whole || ws.has_zero || wt.has_zero)
        return;

    // Whole texts without a 0: the wide forms and the terminated forms say the same.
    // With a 0 behind, so that an empty text is no null pointer.
    std::vector<zm_wchar> wide_s = ws.values, wide_t = wt.values;
    wide_s.push_back(0);
    wide_t.push_back(0);
    const zm_wchar *wide = wide_s.data();
    const int count = int(ws.values.size());
    const zm_wchar *sub = wide_t.data();
    const int sub_count = int(wt.values.size());
    const zm_wchar *at = _dlv_zm_wcswcs(locale, wide, count, sub, sub_count);
    test::fuzz_require(found == (at && count > 0 ? ws.starts[at - wide] : -1));
    const std::vector<char> st = terminated(locale, s), tt = terminated(locale, t);
    test::fuzz_require(offset(zm_full_mbsmbs(locale, st.data(), tt.data()), st.data()) == found);
    test::fuzz_require(offset(zm_full_mbschr(locale, st.data(), tt.data()), st.data()) ==
                       character);
    if (t.size == 0)
        return;
    const int span = _dlv_zm_mbsspn(locale, s, s.size, t, t.size);
    const int complement = _dlv_zm_mbscspn(locale, s, s.size, t, t.size);
    test::fuzz_require(span == _dlv_zm_wcsspn(locale, wide, count, sub, sub_count));
    test::fuzz_require(complement == _dlv_zm_wcscspn(locale, wide, count, sub, sub_count));
    test::fuzz_require(span == zm_full_mbsspn(locale, st.data(), tt.data()));
    const int first = offset(_dlv_zm_mbspbrk(locale, s, s.size, t, t.size), s);
    test::fuzz_require(first == (complement < count ? ws.starts[complement] : -1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    zm_locale *locale = test::fuzz_locale(data[0]);
    const int n = data[1] & 7;
    const auto *rest = reinterpret_cast<const char *>(data + 2);
    const size_t bytes = size - 2;
    const size_t split = std::min<size_t>(data[1] >> 3, bytes);
    const Block s(rest, bytes - split), t(rest + bytes - split, split);
    const Walk ws = walk(locale, s, s.size), wt = walk(locale, t, t.size);
    check_copies(locale, s, t, ws, wt, n);
    check_searches(locale, s, t, ws, wt);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    for (const char selector : {'\0', '\1'}) {
        const LocaleDescription &description = selector ? fixed2_locale() : euc_locale();
        const std::vector<std::string> characters = characters_of(description);
        std::string text;
        for (size_t i = 0; i < characters.size(); i += characters.size() / 12)
            text += characters[i];
        const std::string sub = characters[characters.size() / 2];
        // The second byte: a count of characters, and the sub-string's bytes at the end.
        const char counts = static_cast<char>(3 | sub.size() << 3);
        seeds.push_back(std::string{selector, counts} + text + sub + text + sub);
        seeds.push_back(std::string{selector, counts} + description.time.months[8] + sub);
    }
    return seeds;
}

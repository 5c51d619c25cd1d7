// The string families over the single-byte, EUC-like and two-byte test locales: copies, searches,
// the count rules, whole characters only, and the set arrays' memory.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/tests/test_locales.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

namespace
{

using namespace std::string_literals;
using test::TestLocale;

using test::Locales;

// The result of a call and the error it left in a word that held 99 before.
template <typename Call> auto outcome(zm_locale *locale, Call call)
{
    // 99 still there afterwards means that the call left the word alone. A search that finds
    // nothing stores 0, which sets it apart from a failure.
    locale->error = 99;
    const auto result = call();
    return std::make_pair(result, static_cast<int>(locale->error));
}

// Three characters of a locale, of different lengths where it has them, and its terminator.
struct Sample {
    // Points into the Locales object that samples() was given, which must outlive the samples.
    zm_locale *locale;
    std::string a, b, c, term;
};

std::vector<Sample> samples(const Locales &l)
{
    // The strings hold zero bytes, hence the s suffix: a plain literal would end at the first one.
    // The terminator is as wide as a character, two zero bytes in the last locale, so tests append
    // `term` and do not rely on c_str() for it.
    return {
        {l.latin1, "a", "\xE9", "z", "\0"s},
        {l.euc, "a", "\xB0\xA1", "\x8F\xA1\xA1", "\0"s},
        // 01 00 holds a zero byte, and 00 61 begins with one.
        {l.fixed2, "\0a"s, "\x01\x00"s, "\x30\x41", "\0\0"s},
    };
}

// A counted text in a block of exactly its size, so that the sanitizers see a read beyond it.
struct Exact {
    // Adds no terminator, so a call that looks for one leaves the block. An empty text still gets
    // one byte.
    explicit Exact(const std::string &bytes)
        : data(std::make_unique<char[]>(std::max<size_t>(bytes.size(), 1))), size(int(bytes.size()))
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    // Lets an Exact stand for a pointer in calls and in sums such as `counted + at_b`; the block
    // stays owned by the object.
    operator const char *() const { return data.get(); }
    std::unique_ptr<char[]> data;
    int size;
};

std::vector<zm_wchar> wide(std::initializer_list<zm_wchar> values, size_t room = 0)
{
    // The mark 0xEEEE shows which places a call did not touch, so no test text may contain it.
    std::vector<zm_wchar> text(values);
    text.resize(text.size() + room, 0xEEEE); // room that a call may write, marked
    return text;
}

TEST(WideCopies, TerminatedAndCounted)
{
    // Three values and four marked places. The plain functions return the destination; the _dlv_
    // ones return a count.
    auto s1 = wide({'a', 'b', 0}, 4);
    EXPECT_EQ(zm_wcscat(s1.data(), wide({'c', 'd', 0}).data()), s1.data());
    EXPECT_THAT(s1, testing::ElementsAre('a', 'b', 'c', 'd', 0, 0xEEEE, 0xEEEE));
    EXPECT_EQ(zm_wcsncat(s1.data(), wide({'e', 'f', 0}).data(), 1), s1.data());
    EXPECT_THAT(s1, testing::ElementsAre('a', 'b', 'c', 'd', 'e', 0, 0xEEEE));
    // A count of -1 means "terminated". With n = 0 the length of the old text, 5, comes back, and
    // the terminator and the mark after it stay.
    EXPECT_EQ(_dlv_zm_wcsncat(nullptr, s1.data(), -1, wide({'g', 0}).data(), -1, 0), 5);
    EXPECT_EQ(s1[5], 0u);
    EXPECT_EQ(s1[6], 0xEEEEu);

    // Counted: zeros are values like any, and no 0 is added.
    auto counted = wide({'a', 'b'}, 3);
    const auto zeros = wide({0, 'x', 0});
    // The count 1 makes the copy start at index 1, over the 'b'. Zero and 'x' follow, so the new
    // count is 1 + 2 = 3.
    EXPECT_EQ(_dlv_zm_wcscat(nullptr, counted.data(), 1, zeros.data(), 2), 3);
    EXPECT_THAT(counted, testing::ElementsAre('a', 0, 'x', 0xEEEE, 0xEEEE));
    EXPECT_EQ(_dlv_zm_wcsncat(nullptr, counted.data(), 3, zeros.data(), 3, 2), 5);
    EXPECT_THAT(counted, testing::ElementsAre('a', 0, 'x', 0, 'x'));

    // A terminated source of two values and n = 5: two values and three zeros.
    auto padded = wide({}, 6);
    // The result is the number of values taken from the source, 2, without the padding.
    EXPECT_EQ(_dlv_zm_wcsncpy(nullptr, padded.data(), wide({'p', 'q', 0}).data(), -1, 5), 2);
    EXPECT_THAT(padded, testing::ElementsAre('p', 'q', 0, 0, 0, 0xEEEE));
    // Exactly n values are written and no terminator: the zero at index 2 is left from the call
    // before.
    EXPECT_EQ(zm_wcsncpy(padded.data(), wide({'r', 's', 't', 0}).data(), 2), padded.data());
    EXPECT_THAT(padded, testing::ElementsAre('r', 's', 0, 0, 0, 0xEEEE));
    auto part = wide({}, 3);
    // A counted source is not padded: two values are copied, and the mark at index 2 survives
    // although n is 5.
    EXPECT_EQ(_dlv_zm_wcsncpy(nullptr, part.data(), zeros.data(), 2, 5), 2);
    EXPECT_THAT(part, testing::ElementsAre(0, 'x', 0xEEEE));

    auto copy = wide({}, 4);
    // The terminator is written but not counted, so the result is 2.
    EXPECT_EQ(_dlv_zm_wcscpy(nullptr, copy.data(), wide({'u', 'v', 0}).data(), -1), 2);
    EXPECT_THAT(copy, testing::ElementsAre('u', 'v', 0, 0xEEEE));
    // Nothing is added after a counted source; the zero at index 2 is the terminator of the
    // previous copy.
    EXPECT_EQ(_dlv_zm_wcscpy(nullptr, copy.data(), zeros.data(), 2), 2);
    EXPECT_THAT(copy, testing::ElementsAre(0, 'x', 0, 0xEEEE));
    EXPECT_EQ(zm_wcscpy(copy.data(), nullptr), nullptr);
}

TEST(CountRules, OneTerminatedCountIs56AndANegativeOneIs9)
{
    const Locales l;
    auto s1 = wide({'a', 0}, 8);
    const auto s2 = wide({'b', 'c', 'd', 0});
    char bytes[16] = "ab";
    zm_locale *euc = l.euc;
    // Each gives whether it failed.
    const std::pair<const char *, std::function<bool(int, int)>> calls[] = {
        {"wcscat",
         [&](int a, int b) { return _dlv_zm_wcscat(euc, s1.data(), a, s2.data(), b) < 0; }},
        {"wcsncat",
         [&](int a, int b) { return _dlv_zm_wcsncat(euc, s1.data(), a, s2.data(), b, 1) < 0; }},
        {"wcscspn",
         [&](int a, int b) { return _dlv_zm_wcscspn(euc, s1.data(), a, s2.data(), b) < 0; }},
        {"wcswcs", [&](int a, int b) { return !_dlv_zm_wcswcs(euc, s1.data(), a, s2.data(), b); }},
        {"mbscat", [&](int a, int b) { return _dlv_zm_mbscat(euc, bytes, a, "cd", b) < 0; }},
        {"mbsncat", [&](int a, int b) { return _dlv_zm_mbsncat(euc, bytes, a, "cd", b, 1) < 0; }},
        {"mbsspn", [&](int a, int b) { return _dlv_zm_mbsspn(euc, bytes, a, "cd", b) < 0; }},
        {"mbspbrk", [&](int a, int b) { return !_dlv_zm_mbspbrk(euc, bytes, a, "cd", b); }},
        {"mbsmbs", [&](int a, int b) { return !_dlv_zm_mbsmbs(euc, bytes, a, "cd", b); }},
    };
    // Two counts must both be real or both be -1; a mixture gives 56. A count below -1 gives 9,
    // and that is so even beside a -1, as in the third and fourth pairs.
    const struct {
        int a, b, error;
    } cases[] = {{-1, 2, 56}, {2, -1, 56}, {-2, -1, 9}, {-1, -2, 9}, {-2, 2, 9}, {2, -3, 9}};
    for (const auto &[name, call] : calls)
        for (const auto &[a, b, error] : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(a) + "," + std::to_string(b));
            EXPECT_EQ(outcome(euc, [&] { return call(a, b); }), std::make_pair(true, error));
        }
    // One count: only below -1 is wrong.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_wcscpy(euc, s1.data(), s2.data(), -2); }),
              std::make_pair(-1, 9));
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbscpy(euc, bytes, "x", -2); }),
              std::make_pair(-1, 9));
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbsntslen(euc, bytes, -2); }),
              std::make_pair(-1, 9));
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbschr(euc, bytes, -2, "a", 1); }),
              std::make_pair(static_cast<const char *>(nullptr), 9));
    // The wide copies may go without a locale, and then store nothing.
    EXPECT_EQ(_dlv_zm_wcscat(nullptr, s1.data(), -1, s2.data(), 3), -1);
    // Here the destination is null, not the locale, and null comes back.
    EXPECT_EQ(zm_wcsncat(nullptr, s2.data(), 1), nullptr);
}

TEST(WideSearches, FindValuesSetsAndSubStrings)
{
    const Locales l;
    zm_locale *locale = l.euc;
    // The zero at index 3 ends the text for the terminated forms, while the counted ones go on to
    // the 'c' at index 4.
    const auto text = wide({'a', 'b', 'a', 0, 'c', 0});
    const zm_wchar *t = text.data();
    const auto null = static_cast<const zm_wchar *>(nullptr);
    // The terminator can be searched for like a value. Success leaves the error word alone, hence
    // 99; finding nothing sets it to 0.
    EXPECT_EQ(outcome(locale, [&] { return zm_wcschr(locale, t, 0); }), std::make_pair(t + 3, 99));
    EXPECT_EQ(outcome(locale, [&] { return zm_wcschr(locale, t, 'c'); }), std::make_pair(null, 0));
    EXPECT_EQ(zm_wcsrchr(locale, t, 'a'), t + 2);
    EXPECT_EQ(zm_wcsrchr(locale, t, 0), t + 3);
    EXPECT_EQ(_dlv_zm_wcschr(locale, t, 5, 'c'), t + 4);
    EXPECT_EQ(_dlv_zm_wcsrchr(locale, t, 4, 0), t + 3);
    // Three values end just before the zero, which the count of 4 in the previous call still took
    // in.
    EXPECT_EQ(outcome(locale, [&] { return _dlv_zm_wcsrchr(locale, t, 3, 0); }),
              std::make_pair(null, 0));

    const auto ab = wide({'b', 'a', 0});
    EXPECT_EQ(zm_wcsspn(locale, t, ab.data()), 3);
    EXPECT_EQ(zm_wcscspn(locale, t, wide({'b', 0}).data()), 1);
    // Four values, a b a 0, belong to the set; 'c' ends the run.
    EXPECT_EQ(_dlv_zm_wcsspn(locale, t, 5, ab.data(), 3), 4); // the set's 0 is a member here
    EXPECT_EQ(_dlv_zm_wcscspn(locale, t, 5, wide({0}).data(), 1), 3);
    // An empty counted set holds nothing, so the whole count of 5 comes back.
    EXPECT_EQ(_dlv_zm_wcscspn(locale, t, 5, ab.data(), 0), 5);
    EXPECT_EQ(zm_wcspbrk(locale, t, wide({'b', 'c', 0}).data()), t + 1);
    EXPECT_EQ(outcome(locale,
                      [&] {
                          return zm_wcspbrk(locale, t, wide({'c', 0}).data());
                      }),
              std::make_pair(null, 0));
    EXPECT_EQ(_dlv_zm_wcspbrk(locale, t, 5, wide({'c'}).data(), 1), t + 4);

    EXPECT_EQ(zm_wcswcs(locale, t, wide({'b', 'a', 0}).data()), t + 1);
    // An empty sub-string matches at the start.
    EXPECT_EQ(zm_wcswcs(locale, t, wide({0}).data()), t);
    EXPECT_EQ(outcome(locale,
                      [&] {
                          return zm_wcswcs(locale, t, wide({'a', 'x', 0}).data());
                      }),
              std::make_pair(null, 0));
}

// Counted sub-strings: all values compared, zeros included, and only where the whole one fits.
TEST(WideSearches, CountedSubStringsCompareEveryValueWithinTheCount)
{
    const Locales l;
    zm_locale *locale = l.euc;
    // "A 0" occurs three times and only the value after it differs, so a comparison that stopped
    // at the zero would report index 0 instead of 3.
    const auto text = wide({'A', 0, 'Y', 'A', 0, 'X', 'A', 0});
    const zm_wchar *t = text.data();
    EXPECT_EQ(_dlv_zm_wcswcs(locale, t, 8, wide({'A', 0, 'X'}).data(), 3), t + 3);
    EXPECT_EQ(_dlv_zm_wcswcs(locale, t, 3, wide({'A', 0, 'Y'}).data(), 3), t);
    EXPECT_EQ(outcome(locale,
                      [&] {
                          return _dlv_zm_wcswcs(locale, t, 3, wide({'A', 0, 'X'}).data(), 3);
                      }),
              std::make_pair(static_cast<const zm_wchar *>(nullptr), 0));
    // "A 0" at 6 runs past a count of 7.
    const std::vector<zm_wchar> exact(text.begin(), text.begin() + 7);
    // The sub-string's count is 2, so its 'Z' is not compared.
    EXPECT_EQ(_dlv_zm_wcswcs(locale, exact.data(), 7, wide({'A', 0, 'Z'}).data(), 2), exact.data());
    // The three values are 0, 'X', 'A'. The last one matches the first of the sub-string, but its
    // zero would lie beyond the count.
    EXPECT_EQ(_dlv_zm_wcswcs(locale, exact.data() + 4, 3, wide({'A', 0}).data(), 2), nullptr);
    // An empty sub-string is found at the start even when the text is empty too.
    EXPECT_EQ(_dlv_zm_wcswcs(locale, t, 0, t, 0), t);
}

TEST(MultibyteCopies, WholeCharactersInEveryLocale)
{
    const Locales l;
    for (const auto &[locale, a, b, c, term] : samples(l)) {
        SCOPED_TRACE(locale->codeset_names[ZM_LC_CTYPE]);
        // The three characters take 3 bytes in the single-byte locale, 6 in the EUC-like one and 6
        // in the two-byte one, so the expected lengths are sums of sizes and not numbers.
        const std::string abc = a + b + c;
        const std::string src = abc + term;
        char out[32];
        // The '#' after the expected bytes shows that a call stopped where it should.
        std::fill(std::begin(out), std::end(out), '#');
        const auto written = [&](size_t n) { return std::string(out, n); };

        EXPECT_EQ(zm_full_mbscpy(locale, out, src.c_str()), out);
        EXPECT_EQ(written(src.size() + 1), src + "#");
        EXPECT_EQ(zm_full_mbscat(locale, out, (b + term).c_str()), out);
        EXPECT_EQ(written(abc.size() + b.size() + term.size() + 1), abc + b + term + "#");
        // Two characters and then a terminator, written over the third character of the text
        // before.
        EXPECT_EQ(zm_mbsncpy(locale, out, src.c_str(), 2), out);
        EXPECT_EQ(written(a.size() + b.size() + term.size()), a + b + term);
        // n is an upper limit: the source ends after three characters, and the result is
        // terminated.
        EXPECT_EQ(zm_mbsncat(locale, out, src.c_str(), 9), out);
        EXPECT_EQ(written(a.size() + b.size() + src.size()), a + b + src);
        EXPECT_EQ(zm_mbsncat(locale, out, src.c_str(), 0), out);
        EXPECT_EQ(written(a.size() + b.size() + src.size()), a + b + src);

        // The terminated counts: with the terminator for a copy, without it for the others.
        EXPECT_EQ(_dlv_zm_mbscpy(locale, out, src.c_str(), -1), int(src.size()));
        EXPECT_EQ(_dlv_zm_mbsncpy(locale, out, src.c_str(), -1, 2), int(a.size() + b.size()));
        // The count takes in the terminator: 1 + 2 + 3 + 1 = 7 in the EUC-like locale. The append
        // of one character below leaves it out of its result but does write it.
        EXPECT_EQ(_dlv_zm_mbscat(locale, out, -1, (c + term).c_str(), -1),
                  int((a + b + c + term).size()));
        EXPECT_EQ(_dlv_zm_mbsncat(locale, out, -1, src.c_str(), -1, 1),
                  int((a + b + c + a).size()));
        EXPECT_EQ(written(a.size() * 2 + b.size() + c.size() + term.size()), a + b + c + a + term);

        // Counted: bytes, no terminator, and a copy of a count of characters takes whole ones.
        std::fill(std::begin(out), std::end(out), '#');
        // The block ends with the last character, so a search for a terminator would be caught.
        const Exact counted(abc);
        EXPECT_EQ(_dlv_zm_mbscpy(locale, out, counted, counted.size), counted.size);
        // The offset 20 keeps this copy clear of the one before it, so both can be examined
        // afterwards.
        EXPECT_EQ(_dlv_zm_mbsncpy(locale, out + 20, counted, counted.size, 2),
                  int(a.size() + b.size()));
        EXPECT_EQ(written(counted.size + 1), abc + "#");
        EXPECT_EQ(std::string(out + 20, a.size() + b.size() + 1), a + b + "#");
        // Both counts are in bytes and so is the result: the old length and the size of one
        // character.
        EXPECT_EQ(_dlv_zm_mbscat(locale, out, counted.size, counted, int(a.size())),
                  counted.size + int(a.size()));
        // The last argument counts characters, the others bytes. Two characters, a and b, go
        // behind the abc and a that are already there.
        EXPECT_EQ(
            _dlv_zm_mbsncat(locale, out, int(abc.size() + a.size()), counted, counted.size, 2),
            int(abc.size() + a.size() * 2 + b.size()));
        EXPECT_EQ(written(abc.size() + a.size() * 2 + b.size() + 1), abc + a + a + b + "#");
        // n = 0 appends nothing, and still checks s1.
        EXPECT_EQ(_dlv_zm_mbsncat(locale, out, counted.size, counted, counted.size, 0),
                  counted.size);

        // -1 means "terminated" only as a count of bytes; as a number of characters it is refused
        // with 4. A null destination gives 2.
        EXPECT_EQ(outcome(locale, [&] { return zm_mbsncpy(locale, out, src.c_str(), -1); }),
                  std::make_pair(static_cast<char *>(nullptr), 4));
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mbscat(locale, nullptr, src.c_str()); }),
                  std::make_pair(static_cast<char *>(nullptr), 2));
        EXPECT_EQ(outcome(locale, [&] { return _dlv_zm_mbsncpy(locale, out, src.c_str(), 3, -1); }),
                  std::make_pair(-1, 4));
    }
}

// Counts that end inside a character: copies of bytes are made and then refused; copies of
// characters refuse before they write.
TEST(MultibyteCopies, NeverCutACharacter)
{
    const Locales l;
    zm_locale *euc = l.euc;
    char out[16] = "##########";
    const Exact text("a\xB0\xA1");
    // Two bytes are the 'a' and the first half of B0 A1. Both are in the destination when the call
    // fails with 7, so a failed copy by bytes can leave half a character behind.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbscpy(euc, out, text, 2); }),
              std::make_pair(-1, 7));
    EXPECT_EQ(std::string(out, 3), "a\xB0#");
    // Copying by characters needs the second one whole and fails.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbsncpy(euc, out, text, 2, 2); }),
              std::make_pair(-1, 7));
    // One character is complete within the two bytes, and the cut one is not reached.
    EXPECT_EQ(_dlv_zm_mbsncpy(euc, out, text, 2, 1), 1);
    // The append starts at byte 1, over the B0 left there, and stores 'a' and B0 before it fails.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbscat(euc, out, 1, text, 2); }),
              std::make_pair(-1, 7));
    EXPECT_EQ(std::string(out, 4), "aa\xB0#");
    // s1's own bytes are checked even when nothing is appended.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbsncat(euc, out, 3, text, 3, 0); }),
              std::make_pair(-1, 7));
    // A byte that cannot begin a character gives 1, while a character cut short by the count gives
    // 7.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbscpy(euc, out, "\x80", 1); }),
              std::make_pair(-1, 1));

    // Terminated: an invalid character anywhere leaves the destination alone.
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(outcome(euc, [&] { return zm_full_mbscpy(euc, out, "ab\x80"); }),
              std::make_pair(static_cast<char *>(nullptr), 1));
    EXPECT_EQ(out[0], '#');
    // Makes the destination the one-character text "#", which the refused append must leave as it
    // is.
    out[1] = 0;
    EXPECT_EQ(outcome(euc, [&] { return zm_mbsncat(euc, out, "a\x80", 2); }),
              std::make_pair(static_cast<char *>(nullptr), 1));
    EXPECT_EQ(out[1], 0);
    // With n = 1 the reading stops before the bad byte, so the same source is accepted.
    EXPECT_EQ(zm_mbsncat(euc, out, "a\x80", 1), out);
    EXPECT_EQ(std::string(out, 3), "#a\0"s);

    // Two-byte code set: an odd count ends inside a character.
    zm_locale *fixed2 = l.fixed2;
    const Exact two("\0a\0b"s);
    EXPECT_EQ(outcome(fixed2, [&] { return _dlv_zm_mbscpy(fixed2, out, two, 3); }),
              std::make_pair(-1, 7));
    // n may exceed what is there: two characters are copied, and the result is their four bytes.
    EXPECT_EQ(_dlv_zm_mbsncpy(fixed2, out, two, 4, 5), 4);

    // Single-byte: a zero byte is a character of the counted forms.
    zm_locale *latin1 = l.latin1;
    const Exact zero("a\0b"s);
    EXPECT_EQ(_dlv_zm_mbsncpy(latin1, out, zero, 3, 3), 3);
    EXPECT_EQ(std::string(out, 3), "a\0b"s);
}

TEST(MultibyteSearches, CharactersAndSubStringsAtCharacterStarts)
{
    const Locales l;
    const auto null = static_cast<const char *>(nullptr);
    for (const auto &[locale, a, b, c, term] : samples(l)) {
        SCOPED_TRACE(locale->codeset_names[ZM_LC_CTYPE]);
        // b and a both occur twice, so first and last hits differ. In the EUC-like locale the
        // offsets are 1 for the first b, 6 for the last b, and 9 for the terminator.
        const std::string text = a + b + c + b + a + term;
        const char *t = text.c_str();
        const int at_b = int(a.size()), at_last_b = int((a + b + c).size());
        const int before_term = int(text.size() - term.size());
        EXPECT_EQ(zm_full_mbschr(locale, t, (b + term).c_str()), t + at_b);
        EXPECT_EQ(zm_full_mbsrchr(locale, t, (b + term).c_str()), t + at_last_b);
        // Unlike the wide search, this one does not find the terminator: null comes back with
        // error 0.
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mbschr(locale, t, term.c_str()); }),
                  std::make_pair(null, 0));
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mbsrchr(locale, t, term.c_str()); }),
                  std::make_pair(null, 0));
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mbschr(locale, t, "q\0\0"); }),
                  std::make_pair(null, locale == l.fixed2.get() ? 1 : 0)); // 71 00 is none there

        const Exact counted(text.substr(0, before_term));
        // Pointers into the block itself come back, so the expected places are byte offsets.
        EXPECT_EQ(_dlv_zm_mbschr(locale, counted, counted.size, b.c_str(), int(b.size())),
                  counted + at_b);
        // For a single character the two counts may differ in kind: a counted text with a
        // terminated character here, the reverse in the next call. Two strings mixed like that are
        // refused with 56.
        EXPECT_EQ(_dlv_zm_mbsrchr(locale, counted, counted.size, a.c_str(), -1),
                  counted + before_term - int(a.size()));
        EXPECT_EQ(_dlv_zm_mbschr(locale, t, -1, c.c_str(), int(c.size())), t + at_b + b.size());
        // The count ends where the first b begins.
        EXPECT_EQ(outcome(locale,
                          [&] {
                              return _dlv_zm_mbschr(locale, counted, at_b, b.c_str(),
                                                    int(b.size()));
                          }),
                  std::make_pair(null, 0));

        EXPECT_EQ(zm_full_mbsmbs(locale, t, (c + b + term).c_str()), t + at_b + b.size());
        // An empty sub-string is found at the start of a text that has characters, but in an empty
        // text it is not found, with error 0.
        EXPECT_EQ(zm_full_mbsmbs(locale, t, term.c_str()), t);
        EXPECT_EQ(
            outcome(locale, [&] { return zm_full_mbsmbs(locale, term.c_str(), term.c_str()); }),
            std::make_pair(null, 0));
        EXPECT_EQ(
            outcome(locale, [&] { return zm_full_mbsmbs(locale, t, (a + a + term).c_str()); }),
            std::make_pair(null, 0));
        const Exact ba(b + a);
        // The first b is followed by c, so the pair b a matches only at the last b.
        EXPECT_EQ(_dlv_zm_mbsmbs(locale, counted, counted.size, ba, ba.size), counted + at_last_b);
        // The same bytes, one byte short of the count: they no longer fit.
        EXPECT_EQ(
            outcome(locale,
                    [&] { return _dlv_zm_mbsmbs(locale, counted, counted.size - 1, ba, ba.size); }),
            std::make_pair(null, 0));
        // A counted sub-string of no bytes matches at the start.
        EXPECT_EQ(_dlv_zm_mbsmbs(locale, counted, counted.size, ba, 0), counted.data.get());
    }
}

// Bytes that match across a character boundary are no match.
TEST(MultibyteSearches, BytesAcrossCharactersDoNotMatch)
{
    const Locales l;
    const auto null = static_cast<const char *>(nullptr);
    zm_locale *euc = l.euc;
    // B0 A1 B0 A2: the bytes A1 B0 make the character A1 B0, but not here.
    const char *t = "\xB0\xA1\xB0\xA2";
    EXPECT_EQ(outcome(euc, [&] { return zm_full_mbsmbs(euc, t, "\xA1\xB0"); }),
              std::make_pair(null, 0));
    EXPECT_EQ(outcome(euc, [&] { return zm_full_mbschr(euc, t, "\xA1\xB0"); }),
              std::make_pair(null, 0));
    EXPECT_EQ(zm_full_mbschr(euc, t, "\xB0\xA2"), t + 2);
    // The given character must be whole.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbschr(euc, t, 4, "\xB0", 1); }),
              std::make_pair(null, 7));
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbschr(euc, t, 4, "\x80", 1); }),
              std::make_pair(null, 1));
    // Here the text is cut: its third byte is the first half of B0 A2.
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbschr(euc, t, 3, "\xB0\xA2", 2); }),
              std::make_pair(null, 7));

    // In the two-byte set the byte 41 follows 00 and 30, and only 00 41 is the character A.
    zm_locale *fixed2 = l.fixed2;
    const std::string two = "\x30\x41\0\x41\0\0"s;
    // The match is at offset 2. The byte 41 at offset 1 is the second half of the character 30 41.
    EXPECT_EQ(zm_full_mbschr(fixed2, two.c_str(), "\0\x41\0\0"), two.c_str() + 2);
    EXPECT_EQ(outcome(fixed2, [&] { return zm_full_mbsmbs(fixed2, two.c_str(), "\x41\0\0\0"); }),
              std::make_pair(null, 1)); // 41 00 is no character
    const Exact odd("\x41\0"s);
    EXPECT_EQ(outcome(fixed2, [&] { return _dlv_zm_mbsmbs(fixed2, two.c_str(), 4, odd, 2); }),
              std::make_pair(null, 1));
    // The same character with a count instead of a terminator is found at the same offset.
    const Exact a("\0\x41"s);
    EXPECT_EQ(_dlv_zm_mbsmbs(fixed2, two.c_str(), 4, a, 2), two.c_str() + 2);

    // Counted single-byte sub-strings: zeros are compared like any byte.
    zm_locale *latin1 = l.latin1;
    const Exact text("A\0YA\0X"s);
    const Exact sub("A\0X"s);
    // The first "A 0" goes on with Y, so the match is at 3. A count of 3 in the next call leaves
    // only that first group.
    EXPECT_EQ(_dlv_zm_mbsmbs(latin1, text, text.size, sub, sub.size), text + 3);
    EXPECT_EQ(outcome(latin1, [&] { return _dlv_zm_mbsmbs(latin1, text, 3, sub, sub.size); }),
              std::make_pair(null, 0));
    // With a count of 1 the zero byte is a character to look for: the first is at index 1, the
    // last at 4.
    EXPECT_EQ(_dlv_zm_mbschr(latin1, text, text.size, "\0", 1), text + 1);
    EXPECT_EQ(_dlv_zm_mbsrchr(latin1, text, text.size, "\0", 1), text + 4);
}

TEST(MultibyteSets, WideValuesOfStringAndSet)
{
    const Locales l;
    const auto null = static_cast<const char *>(nullptr);
    for (const auto &[locale, a, b, c, term] : samples(l)) {
        SCOPED_TRACE(locale->codeset_names[ZM_LC_CTYPE]);
        // Spans are counted in characters, so the same numbers hold for all three locales although
        // the texts differ in bytes; only the pointers depend on the sizes.
        const std::string text = a + b + b + c + a + term;
        const char *t = text.c_str();
        const std::string ab = a + b + term;
        EXPECT_EQ(zm_full_mbsspn(locale, t, ab.c_str()), 3);
        EXPECT_EQ(zm_full_mbscspn(locale, t, (c + term).c_str()), 3);
        // An empty terminated set stops nothing, so all five characters are counted.
        EXPECT_EQ(zm_full_mbscspn(locale, t, term.c_str()), 5);
        // The order within the set does not matter: b comes earlier in the text than c and is the
        // hit.
        EXPECT_EQ(zm_full_mbspbrk(locale, t, (c + b + term).c_str()), t + a.size());
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mbspbrk(locale, t, term.c_str()); }),
                  std::make_pair(null, 0));

        const Exact counted(text.substr(0, text.size() - term.size()));
        // One block serves as three sets, chosen by start and count, and with nothing after it
        // that could end a set by accident.
        const Exact set(a + c); // {a} in its first bytes, {c} in the others
        const char *only_c = set + a.size();
        const int c_bytes = int(c.size());
        // Only the first character belongs to {a}, so the run ends after 1. With {c} it takes
        // three characters to meet one, and with both none.
        EXPECT_EQ(_dlv_zm_mbsspn(locale, counted, counted.size, set, int(a.size())), 1);
        EXPECT_EQ(_dlv_zm_mbscspn(locale, counted, counted.size, only_c, c_bytes), 3);
        EXPECT_EQ(_dlv_zm_mbscspn(locale, counted, counted.size, set, set.size), 0);
        // The place is given in bytes: a and two b, which is 1 + 2 + 2 = 5 in the EUC-like locale.
        EXPECT_EQ(_dlv_zm_mbspbrk(locale, counted, counted.size, only_c, c_bytes),
                  counted + int((a + b + b).size()));
        // The count covers only the first a, so c is not reached; that is no error.
        EXPECT_EQ(outcome(locale,
                          [&] {
                              return _dlv_zm_mbspbrk(locale, counted, int(a.size()), only_c,
                                                     c_bytes);
                          }),
                  std::make_pair(null, 0));
        EXPECT_EQ(_dlv_zm_mbsspn(locale, t, -1, ab.c_str(), -1), 3);
        // An empty counted set is no set.
        EXPECT_EQ(_dlv_zm_mbscspn(locale, counted, counted.size, set, 0), -1);
        EXPECT_EQ(_dlv_zm_mbspbrk(locale, counted, counted.size, set, 0), null);
    }

    zm_locale *euc = l.euc;
    // The same cut character gives 7 in the searched string but 1 in the set.
    const Exact cut("a\xB0");
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbsspn(euc, cut, 2, "a", 1); }),
              std::make_pair(-1, 7));
    EXPECT_EQ(outcome(euc, [&] { return _dlv_zm_mbsspn(euc, "aa", 2, cut, 2); }),
              std::make_pair(-1, 1));
    EXPECT_EQ(outcome(euc, [&] { return zm_full_mbscspn(euc, "a\x80", "b"); }),
              std::make_pair(-1, 1));
    EXPECT_EQ(outcome(euc, [&] { return zm_full_mbscspn(euc, "a", "\x80"); }),
              std::make_pair(-1, 1));
    // Zero bytes of a counted string are values too.
    zm_locale *latin1 = l.latin1;
    const Exact zero("ab\0c"s);
    // The zero byte is the only member of the set and stands at index 2. With all four values in
    // the set the whole string is spanned, the zero included.
    EXPECT_EQ(_dlv_zm_mbscspn(latin1, zero, zero.size, "\0"s.data(), 1), 2);
    EXPECT_EQ(_dlv_zm_mbsspn(latin1, zero, zero.size, "cba\0"s.data(), 4), 4);
}

TEST(MultibyteSets, ArraysAreFreedOnEveryPath)
{
    const Locales l;
    // The count before the first call is kept in `before`, so only what the call itself allocates
    // is compared.
    CountingAllocator memory;
    zm_locale *euc = l.euc;
    // Ten characters: the terminated set's array of one value doubles four times.
    const std::string set = "abcd\xB0\xA1\x8F\xA1\xA1"
                            "efgh";
    const std::string text = "hg\xB0\xA1x";
    const size_t before = memory.allocations();
    // h, g and B0 A1 are members and x is not. Five allocations are the first array and its
    // doublings to 2, 4, 8 and 16 values.
    EXPECT_EQ(zm_full_mbsspn(euc, text.c_str(), set.c_str()), 3);
    EXPECT_EQ(memory.allocations() - before, 5u);
    EXPECT_EQ(zm_full_mbscspn(euc, "a\x80", set.c_str()), 0); // found before the bad byte
    // The x is no member, so the search goes on to the bad byte and fails. The set's array exists
    // by then and has to be released on this way out too.
    EXPECT_EQ(zm_full_mbscspn(euc, "x\x80", set.c_str()), -1);
    // The set is converted as a whole before the search, so a bad byte at its end makes the call
    // fail.
    EXPECT_EQ(zm_full_mbspbrk(euc, text.c_str(), "ab\x80"), nullptr);
    EXPECT_EQ(_dlv_zm_mbscspn(euc, "x\x80", 2, set.c_str(), int(set.size())), -1);
    EXPECT_EQ(_dlv_zm_mbscspn(euc, "xy", 2, "a\xB0", 2), -1);
    // Checked after successes, failures in the string and failures in the set, so a way out that
    // kept its array would show here.
    EXPECT_EQ(memory.live_blocks(), 0u);
    // A call that gets no memory must report 3, and one that gets through must give the right
    // answer, 2, for x and y before B0 A1. The returned bool says which of the two happened.
    memory.refuse_each_allocation([&] {
        const int result = zm_full_mbscspn(euc, "xy\xB0\xA1", set.c_str());
        if (result < 0)
            EXPECT_EQ(euc->error, 3);
        else
            EXPECT_EQ(result, 2);
        return result >= 0;
    });
    // The counted set takes the same treatment; x is the last character of the text, so getting
    // through means a non-null place.
    memory.refuse_each_allocation(
        [&] { return _dlv_zm_mbspbrk(euc, text.c_str(), int(text.size()), "x", 1) != nullptr; });
}

TEST(TrailingBlanks, CountedLengthInCharacters)
{
    const Locales l;
    // The result counts characters: a and B0 A1 are two, though they take three bytes.
    EXPECT_EQ(_dlv_zm_mbsntslen(l.euc, "a\xB0\xA1  ", -1), 2);
    // Six bytes end after A1 A1, so both blanks at the end are dropped and 2 remain. With eight
    // bytes the x stands last, the blanks before it count, and the length is 6.
    EXPECT_EQ(_dlv_zm_mbsntslen(l.euc, "a\xB0\xA1 \xA1\xA1 x", 6), 2); // A1 A1 is a blank too
    EXPECT_EQ(_dlv_zm_mbsntslen(l.euc, "a\xB0\xA1 \xA1\xA1 x", 8), 6);
    // Only the last blank goes. The zero byte ends the dropping, so the blank before it counts and
    // 3 remain.
    EXPECT_EQ(_dlv_zm_mbsntslen(l.latin1, "a \0 "s.data(), 4), 3); // a zero byte is no blank
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_mbsntslen(l.euc, "a\xB0", 2); }),
              std::make_pair(-1, 7));
}

} // namespace

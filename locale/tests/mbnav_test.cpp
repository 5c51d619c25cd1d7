// Lengths, stepping, widths and trailing blanks over the test locales.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/tests/test_locales.h"

#include <gmock/gmock.h>

namespace
{

using namespace std::string_literals;
using test::TestLocale;

using test::Locales;

// The result of a call and the error that it left, from a cleared error word.
template <typename Call> std::pair<int, int> outcome(zm_locale *locale, Call call)
{
    // An error stays in the locale until something clears it, so without this a call that sets
    // none would seem to have left the previous one.
    locale->error = 0;
    const int result = call();
    return {result, locale->error};
}

TEST(Lengths, OfOneCharacter)
{
    const Locales l;
    // The two functions differ only for the zero character: zm_full_mblen gives 0, the _dlv_ form
    // its length, 1 or 2. Error 7 means that n ends before the character does, as for B0 A1 with n
    // 1; error 1 means bytes that form no character, as for B0 41, however large n is.
    const struct {
        zm_locale *locale;
        std::string bytes;
        int n;
        std::pair<int, int> full, counted; // zm_full_mblen, _dlv_zm_full_mblen: result, error
    } cases[] = {
        {l.latin1, "\0"s, 1, {0, 0}, {1, 0}},       {l.latin1, "A", 1, {1, 0}, {1, 0}},
        {l.latin1, "A", 0, {-1, 7}, {-1, 7}},       {l.euc, "\0"s, 1, {0, 0}, {1, 0}},
        {l.euc, "\xB0\xA1", 2, {2, 0}, {2, 0}},     {l.euc, "\xB0\xA1", 1, {-1, 7}, {-1, 7}},
        {l.euc, "\x8F\xA1\xA1", 3, {3, 0}, {3, 0}}, {l.euc, "\x8F\xA1\xA1", 2, {-1, 7}, {-1, 7}},
        {l.euc, "\x80", 4, {-1, 1}, {-1, 1}},       {l.euc, "\xB0\x41", 4, {-1, 1}, {-1, 1}},
        {l.fixed2, "\0\0"s, 2, {0, 0}, {2, 0}},     {l.fixed2, "\0A"s, 2, {2, 0}, {2, 0}},
        {l.fixed2, "\0"s, 1, {-1, 7}, {-1, 7}},     {l.fixed2, "\x05\x00"s, 2, {-1, 1}, {-1, 1}},
    };
    for (const auto &[locale, bytes, n, full, counted] : cases) {
        // PrintToString escapes the bytes, so a failure can be read even for zero or non-ASCII
        // input.
        SCOPED_TRACE(testing::PrintToString(bytes) + " n=" + std::to_string(n));
        EXPECT_EQ(outcome(locale, [&] { return zm_full_mblen(locale, bytes.data(), n); }), full);
        EXPECT_EQ(outcome(locale, [&] { return _dlv_zm_full_mblen(locale, bytes.data(), n); }),
                  counted);
    }
    // A null text is no error and gives 0.
    EXPECT_EQ(zm_full_mblen(l.euc, nullptr, 4), 0);
    // The length comes from the value: 0x8FA1A1 fills three bytes. In the two-byte locale even 'A'
    // takes 2, and the single-byte locale answers 1 without looking at the value, even for 0x141.
    EXPECT_EQ(zm_wclen(l.euc, 0x8FA1A1), 3);
    EXPECT_EQ(zm_wclen(l.fixed2, 'A'), 2);
    EXPECT_EQ(zm_wclen(l.latin1, 0x141), 1);
    EXPECT_EQ(outcome(l.euc, [&] { return zm_wclen(l.euc, 0x80); }), std::make_pair(-1, 1));

    const zm_wchar wide[] = {'a', 0xB0A1, 0};
    EXPECT_EQ(zm_wcslen(wide), 2);
    // Bytes include the terminator, unlike the length: (2 + 1) values of 4 bytes are 12.
    EXPECT_EQ(zm_wcsbytes(wide), 12);
}

TEST(Lengths, OfStringsAndTerminators)
{
    const Locales l;
    // The characters take 1, 2, 2 and 3 bytes. That is 4 characters in 8 bytes, or 9 bytes with
    // the terminator, which zm_mbsbytes counts.
    const char *mixed = "a\xB0\xA1\x8E\xB1\x8F\xA1\xA1";
    EXPECT_EQ(zm_mbsbytes(l.euc, mixed), 9);
    EXPECT_EQ(_zm_im_mbslen(l.euc, mixed), 4);
    EXPECT_EQ(_dlv_zm_im_mbfslen(l.euc, mixed, -1), 4);
    // Three bytes hold "a" and B0 A1. With a count of 2 the second character is cut in half, which
    // this function reports as invalid, error 1, and not as too short.
    EXPECT_EQ(_dlv_zm_im_mbfslen(l.euc, mixed, 3), 2);
    EXPECT_EQ(_dlv_zm_im_mbfslen(l.euc, "a\0b", 3), 3); // a zero byte is a character here
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_im_mbfslen(l.euc, mixed, 2); }),
              std::make_pair(-1, 1));
    // -1 asks for the length up to the terminator; other negative counts are refused with error 9.
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_im_mbfslen(l.euc, mixed, -2); }),
              std::make_pair(-1, 9));
    // On invalid text this one returns 0 while _zm_im_mbslen returns -1. Both leave error 1.
    EXPECT_EQ(outcome(l.euc, [&] { return zm_mbsbytes(l.euc, "a\x80"); }), std::make_pair(0, 1));
    EXPECT_EQ(outcome(l.euc, [&] { return _zm_im_mbslen(l.euc, "a\x80"); }), std::make_pair(-1, 1));

    EXPECT_EQ(zm_mbsbytes(l.latin1, "\xFF\x80"), 3);
    EXPECT_EQ(_zm_im_mbslen(l.latin1, "\xFF\x80"), 2);

    // Two characters of 2 bytes and a terminator of 2 bytes make the 6 below.
    const std::string two = test::two_byte_text("ab") + "\0\0"s;
    EXPECT_EQ(zm_mbsbytes(l.fixed2, two.data()), 6);
    EXPECT_EQ(_zm_im_mbslen(l.fixed2, two.data()), 2);
    // Four bytes are two characters here, a zero one and 'a'. A zero byte at an odd place must not
    // be taken for an end.
    EXPECT_EQ(_dlv_zm_im_mbfslen(l.fixed2, "\0\0\0a"s.data(), 4), 2);
    EXPECT_EQ(zm_mbsbytes(l.fixed2, "\0\0\0"), 2);
    // The filler shows that zm_mbsterm writes the two bytes of this locale's terminator and
    // nothing after them.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(zm_mbsterm(l.fixed2, buffer), 2);
    EXPECT_EQ(std::string(buffer, 4), "\0\0xx"s);
    EXPECT_EQ(zm_ismbsterm(l.fixed2, buffer), 2);
    // The first byte is zero but the pair is the letter A, so both bytes must be looked at.
    EXPECT_EQ(zm_ismbsterm(l.fixed2, "\0A"), 0);
    EXPECT_EQ(zm_ismbsterm(l.euc, ""), 1);
}

TEST(Stepping, NextPreviousAndContaining)
{
    const Locales l;
    // "a" is at offset 0, the two-byte character at 1, "b" at 3 and the terminator at 4. The
    // literal is split because a hex escape takes in as many hex digits as follow, and b is one.
    const char *text = "a\xB0\xA1"
                       "b";
    EXPECT_EQ(zm_full_mbsnext(l.euc, text + 1), text + 3);
    EXPECT_EQ(zm_full_mbsnext(l.euc, "\x8F\xA1\xA1") - 3, std::string_view("\x8F\xA1\xA1").data());
    // The last argument is the number of bytes available. Two are just enough for this character;
    // with 1 the call fails with error 7, as the table below has it.
    EXPECT_EQ(_dlv_zm_full_mbsnext(l.euc, text + 1, 2), text + 3);
    // Going back from the start of the text gives error 5, since nothing lies before it. Going
    // back from text + 2 gives 7, since that position is inside the character that runs from 1 to
    // 3.
    const std::pair<std::function<const char *()>, int> failures[] = {
        {[&] { return zm_full_mbsnext(l.euc, "\x80"); }, 1},
        {[&] { return _dlv_zm_full_mbsnext(l.euc, text + 1, 1); }, 7},
        {[&] { return _dlv_zm_full_mbsnext(l.euc, text, 0); }, 7},
        {[&] { return zm_full_mbsprev(l.euc, text, text); }, 5},
        {[&] { return zm_full_mbsprev(l.euc, text, text + 2); }, 7},
        {[&] {
             return zm_full_mbsprev(l.euc,
                                    "\x80"
                                    "a",
                                    std::string_view("\x80"
                                                     "a")
                                        .end());
         },
         1},
    };
    for (const auto &[call, error] : failures) {
        // The calls return pointers, so null is turned into -1 to fit outcome().
        EXPECT_EQ(outcome(l.euc, [&] { return call() == nullptr ? -1 : 0; }),
                  std::make_pair(-1, error));
    }
    // The start of the text is passed along because a byte such as A1 does not show by itself
    // whether it begins or ends a character.
    EXPECT_EQ(zm_full_mbsprev(l.euc, text, text + 3), text + 1);
    EXPECT_EQ(zm_full_mbsprev(l.euc, text, text + 4), text + 3);
    // In the single-byte locale the same bytes are separate characters, so the step is one byte,
    // to the middle of what is one character in the other.
    EXPECT_EQ(zm_full_mbsprev(l.latin1, text, text + 2), text + 1);

    // The offset into the character that holds a position, also beyond a terminator.
    const char *with_zero = "a\xB0\xA1\0\x8F\xA1\xA1";
    // Position, expected offset, expected length. Position 6 is the third byte of the character
    // that begins at 4, so its offset is 2 and its length 3; the zero byte at 3 counts as a
    // character of length 1.
    const std::tuple<int, int, int> offsets[] = {{0, 0, 1}, {2, 1, 2}, {3, 0, 1}, {6, 2, 3}};
    for (const auto &[position, offset, length] : offsets) {
        int found = -1;
        EXPECT_EQ(zm_full_charoffset(l.euc, with_zero, with_zero + position, &found), offset);
        EXPECT_EQ(found, length) << position;
    }
    int found = -1;
    l.euc->error = 0;
    // A position before the start is refused, and the length is set to 0 instead of keeping its
    // old value.
    EXPECT_EQ(zm_full_charoffset(l.euc, text + 1, text, &found), -1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(l.euc->error, 7);
    EXPECT_EQ(zm_full_charoffset(l.euc, "\x80", "\x80", &found), -1);
    EXPECT_EQ(l.euc->error, 1);
}

TEST(Stepping, NthCharacterAndItsReplacement)
{
    const Locales l;
    const char *text = "a\xB0\xA1"
                       "b";
    EXPECT_EQ(zm_full_getmbsi(l.euc, text, 0), text);
    EXPECT_EQ(zm_full_getmbsi(l.euc, text, 2), text + 3);
    // Characters are counted from 0, so 3 names the terminator, which may still be asked for. One
    // further gives error 9, and a negative index error 4.
    EXPECT_EQ(zm_full_getmbsi(l.euc, text, 3), text + 4); // the terminator
    for (const auto &[n, error] : {std::pair{4, 9}, {-1, 4}}) {
        l.euc->error = 0;
        EXPECT_EQ(zm_full_getmbsi(l.euc, text, n), nullptr);
        EXPECT_EQ(l.euc->error, error);
    }
    const char *abc = "abc";
    EXPECT_EQ(zm_full_getmbsi(l.latin1, abc, 3), abc + 3);
    EXPECT_EQ(zm_full_getmbsi(l.latin1, abc, 4), nullptr);

    CountingAllocator allocator;
    // The replacement happens in place, so the buffer needs spare room: putting three bytes where
    // two were moves "b" and the terminator up by one.
    char buffer[16] = "a\xB0\xA1"
                      "b";
    EXPECT_EQ(zm_full_putmbsi(l.euc, buffer, 1, "\x8F\xA1\xA2"), buffer + 1);
    EXPECT_STREQ(buffer, "a\x8F\xA1\xA2"
                         "b");
    // Now three bytes shrink to one, and the tail has to move down by two.
    EXPECT_EQ(zm_full_putmbsi(l.euc, buffer, 1, "c"), buffer + 1);
    EXPECT_STREQ(buffer, "acb");
    l.euc->error = 0;
    EXPECT_EQ(zm_full_putmbsi(l.euc, buffer, 3, "d"), nullptr); // the terminator stays
    EXPECT_EQ(l.euc->error, 9);
    EXPECT_EQ(zm_full_putmbsi(l.euc, buffer, 0, "\x80"), nullptr);
    EXPECT_EQ(l.euc->error, 1);
    EXPECT_EQ(zm_full_putmbsi(l.euc, buffer, 0, nullptr), nullptr);
    EXPECT_EQ(l.euc->error, 2);
    // None of the three refusals, for the index, the invalid character and the null one, has
    // touched the text.
    EXPECT_STREQ(buffer, "acb");
    allocator.refuse_each_allocation([&] {
        l.latin1->error = 0;
        // Set up anew in each run, so an earlier run cannot affect the comparison. A refused
        // allocation must leave "abc" whole, with error 3; there is no half-done replacement.
        char latin1[8] = "abc";
        const bool replaced = zm_full_putmbsi(l.latin1, latin1, 2, "X") != nullptr;
        EXPECT_STREQ(latin1, replaced ? "abX" : "abc");
        EXPECT_EQ(l.latin1->error, replaced ? 0 : 3);
        return replaced;
    });

    std::string two = test::two_byte_text("abc") + "\0\0"s;
    // Character 1 starts at byte 2. The new one has the same length, so the bytes after it stay
    // where they are.
    EXPECT_EQ(zm_full_putmbsi(l.fixed2, two.data(), 1, "\x03\x91"), two.data() + 2);
    EXPECT_EQ(two, "\0a\x03\x91\0c\0\0"s);
}

TEST(Widths, FullWidthCharactersTakeTwoColumns)
{
    const Locales l;
    // Locale, value, width, error. Width does not follow from the byte count: 0x8EB1 has two bytes
    // but one column, 0x8FB0A1 three bytes and two columns. Control characters and values that are
    // no character both give -1 with error 7, and 0 has width 0 without an error.
    const std::tuple<zm_locale *, zm_wchar, int, int> cases[] = {
        {l.euc, 0, 0, 0},         {l.euc, 'a', 1, 0},       {l.euc, 0xB0A1, 2, 0},
        {l.euc, 0x8FB0A1, 2, 0},  {l.euc, 0x8EB1, 1, 0},    {l.euc, 0x01, -1, 7},
        {l.euc, 0x80, -1, 7},     {l.fixed2, 0x3042, 1, 0}, {l.latin1, 0xE9, 1, 0},
        {l.latin1, 0x141, -1, 7}, {l.latin1, '\t', -1, 7},
    };
    for (const auto &[locale, value, width, error] : cases)
        EXPECT_EQ(outcome(locale, [&] { return zm_wcwidth(locale, value); }),
                  std::make_pair(width, error))
            << value;

    // The widths are 1, 2 and 1, so the whole text takes 4 columns; a limit of 10 beyond its end
    // does no harm, because the terminator stops the count.
    const char *text = "a\xB0\xA1\x8E\xB1";
    EXPECT_EQ(zm_mbwidth(l.euc, text + 1), 2);
    EXPECT_EQ(zm_mbwidth(l.euc, ""), 0);
    EXPECT_EQ(zm_mbswidth(l.euc, text, 10), 4);
    EXPECT_EQ(zm_mbswidth(l.euc, text, 2), 3);
    EXPECT_EQ(zm_mbspwidth(l.euc, text, text + 2), 3); // the character that starts before the end
    EXPECT_EQ(zm_mbspwidth(l.euc, text, text + 1), 1);
    // An invalid byte in text gives error 1, unlike the same value passed to zm_wcwidth, which
    // gives 7.
    EXPECT_EQ(outcome(l.euc, [&] { return zm_mbswidth(l.euc, "a\x80", 5); }),
              std::make_pair(-1, 1));
    EXPECT_EQ(outcome(l.euc, [&] { return zm_mbspwidth(l.euc, text + 1, text); }),
              std::make_pair(-1, 5));
    EXPECT_EQ(outcome(l.euc, [&] { return zm_mbspwidth(l.euc, "a\n", "a\n" + 2); }),
              std::make_pair(-1, 7));

    // The 'b' after the zero must not be counted: the width stays 1 + 2 = 3 although the limit of
    // 4 includes it.
    const zm_wchar wide[] = {'a', 0xB0A1, 0, 'b'};
    // Null is accepted with a length of 0 but refused with error 2 for a length of 1.
    EXPECT_EQ(zm_wcswidth(l.euc, nullptr, 0), 0);
    EXPECT_EQ(zm_wcswidth(l.euc, wide, 4), 3);
    EXPECT_EQ(zm_wcswidth(l.euc, wide, 1), 1);
    EXPECT_EQ(zm_wcspwidth(l.euc, wide, wide + 4), 3);
    EXPECT_EQ(outcome(l.euc, [&] { return zm_wcswidth(l.euc, wide, -1); }), std::make_pair(-1, 4));
    EXPECT_EQ(outcome(l.euc, [&] { return zm_wcswidth(l.euc, nullptr, 1); }),
              std::make_pair(-1, 2));
    EXPECT_EQ(outcome(l.euc, [&] { return zm_wcspwidth(l.euc, wide + 1, wide); }),
              std::make_pair(-1, 5));
}

TEST(TrailingBlanks, EachFunctionItsOwnRule)
{
    const Locales l;
    for (zm_locale *locale : {l.latin1.get(), l.euc.get(), l.fixed2.get()}) {
        // The number of bytes that an ASCII character takes here: 1 in the first two locales and 2
        // in the third. Expected character counts are multiplied by it to get bytes.
        const int unit = zm_mb_loc_min(locale);
        const auto encode = [unit](const std::string &ascii) {
            // Two zero bytes end the text in either width. They are appended as a std::string
            // because a plain literal would stop at its first zero.
            return (unit == 2 ? test::two_byte_text(ascii) : ascii) + "\0\0"s;
        };
        // A tab at the end is kept by these functions, and a blank inside the text is too. The cut
        // is -1 where there is nothing to remove, since zm_mbsntstrunc then returns null instead
        // of a position.
        const std::tuple<std::string, int, int> cases[] = {
            // text, from zm_mbsntslen, where zm_mbsntstrunc cuts (-1: nothing)
            {"ab  ", 2, 2}, {"ab\t", 3, -1}, {"ab", 2, -1},
            {"a b", 3, -1}, {"  ", 0, 0},    {"", 0, -1},
        };
        for (const auto &[ascii, characters, cut] : cases) {
            SCOPED_TRACE(ascii + " in " + std::to_string(zm_mb_loc_max(locale)));
            std::string text = encode(ascii);
            EXPECT_EQ(zm_mbsntslen(locale, text.data()), characters);
            EXPECT_EQ(zm_mbsntsbytes(locale, text.data()), characters * unit);
            EXPECT_EQ(_dlv_zm_mbsntsbytes(locale, text.data(), -1), characters * unit);
            EXPECT_EQ(_dlv_zm_mbsntsbytes(locale, text.data(), int(ascii.size()) * unit),
                      characters * unit);
            // Comes last, because it writes a terminator into the text that the calls above
            // measure.
            char *result = zm_mbsntstrunc(locale, text.data());
            EXPECT_EQ(result, cut < 0 ? nullptr : text.data() + cut * unit);
            // Compares up to and including the new terminator and leaves out the old bytes behind
            // it. For "ab  " cut at 2 in the two-byte locale that is (2 + 1) * 2 = 6 bytes.
            const size_t kept = ((cut < 0 ? ascii.size() : cut) + 1) * unit;
            EXPECT_EQ(text.substr(0, kept),
                      encode(cut < 0 ? ascii : ascii.substr(0, cut)).substr(0, kept));
        }
    }
    // A zero byte within the count is an ordinary character, and it is no blank.
    EXPECT_EQ(_dlv_zm_mbsntsbytes(l.euc, "ab \0 "s.data(), 5), 4);
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_mbsntsbytes(l.euc, "ab", -2); }),
              std::make_pair(-1, 9));
    // The count ends inside a character. Here that is error 7, whereas _dlv_zm_im_mbfslen calls it
    // invalid, error 1.
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_mbsntsbytes(l.euc, "a\xB0\xA1", 2); }),
              std::make_pair(-1, 7));
    // The ideographic space is a blank too.
    EXPECT_EQ(zm_mbsntsbytes(l.euc, "a\xA1\xA1"), 1);
    EXPECT_EQ(outcome(l.euc, [&] { return zm_mbsntslen(l.euc, "a\x80"); }), std::make_pair(-1, 1));

    // The tab is space and cntrl: the wide length keeps it, the wide cut takes it.
    zm_wchar wide[] = {'a', 'b', '\t', 0};
    EXPECT_EQ(zm_wcsntslen(l.latin1, wide), 3);
    // With a count of 2 the tab lies outside the text, so nothing is left to trim.
    EXPECT_EQ(_dlv_zm_wcsntslen(l.latin1, wide, 2), 2);
    EXPECT_EQ(zm_wcsntstrunc(l.latin1, wide), wide + 2);
    EXPECT_THAT(wide, testing::ElementsAre('a', 'b', 0, 0));
    // Both the ordinary space and the ideographic one, 0xA1A1, are trailing blanks, which leaves
    // one character.
    zm_wchar spaced[] = {'a', ' ', 0xA1A1, 0};
    EXPECT_EQ(zm_wcsntslen(l.euc, spaced), 1);
    EXPECT_EQ(zm_wcsntstrunc(l.euc, spaced), spaced + 1);
    // After the cut above the text ends in 'a', so a second call finds nothing and returns null.
    EXPECT_EQ(zm_wcsntstrunc(l.euc, spaced), nullptr);
    EXPECT_EQ(outcome(l.euc, [&] { return _dlv_zm_wcsntslen(l.euc, wide, -2); }),
              std::make_pair(-1, 9));
}

} // namespace

// Conversions over every character of the test locales, their cut and room rules, and characters
// and lines on real files through the default stream hooks.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "testsupport/files.h"
#include "testsupport/locale_fixture.h"

#include <gmock/gmock.h>

namespace
{

using namespace std::string_literals;
using test::TestLocale;

// Tests below recognise a locale by comparing these addresses, so each function has to return the
// same object on every call.
const test::LocaleDescription *const ALL_LOCALES[] = {&test::latin1_locale(), &test::euc_locale(),
                                                      &test::fixed2_locale()};

TEST(Characters, ToWideAndBack)
{
    // The table below holds plain pointers to these locales, so they have to outlive it.
    const TestLocale euc(test::euc_locale());
    const TestLocale fixed2(test::fixed2_locale());
    // A positive n limits the bytes, -1 says that the text is terminated, and -2 is refused with
    // error 7. The value 0xDEAD marks rows where nothing may be stored. The zero character is
    // different: it returns 0 but does store a 0. An empty terminated text is error 7, as it has
    // no character to convert.
    const struct {
        zm_locale *locale;
        std::string bytes;
        int n;
        int result, error;
        zm_wchar value;
    } cases[] = {
        {euc, "A", 1, 1, 0, 0x41},
        {euc, "\0"s, 1, 0, 0, 0},
        {euc, "\xB0\xA1", 1, -1, 7, 0xDEAD},
        {euc, "\xB0\xA1", 2, 2, 0, 0xB0A1},
        {euc, "\x8F\xA1\xA1", -1, 3, 0, 0x8FA1A1},
        {euc, "", -1, -1, 7, 0xDEAD},
        {euc, "\x80", 1, -1, 1, 0xDEAD},
        {euc, "A\x80", -1, -1, 1, 0xDEAD}, // the terminated form measures the whole text first
        {euc, "A", -2, -1, 7, 0xDEAD},
        {fixed2, "\0A"s, 2, 2, 0, 0x41},
        {fixed2, "\0\0"s, -1, -1, 7, 0xDEAD},
    };
    for (const auto &[locale, bytes, n, result, error, value] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes) + " n=" + std::to_string(n));
        // The rows share two locales, so an error from the row before has to go.
        locale->error = 0;
        zm_wchar stored = 0xDEAD;
        EXPECT_EQ(_dlv_zm_full_mbtowc(locale, &stored, bytes.c_str(), n), result);
        EXPECT_EQ(locale->error, error);
        EXPECT_EQ(stored, value);
    }
    zm_wchar stored = 0xDEAD;
    // Null text gives 0 in both forms and leaves the output alone, as the unchanged marker shows.
    EXPECT_EQ(_dlv_zm_full_mbtowc(euc, &stored, nullptr, 1), 0);
    EXPECT_EQ(zm_full_mbtowc(euc, &stored, nullptr, 1), 0);
    EXPECT_EQ(stored, 0xDEADu);
    EXPECT_EQ(zm_full_mbtowc(euc, &stored, "A", 0), -1);
    EXPECT_EQ(euc->error, 7);

    char out[4] = {'-', '-', '-', '-'};
    // The high byte goes first, so 0x41 becomes 00 41. In the other locale the value 0x8FA1A2
    // gives its three bytes in that same order.
    EXPECT_EQ(zm_full_wctomb(fixed2, out, 0x41), 2);
    EXPECT_EQ(std::string(out, 2), "\0A"s);
    EXPECT_EQ(zm_full_wctomb(euc, out, 0x8FA1A2), 3);
    EXPECT_EQ(std::string(out, 3), "\x8F\xA1\xA2");
    euc->error = 0;
    // The last byte would be 0, which cannot end a three-byte character, so the value is refused
    // with error 1.
    EXPECT_EQ(zm_full_wctomb(euc, out, 0x8FA100), -1);
    EXPECT_EQ(euc->error, 1);
}

TEST(Characters, EveryCharacterRoundTrips)
{
    for (const test::LocaleDescription *description : ALL_LOCALES) {
        SCOPED_TRACE(description->file_name);
        const TestLocale locale(*description);
        std::string text;
        std::vector<zm_wchar> expected;
        for (const std::string &bytes : test::characters_of(*description)) {
            // Worked out by the test's own helper from the bytes, so the library is not checked
            // against itself.
            const zm_wchar value = test::wide_value(bytes);
            zm_wchar wide = 0xDEAD;
            char back[4];
            // The zero character is among those tried: it converts to 0 and returns 0, not its
            // length. Writing it back does return its length, which is why the expectation further
            // down has no such exception.
            ASSERT_EQ(zm_full_mbtowc(locale, &wide, bytes.data(), int(bytes.size())),
                      value ? int(bytes.size()) : 0);
            ASSERT_EQ(wide, value);
            ASSERT_EQ(zm_full_wctomb(locale, back, value), int(bytes.size()));
            ASSERT_EQ(std::string(back, bytes.size()), bytes);
            ASSERT_EQ(zm_full_mblen(locale, bytes.data(), 4), value ? int(bytes.size()) : 0);
            // Collected for the whole-text conversions that follow. The zero character stays out,
            // because it would end the terminated forms early.
            if (value != 0) {
                text += bytes;
                expected.push_back(value);
            }
        }
        const int count = int(expected.size());
        const int min_length = zm_mb_loc_min(locale);
        // The terminator is as long as the locale's shortest character, so two bytes in the
        // two-byte locale.
        text.append(min_length, '\0');
        // One place more than there are characters, for the closing 0. The filler proves that the
        // 0 was written by the conversion.
        std::vector<zm_wchar> wide(count + 1, 0xDEAD);
        EXPECT_EQ(_zm_im_mbstowcs(locale, wide.data(), text.data(), count + 1), count);
        EXPECT_EQ(wide.back(), 0u);
        wide.pop_back();
        EXPECT_EQ(wide, expected);
        const int bytes = int(text.size()) - min_length;
        // The counted form gets exactly as many places as there are characters. It writes no
        // closing 0, so it succeeds without room for one.
        EXPECT_EQ(_dlv_zm_im_mbfstowcfs(locale, wide.data(), text.data(), bytes, count), count);
        EXPECT_EQ(wide, expected);
        EXPECT_EQ(_zm_im_mbslen(locale, text.data()), count);

        expected.push_back(0);
        // Eight bytes more than needed, so the room cannot be what ends the conversion. The result
        // excludes the terminator, but the comparison after it includes the terminator.
        std::string back(text.size() + 8, '-');
        EXPECT_EQ(zm_full_wcstombs(locale, back.data(), expected.data(), int(back.size())), bytes);
        EXPECT_EQ(back.substr(0, text.size()), text);
        // Nothing in this round has cleared the error, so 0 here covers each conversion since the
        // locale was made.
        EXPECT_EQ(locale->error, 0);

        // The _is_ functions handle one byte per character, so they are tried just for locales
        // whose longest character has one byte. They must give the same results as the general
        // functions.
        if (zm_mb_loc_max(locale) == 1) {
            std::vector<zm_wchar> single(count + 1);
            EXPECT_EQ(_zm_is_mbstowcs(locale, single.data(), text.data(), count + 1), count);
            EXPECT_EQ(single, expected);
            EXPECT_EQ(_dlv_zm_is_mbfstowcfs(locale, single.data(), text.data(), bytes, count),
                      count);
            EXPECT_EQ(single, expected);
            // Exactly the size of the text with its terminator: the smallest room that still
            // succeeds.
            std::string single_back(text.size(), '-');
            EXPECT_EQ(_zm_is_wcstombs(locale, single_back.data(), expected.data(),
                                      int(single_back.size())),
                      bytes);
            EXPECT_EQ(single_back, text);
        }
    }
}

TEST(Strings, TheMaximumAndTheCounts)
{
    const TestLocale euc(test::euc_locale());
    const TestLocale latin1(test::latin1_locale());
    // The general functions run with one locale and the single-byte functions with the other,
    // under the same expectations, so the two families cannot drift apart.
    for (zm_locale *locale : {euc.get(), latin1.get()}) {
        const auto widen = locale == euc.get() ? _zm_im_mbstowcs : _zm_is_mbstowcs;
        const auto widen_counted =
            locale == euc.get() ? _dlv_zm_im_mbfstowcfs : _dlv_zm_is_mbfstowcfs;
        // The 9s show which places a call leaves untouched.
        zm_wchar out[4] = {9, 9, 9, 9};
        EXPECT_EQ(widen(locale, out, "ab", 2), 2);
        EXPECT_THAT(out, testing::ElementsAre('a', 'b', 9, 9)); // no 0 when the maximum is reached
        EXPECT_EQ(widen(locale, out, "ab", 3), 2);
        EXPECT_THAT(out, testing::ElementsAre('a', 'b', 0, 9));
        // A maximum of 0 is no error; it converts nothing and returns 0.
        EXPECT_EQ(widen(locale, out, "ab", 0), 0);
        EXPECT_EQ(widen_counted(locale, out, "a\0b"s.data(), 3, 4), 3); // zeros counted
        EXPECT_THAT(out, testing::ElementsAre('a', 0, 'b', 9));
        // The maximum ends the counted form as well: one of the two characters is converted, and
        // the return value says so.
        EXPECT_EQ(widen_counted(locale, out, "ab", 2, 1), 1);
        EXPECT_EQ(widen_counted(locale, out, "ab", 0, 4), 0);
    }
    zm_wchar out[4];
    euc->error = 0;
    EXPECT_EQ(_dlv_zm_im_mbfstowcfs(euc, out, "a\xB0\xA1", 2, 4), -1); // cut off: invalid
    EXPECT_EQ(euc->error, 1);
    euc->error = 0;
    // The lead byte is followed by the terminator, which cannot be a second byte, so the text is
    // invalid rather than too short.
    EXPECT_EQ(_zm_im_mbstowcs(euc, out, "a\xB0", 4), -1);
    EXPECT_EQ(euc->error, 1);
}

TEST(Strings, ARoomThatEndsCutsTheOutputAndSaysSo)
{
    const TestLocale euc(test::euc_locale());
    const TestLocale latin1(test::latin1_locale());
    const TestLocale fixed2(test::fixed2_locale());
    const zm_wchar wide[] = {'a', 0xB0A1, 0};
    // Count -1 means text ended by 0. A character is written whole or not at all: with room 2, "a"
    // fits and B0 A1 does not, so the result is 1 with error 14. Text that fits without its
    // terminator also gives 14, as with room 3, but the counted form writes no terminator and
    // needs no room for it. An invalid value returns -1 and leaves what was already written.
    const struct {
        zm_locale *locale;
        // The counted general and single-byte functions share this signature, so one table can
        // drive both.
        decltype(_dlv_zm_full_wcstombs) *convert;
        std::vector<zm_wchar> text;
        int count, size;
        int result, error;
        std::string output; // with '-' where nothing was written
    } cases[] = {
        {euc, _dlv_zm_full_wcstombs, {'a', 0xB0A1, 0}, -1, 2, 1, 14, "a---"},
        {euc, _dlv_zm_full_wcstombs, {'a', 0xB0A1, 0}, -1, 3, 3, 14, "a\xB0\xA1-"},
        {euc, _dlv_zm_full_wcstombs, {'a', 0xB0A1, 0}, -1, 4, 3, 0, "a\xB0\xA1\0"s},
        {euc, _dlv_zm_full_wcstombs, {'a', 0, 'b'}, 3, 4, 3, 0, "a\0b-"s},
        {euc, _dlv_zm_full_wcstombs, {'a', 0xB0A1}, 2, 2, 1, 14, "a---"},
        {euc, _dlv_zm_full_wcstombs, {'a'}, 0, 4, 0, 0, "----"},
        {euc, _dlv_zm_full_wcstombs, {'a', 0x80, 0}, -1, 4, -1, 1, "a---"},
        {fixed2, _dlv_zm_full_wcstombs, {'A', 0}, -1, 4, 2, 0, "\0A\0\0"s},
        {fixed2, _dlv_zm_full_wcstombs, {'A', 0}, -1, 3, 2, 14, "\0A--"s},
        {latin1, _dlv_zm_full_wcstombs, {'a', 0x100, 0}, -1, 4, -1, 1, "a---"},
        {latin1, _dlv_zm_is_wcstombs, {'a', 'b', 0}, -1, 2, 2, 14, "ab--"},
        {latin1, _dlv_zm_is_wcstombs, {'a', 'b', 0}, -1, 3, 2, 0, "ab\0-"s},
        {latin1, _dlv_zm_is_wcstombs, {'a', 0, 'b'}, 3, 3, 3, 0, "a\0b-"s},
        {latin1, _dlv_zm_is_wcstombs, {'a', 'b'}, 2, 1, 1, 14, "a---"},
        {latin1, _dlv_zm_is_wcstombs, {'a', 0x100, 0}, -1, 4, -1, 1, "a---"},
    };
    for (const auto &[locale, convert, text, count, size, result, error, output] : cases) {
        SCOPED_TRACE(testing::PrintToString(output));
        locale->error = 0;
        // Filled so that the comparison shows each byte left unwritten as well as those written.
        std::string out(4, '-');
        EXPECT_EQ(convert(locale, out.data(), text.data(), count, size), result);
        EXPECT_EQ(locale->error, error);
        EXPECT_EQ(out, output);
    }
    char out[4];
    EXPECT_EQ(zm_full_wcstombs(euc, out, wide, 4), 3);
    // The second value does not fit a single byte, but the room ends after 'a', so it is never
    // reached: the result is 1 and not -1.
    EXPECT_EQ(_zm_is_wcstombs(latin1, out, wide, 1), 1);
}

// A caller's byte reader over a string, and a writer that fails after `room` bytes.
struct Bytes {
    // Serves as input for read and collects the output of write.
    std::string text;
    // Larger than any text written here, so writing fails only in tests that set a smaller room.
    size_t room = 100;
    size_t position = 0;

    // The library passes back the pointer that was given to zm_getmb, so self must point to a
    // Bytes. -1 means that there is no more input.
    static int ZM_API read(void *self)
    {
        auto &bytes = *static_cast<Bytes *>(self);
        // Goes through uint8_t because a plain char may be signed: FF would then come out as -1
        // and look like the end.
        return bytes.position < bytes.text.size()
                   ? static_cast<uint8_t>(bytes.text[bytes.position++])
                   : -1;
    }
    static int ZM_API write(int byte, void *self)
    {
        auto &bytes = *static_cast<Bytes *>(self);
        // Checked before the byte is added, so with a room of 1 the first byte gets through and
        // the second one fails.
        if (bytes.text.size() >= bytes.room)
            return -1;
        bytes.text += static_cast<char>(byte);
        return 0;
    }
};

TEST(CallerIo, ReadsAndWritesOneCharacter)
{
    const TestLocale euc(test::euc_locale());
    // An end before the first byte is error 16, an end inside a character error 7. The count
    // includes the bytes read before a failure: for B0 20 it is 2, because the second byte had to
    // be read to find it invalid.
    const std::tuple<std::string, int, int, int> reads[] = {
        // input, result, error, count
        {"\xB0\xA1"
         "b",
         0, 0, 2},
        {"", -1, 16, 0},
        {"\xB0", -1, 7, 1},
        {"\x80", -1, 1, 1},
        {"\xB0\x20", -1, 1, 2},
    };
    for (const auto &[input, result, error, count] : reads) {
        SCOPED_TRACE(testing::PrintToString(input));
        Bytes bytes{input};
        char buffer[4];
        int got = -1;
        euc->error = 0;
        EXPECT_EQ(zm_getmb(euc, buffer, Bytes::read, &bytes, &got), result);
        EXPECT_EQ(euc->error, error);
        EXPECT_EQ(got, count);
        // Equal to the reported count, so the caller can go on reading at the next character
        // without having lost a byte.
        EXPECT_EQ(bytes.position, size_t(count)); // nothing read beyond the character
    }

    // The plain form writes nothing for the zero character, and the counted form writes it. A
    // character that is invalid or longer than n is refused before any output, but a writer that
    // fails midway leaves the first byte written, with count 1 and error 13.
    const std::tuple<std::string, int, bool, size_t, int, int, std::string> writes[] = {
        // character, n, counted form, room, result, error, written
        {"\xB0\xA1", -1, false, 100, 0, 0, "\xB0\xA1"},
        {"\0"s, -1, false, 100, 0, 0, ""},
        {"\0"s, 1, true, 100, 0, 0, "\0"s},
        {"\xB0\xA1", 1, false, 100, -1, 7, ""},
        {"\x80", -1, false, 100, -1, 1, ""},
        {"\xB0\xA1", -1, false, 1, -1, 13, "\xB0"},
    };
    for (const auto &[character, n, counted, room, result, error, written] : writes) {
        SCOPED_TRACE(testing::PrintToString(character));
        Bytes bytes{"", room};
        int count = -1;
        euc->error = 0;
        // The two forms have the same signature and differ here in how they treat the zero
        // character.
        const auto put = counted ? _dlv_zm_putmb : zm_putmb;
        EXPECT_EQ(put(euc, character.data(), n, Bytes::write, &bytes, &count), result);
        EXPECT_EQ(euc->error, error);
        EXPECT_EQ(bytes.text, written);
        EXPECT_EQ(count, int(written.size()));
    }
}

// Files through the default hooks, read back character by character and line by line.
class Streams : public testing::Test
{
protected:
    // Closing the stream is left to the test, through _zm_ext_fclose.
    zm_stream open(const std::string &content)
    {
        // A new name each time, because a test may hold two streams open at once.
        const std::string path = dir_ / ("file" + std::to_string(files_++));
        test::write_file(path, content);
        // Binary mode, so that no newline translation changes bytes that belong to a two-byte
        // character.
        const zm_stream stream = _zm_ext_fopen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        return stream;
    }

    const test::TempDir dir_;
    int files_ = 0;
};

TEST_F(Streams, LinesAndCharactersInEachLocale)
{
    for (const test::LocaleDescription *description : ALL_LOCALES) {
        SCOPED_TRACE(description->file_name);
        const TestLocale locale(*description);
        // Whether a character takes two bytes. Text, terminators and buffer sizes below follow
        // from it.
        const bool two = zm_mb_loc_min(locale) == 2;
        const auto text = [two](const std::string &ascii) {
            return two ? test::two_byte_text(ascii) : ascii;
        };
        // A character with the newline's last byte in it, and a last line without a newline.
        const std::string odd = description == &test::latin1_locale() ? "\xFF\x80"
                                : description == &test::euc_locale()  ? "\xB0\xA1\x8E\xAA"
                                                                      : "\x01\x0A\x30\x0A";
        // Includes a line that is nothing but its newline, which must not be taken for the end. In
        // the two-byte locale the odd characters 01 0A and 30 0A have 0A as their second byte, so
        // a reader that looked for that byte alone would break the line there.
        const std::vector<std::string> lines = {text("one\n"), odd + text("\n"), text("\n"),
                                                text("last")};
        std::string content;
        for (const std::string &line : lines)
            content += line;
        const std::string terminator(two ? 2 : 1, '\0');

        zm_stream stream = open(content);
        for (const std::string &line : lines) {
            char buffer[32];
            ASSERT_EQ(zm_fgetmbs(locale, buffer, sizeof buffer, stream), buffer);
            // The newline stays in the buffer, and the terminator follows it. Comparing the
            // terminator too shows its full width.
            EXPECT_EQ(std::string(buffer, line.size() + terminator.size()), line + terminator);
        }
        char buffer[32];
        locale->error = 0;
        // The last line had no newline and was still a line. Only the call after it finds nothing,
        // which is error 16.
        EXPECT_EQ(zm_fgetmbs(locale, buffer, sizeof buffer, stream), nullptr);
        EXPECT_EQ(locale->error, 16);
        _zm_ext_fclose(stream);

        stream = open(content);
        for (const std::string &line : lines) {
            // A character takes at least one byte, so the byte count is enough room. The vector is
            // then cut to the number of characters really converted.
            std::vector<zm_wchar> expected(line.size() + 1);
            expected.resize(_dlv_zm_im_mbfstowcfs(locale, expected.data(), line.data(),
                                                  int(line.size()), int(line.size())));
            expected.push_back(0);
            zm_wchar wide[32];
            ASSERT_EQ(zm_fgetwcs(locale, wide, 32, stream), wide);
            EXPECT_EQ(std::vector<zm_wchar>(wide, wide + expected.size()), expected);
        }
        locale->error = 0;
        zm_wchar wide[32];
        EXPECT_EQ(zm_fgetwcs(locale, wide, 32, stream), nullptr);
        EXPECT_EQ(locale->error, 16);
        _zm_ext_fclose(stream);

        // Character by character, both ways agree with the conversion of the whole.
        stream = open(content);
        // A second stream over the same bytes lets both readers advance in step, so each value is
        // compared at the same place in the text.
        zm_stream again = open(content);
        std::vector<zm_wchar> all(content.size());
        all.resize(_dlv_zm_im_mbfstowcfs(locale, all.data(), content.data(), int(content.size()),
                                         int(content.size())));
        for (const zm_wchar value : all) {
            char bytes[4];
            const int length = zm_full_fgetmb(locale, bytes, stream);
            ASSERT_GT(length, 0);
            // The bytes are turned back into a value by the test's helper, so the multibyte reader
            // is compared with the same list as the wide one.
            EXPECT_EQ(test::wide_value({bytes, size_t(length)}), value);
            EXPECT_EQ(zm_full_fgetwc(locale, again), value);
        }
        locale->error = 0;
        EXPECT_EQ(zm_full_fgetwc(locale, again), ZM_WEOF);
        EXPECT_EQ(locale->error, 16);
        EXPECT_EQ(zm_full_fgetmb(locale, buffer, stream), -1);
        EXPECT_EQ(locale->error, 16);
        _zm_ext_fclose(stream);
        _zm_ext_fclose(again);

        // Too small a buffer for a line, its newline, or its terminator.
        for (const int size : {2, 3, 4}) {
            // The line needs five places: three letters, the newline and the terminator. Sizes 2,
            // 3 and 4 run out at a letter, at the newline and at the terminator.
            stream = open(text("abc\n"));
            locale->error = 0;
            // This size is in bytes, so it doubles for the two-byte locale. The wide reader below
            // counts in characters and takes the size as it is.
            EXPECT_EQ(zm_fgetmbs(locale, buffer, size * (two ? 2 : 1), stream), nullptr);
            EXPECT_EQ(locale->error, 14) << size;
            _zm_ext_fclose(stream);
            stream = open(text("abc\n"));
            EXPECT_EQ(zm_fgetwcs(locale, wide, size, stream), nullptr);
            EXPECT_EQ(locale->error, 14) << size;
            _zm_ext_fclose(stream);
        }
    }
}

TEST_F(Streams, AnEndInsideACharacterAndAnInvalidByte)
{
    const TestLocale euc(test::euc_locale());
    char bytes[4];
    zm_stream stream = open("a\xB0");
    EXPECT_EQ(zm_full_fgetmb(euc, bytes, stream), 1);
    EXPECT_EQ(zm_full_fgetmb(euc, bytes, stream), -1);
    // The multibyte reader reports a character cut off by the end of the file as the end, error
    // 16. The wide reader reports it as too short, error 7, in the next block.
    EXPECT_EQ(euc->error, 16);
    _zm_ext_fclose(stream);
    stream = open("a\xB0");
    EXPECT_EQ(zm_full_fgetwc(euc, stream), zm_wchar('a'));
    EXPECT_EQ(zm_full_fgetwc(euc, stream), ZM_WEOF);
    EXPECT_EQ(euc->error, 7);
    _zm_ext_fclose(stream);
    // A line whose last character the end cut off is no line.
    for (const bool wide : {false, true}) {
        stream = open("a\xB0");
        euc->error = 0;
        char line[8];
        zm_wchar wide_line[8];
        // The cast gives both branches the type void *, without which the conditional expression
        // would not compile.
        EXPECT_EQ(wide ? static_cast<void *>(zm_fgetwcs(euc, wide_line, 8, stream))
                       : zm_fgetmbs(euc, line, 8, stream),
                  nullptr);
        EXPECT_EQ(euc->error, 7);
        _zm_ext_fclose(stream);

        // The invalid byte is in the middle of a line that does end in a newline. The line is
        // refused as a whole, with error 1, although "a" was read correctly.
        stream = open("a\x80"
                      "b\n");
        euc->error = 0;
        EXPECT_EQ(wide ? static_cast<void *>(zm_fgetwcs(euc, wide_line, 8, stream))
                       : zm_fgetmbs(euc, line, 8, stream),
                  nullptr);
        EXPECT_EQ(euc->error, 1);
        _zm_ext_fclose(stream);
    }
}

// A stream whose reads fail with its error indicator set once its bytes are used up.
struct FailingStream {
    std::string bytes;
    size_t position = 0;

    // The hooks receive just the stream handle, so the object's own address serves as the handle.
    static FailingStream &of(zm_stream stream) { return *static_cast<FailingStream *>(stream); }
    static int ZM_API get(zm_stream stream)
    {
        FailingStream &self = of(stream);
        return self.position < self.bytes.size() ? static_cast<uint8_t>(self.bytes[self.position++])
                                                 : -1;
    }
    // Never at the end, so a -1 from get can be explained only by the error indicator.
    static int ZM_API at_end(zm_stream) { return 0; }
    static int ZM_API failed(zm_stream stream)
    {
        // True once the last byte has been handed out, so an empty stream counts as failed from
        // the start.
        return of(stream).position == of(stream).bytes.size();
    }
};

TEST(StreamErrors, AReadErrorIsNoLine)
{
    const TestLocale latin1(test::latin1_locale());
    const TestLocale euc(test::euc_locale());
    // The three hooks belong together: reading a byte, and then telling an end from an error when
    // none comes. They stay in place for the whole test.
    const ScopedHook get(ZM_HOOK_FGETC, FailingStream::get);
    const ScopedHook at_end(ZM_HOOK_FEOF, FailingStream::at_end);
    const ScopedHook failed(ZM_HOOK_FERROR, FailingStream::failed);
    for (zm_locale *locale : {latin1.get(), euc.get()}) {
        // The error comes either before the first byte or after two good ones. In the second case
        // the bytes already read must not be returned as a last line without a newline.
        for (const std::string &bytes : {""s, "ab"s}) {
            SCOPED_TRACE(bytes);
            char line[8];
            zm_wchar wide[8];
            FailingStream stream{bytes};
            locale->error = 0;
            EXPECT_EQ(zm_fgetmbs(locale, line, 8, &stream), nullptr);
            EXPECT_EQ(locale->error, 13);
            // Assigning a new value also sets the position back to 0, so the wide reader sees the
            // same bytes again.
            stream = {bytes};
            locale->error = 0;
            EXPECT_EQ(zm_fgetwcs(locale, wide, 8, &stream), nullptr);
            // One combination differs: the wide line reader with the single-byte locale reports an
            // error before the first byte as the end, 16. The other three give 13, like the
            // multibyte reader above.
            EXPECT_EQ(locale->error, locale == euc.get() || !bytes.empty() ? 13 : 16);
        }
        // Reading single characters makes no such exception: both functions give 13 in both
        // locales.
        FailingStream stream{""};
        char bytes[4];
        locale->error = 0;
        EXPECT_EQ(zm_full_fgetmb(locale, bytes, &stream), -1);
        EXPECT_EQ(locale->error, 13);
        locale->error = 0;
        EXPECT_EQ(zm_full_fgetwc(locale, &stream), ZM_WEOF);
        EXPECT_EQ(locale->error, 13);
    }
}

// A global, because the hook is a plain function and its parameters leave no place for a counter.
// It is set to 0 before each counted call.
int fwrite_calls = 0;

size_t ZM_API counting_fwrite(const void *buffer, size_t size, size_t count, zm_stream stream)
{
    fwrite_calls++;
    // Passes the call on, so the bytes really reach the file and its content can be checked at the
    // end.
    return zm_ext_fwrite(buffer, size, count, stream);
}

TEST_F(Streams, WritesGoThroughTheFwriteHook)
{
    const ScopedHook hook(ZM_HOOK_FWRITE, counting_fwrite);
    for (const test::LocaleDescription *description : ALL_LOCALES) {
        SCOPED_TRACE(description->file_name);
        const TestLocale locale(*description);
        const bool two = zm_mb_loc_min(locale) == 2;
        // Holds a newline in the middle and a non-ASCII character at the end, of one, two or three
        // bytes depending on the locale. Writing must not stop at the newline.
        const std::string line =
            two ? test::two_byte_text("line\n") + "\x03\x91"
                : (description == &test::euc_locale() ? "line\n\x8F\xA1\xA1" : "line\n\xFF");
        const std::string terminator(two ? 2 : 1, '\0');
        std::vector<zm_wchar> wide(line.size() + 1);
        // The conversion returns the number of characters without the closing 0, so the resize
        // drops it and the next line puts it back for zm_fputwcs.
        wide.resize(
            _zm_im_mbstowcs(locale, wide.data(), (line + terminator).data(), int(wide.size())));
        wide.push_back(0);

        const std::string path = dir_ / description->file_name;
        zm_stream stream = _zm_ext_fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        fwrite_calls = 0;
        EXPECT_EQ(zm_fputmbs(locale, (line + terminator).data(), stream), 0);
        EXPECT_EQ(fwrite_calls, 1); // the whole string at once
        EXPECT_EQ(zm_fputwcs(locale, wide.data(), stream), 0);
        // The character functions return what they were given: a pointer to the character here,
        // and the value itself from zm_fputwc.
        EXPECT_EQ(zm_fputmb(locale, line.data(), stream), line.data());
        EXPECT_EQ(zm_fputwc(locale, wide[0], stream), wide[0]);
        EXPECT_EQ(zm_fputwc(locale, 0, stream), 0u); // writes nothing
        EXPECT_EQ(zm_fputmbs(locale, terminator.data(), stream), 0);
        locale->error = 0;
        // A character in none of the three locales, so one value serves them all. The content
        // check below shows that it left nothing in the file.
        EXPECT_EQ(zm_fputwc(locale, 0x8FA100, stream), ZM_WEOF);
        EXPECT_EQ(locale->error, 1);
        // Closed before the file is read back, since output may still be buffered until then.
        _zm_ext_fclose(stream);
        const std::string first(line.begin(), line.begin() + (two ? 2 : 1));
        // In order: the string, the wide string, and the first character once from each character
        // function. The zero value, the empty string and the invalid value have added nothing.
        EXPECT_EQ(test::read_file(path), line + line + first + first);
    }
    const TestLocale latin1(test::latin1_locale());
    const std::string path = dir_ / "refused";
    test::write_file(path, "");
    zm_stream stream = _zm_ext_fopen(path.c_str(), "rb"); // refuses writes
    // The failed write gives -1 here and null from zm_fputmb, both with error 13.
    EXPECT_EQ(zm_fputmbs(latin1, "abc", stream), -1);
    EXPECT_EQ(latin1->error, 13);
    latin1->error = 0;
    EXPECT_EQ(zm_fputmb(latin1, "a", stream), nullptr);
    EXPECT_EQ(latin1->error, 13);
    // 0x141 cut to a byte is 0x41, the letter A. Error 1 and not 13, on a stream that refuses
    // writes, shows that the value is checked before anything is written.
    EXPECT_EQ(zm_fputwc(latin1, 0x141, stream), ZM_WEOF); // its low byte would be another one
    EXPECT_EQ(latin1->error, 1);
    _zm_ext_fclose(stream);
}

} // namespace

// Classes, case and information items over the test locales, checked against their descriptions.
#include "locale/locale.h"
#include "testsupport/locale_fixture.h"

#include <gmock/gmock.h>

namespace
{

using namespace std::string_literals;
using test::TableForm;
using test::TestLocale;

// The partner of every value that has one, from the description.
std::map<uint32_t, uint32_t> partners(const test::LocaleDescription &locale, bool upper)
{
    // With upper set the lowercase value is the key, so the map answers what to uppercase. Should
    // a value occur in several pairs, the last one wins.
    std::map<uint32_t, uint32_t> map;
    for (const auto &[u, l] : test::case_pairs(locale))
        map[upper ? l : u] = upper ? u : l;
    return map;
}

// A value without a partner maps to itself, which is also what the library's mappings are expected
// to return.
uint32_t mapped(const std::map<uint32_t, uint32_t> &map, uint32_t value)
{
    const auto found = map.find(value);
    return found == map.end() ? value : found->second;
}

// Carries the table form as the test parameter, so the whole byte range is looked up once through
// the tree and once through the paged layout.
class Latin1InForm : public testing::TestWithParam<TableForm>
{
};

INSTANTIATE_TEST_SUITE_P(, Latin1InForm, testing::Values(TableForm::tree, TableForm::paged),
                         [](const auto &form) { return form.index == 0 ? "Tree" : "Paged"; });

TEST_P(Latin1InForm, ClassesAndCaseOfEveryValue)
{
    const TestLocale latin1(test::latin1_locale(), {.fast_tables = true, .form = GetParam()});
    const auto masks = test::class_masks(latin1.description());
    const auto uppers = partners(latin1.description(), true);
    const auto lowers = partners(latin1.description(), false);
    for (uint32_t value = 0; value <= 0xFF; value++) {
        SCOPED_TRACE(value);
        // The second byte ends the string for the terminated forms. For value 0 that string is
        // empty, and its zero byte still counts as a character of one byte.
        const char byte[2] = {static_cast<char>(value), 0};
        EXPECT_EQ(_zm_im_iswctype(latin1, value, 0xFFFF), masks.at(value));
        EXPECT_EQ(_zm_im_ismctype(latin1, byte, 0xFFFF), masks.at(value));
        EXPECT_EQ(_dlv_zm_im_ismctype(latin1, byte, 1, ZM_CLASS_PRINT),
                  masks.at(value) & ZM_CLASS_PRINT);
        EXPECT_EQ(_zm_im_towupper(latin1, value), mapped(uppers, value));
        EXPECT_EQ(_zm_im_towlower(latin1, value), mapped(lowers, value));
        char out[4] = {};
        // The result holds the bytes read in its high byte and the bytes written in its low byte,
        // so 0x0101 is one in, one out.
        EXPECT_EQ(_zm_im_tomupper(latin1, out, byte), 0x0101);
        EXPECT_EQ(static_cast<uint8_t>(out[0]), mapped(uppers, value));
        EXPECT_EQ(_dlv_zm_im_tomlower(latin1, out, byte, 1), 0x0101);
        EXPECT_EQ(static_cast<uint8_t>(out[0]), mapped(lowers, value));
    }
    EXPECT_EQ(latin1->error, 0);
    // Not a character of the code set: no class, and the value comes back as it was.
    EXPECT_EQ(_zm_im_iswctype(latin1, 0x141, 0xFFFF), 0);
    EXPECT_EQ(latin1->error, ZM_EILSEQ);
    latin1->error = 0;
    EXPECT_EQ(_zm_im_towupper(latin1, 0x161), 0x161u);
    EXPECT_EQ(latin1->error, ZM_EILSEQ);
}

TEST(ClassNames, StandardThenTheLocalesOwn)
{
    const TestLocale euc(test::euc_locale());
    // Names are matched with their case, so Upper is unknown and gives 0 without setting an error.
    // A name can stand for several bits: alnum is 8 + 4. The locale's own classes take bits from
    // 2048 upwards.
    const std::pair<const char *, uint32_t> cases[] = {
        {"alnum", 12},        {"upper", 1},       {"blank", 1024}, {"Upper", 0},
        {"full_width", 2048}, {"hiragana", 4096}, {"katakana", 0}, {"", 0},
    };
    for (const auto &[name, mask] : cases)
        EXPECT_EQ(zm_ctype(euc, name), mask) << name;
    EXPECT_EQ(euc->error, 0);

    // The full-width class of the locale is what the class words carry.
    EXPECT_EQ(_zm_im_ismctype(euc, "\xB0\xA1", 2048), 2048);
    EXPECT_EQ(_zm_im_ismctype(euc, "\x8E\xB1", 2048), 0);
    // A wide value is the character's bytes joined, first byte highest, so 8F B0 A1 is 0x8FB0A1.
    EXPECT_EQ(_zm_im_iswctype(euc, 0x8FB0A1, 2048), 2048);
    EXPECT_EQ(_zm_im_iswctype(euc, 0xA4A2, 4096 | ZM_CLASS_ALPHA), 4096 | ZM_CLASS_ALPHA);
}

TEST(ClassNames, NumbersWhoseMaskDoesNotFitMatchNothing)
{
    test::LocaleDescription odd = test::euc_locale();
    // Class number n gets the mask 2048 << n. As 2048 is bit 11, number 20 lands on bit 31, the
    // last of 32, while 21 would need bit 32 and -1 is no shift at all.
    odd.locale_classes = {{-1, "negative", {}}, {21, "high", {}}, {20, "highest", {}}};
    const TestLocale locale(odd);
    EXPECT_EQ(zm_ctype(locale, "negative"), 0u);
    EXPECT_EQ(zm_ctype(locale, "high"), 0u);
    EXPECT_EQ(zm_ctype(locale, "highest"), 2048u << 20);
}

TEST(Classes, CountedFormsStopWithinTheirCount)
{
    const TestLocale euc(test::euc_locale());
    // ZM_EINVAL means that the count ends before the character does, also for a count of 0.
    // ZM_EILSEQ means that the bytes present are already wrong, so more of them would not help.
    const std::tuple<std::string, int, int> cases[] = {
        // text, count, error
        {"\xA3\xC1", 2, 0},         {"\xA3\xC1", 1, ZM_EINVAL}, {"\x8F\xA2", 2, ZM_EINVAL},
        {"\xA3\x41", 2, ZM_EILSEQ}, {"\x80", 1, ZM_EILSEQ},     {"A", 0, ZM_EINVAL},
    };
    for (const auto &[text, count, error] : cases) {
        SCOPED_TRACE(text);
        euc->error = 0;
        const int expected = error ? 0 : ZM_CLASS_UPPER;
        EXPECT_EQ(_dlv_zm_im_ismctype(euc, text.data(), count, ZM_CLASS_UPPER), expected);
        EXPECT_EQ(euc->error, error);
        // The dashes show that a failed mapping writes nothing to the output.
        char out[4] = {'-', '-', '-', '-'};
        euc->error = 0;
        EXPECT_EQ(_dlv_zm_im_tomlower(euc, out, text.data(), count), error ? 0 : 0x0202);
        EXPECT_EQ(euc->error, error);
        EXPECT_EQ(std::string(out, 2), error ? "--" : "\xA3\xE1");
    }
}

TEST(Case, InvalidBytesAreCopiedAndCounted)
{
    const TestLocale euc(test::euc_locale());
    char out[4] = {};
    // Unlike the counted forms, the terminated one returns lengths even for a bad character, so a
    // caller can step over it: A1 with a wrong second byte passes as two bytes, 80 as one.
    EXPECT_EQ(_zm_im_tomupper(euc, out, "\xA1\x20z"), 0x0202);
    EXPECT_EQ(std::string(out, 2), "\xA1\x20");
    EXPECT_EQ(euc->error, ZM_EILSEQ);
    euc->error = 0;
    EXPECT_EQ(_zm_im_tomupper(euc, out, "\x80"), 0x0101);
    EXPECT_EQ(euc->error, ZM_EILSEQ);
}

TEST(Case, AnExpandingPairGrowsTheString)
{
    const TestLocale euc(test::euc_locale());
    char out[32] = {};
    // The literal is split because the hex escape would otherwise swallow the c. Its 7 bytes
    // become 8, since 8E E1 has the uppercase 8F A2 E1, one byte longer.
    const char *lower = "ab\x8E\xE1\xA3\xE1"
                        "c";
    EXPECT_EQ(zm_tombsupper(euc, out, lower), 8);
    EXPECT_EQ(std::string(out, 9), "AB\x8F\xA2\xE1\xA3\xC1"
                                   "C\0"s);
    char back[32] = {};
    EXPECT_EQ(zm_tombslower(euc, back, out), 7);
    EXPECT_STREQ(back, lower);

    char one[4] = {};
    EXPECT_EQ(_zm_im_tomupper(euc, one, "\x8E\xE2"), 0x0203);
    EXPECT_EQ(std::string(one, 3), "\x8F\xA2\xE2");
    EXPECT_EQ(_zm_im_towlower(euc, 0x8FA2E3), 0x8EE3u);

    // Ten bytes can hold five 2-byte characters that grow to 3 bytes each, 15 in all, which 20
    // covers. In the single-byte locale nothing can grow.
    EXPECT_EQ(zm_case_conv_outbuflen(euc, 10), 20);
    const TestLocale latin1(test::latin1_locale());
    EXPECT_EQ(zm_case_conv_outbuflen(latin1, 10), 10);
    EXPECT_EQ(euc->error, 0);
}

TEST(Case, FastMapsAndTheCaseTableAgree)
{
    const TestLocale fast(test::latin1_locale(), {.fast_tables = true});
    const TestLocale slow(test::latin1_locale(), {.fast_tables = false});
    // Without these two checks the comparison could pass with both locales on the same path.
    ASSERT_NE(fast->fast.upper, nullptr);
    ASSERT_EQ(slow->fast.upper, nullptr);

    std::string every;
    std::vector<zm_wchar> wide;
    for (int byte = 1; byte <= 0xFF; byte++) {
        every += static_cast<char>(byte);
        wide.push_back(byte);
    }
    wide.push_back(0);
    for (const bool upper : {true, false}) {
        const auto map = partners(test::latin1_locale(), upper);
        std::string expected;
        for (const char c : every)
            expected += static_cast<char>(mapped(map, static_cast<uint8_t>(c)));
        const auto strings = upper ? zm_tombsupper : zm_tombslower;
        const auto wides = upper ? zm_towcsupper : zm_towcslower;
        for (zm_locale *locale : {fast.get(), slow.get()}) {
            char out[300];
            EXPECT_EQ(strings(locale, out, every.c_str()), 255);
            EXPECT_EQ(out, expected);
            zm_wchar wide_out[300];
            EXPECT_EQ(wides(locale, wide_out, wide.data()), 0);
            for (int i = 0; i < 255; i++)
                EXPECT_EQ(wide_out[i], static_cast<uint8_t>(expected[i])) << i;
            EXPECT_EQ(wide_out[255], 0u);

            const zm_wchar beyond[] = {'a', 0x100, 0};
            EXPECT_EQ(wides(locale, wide_out, beyond), -1);
            EXPECT_EQ(locale->error, ZM_EILSEQ);
            // The same locale serves the second direction too, where an old error would satisfy
            // the check by itself.
            locale->error = 0;
        }
    }
}

TEST(Case, APairIndexBeyondThePairsIsNoMapping)
{
    const TestLocale latin1(test::latin1_locale(), {.fast_tables = false});
    // Shortens the pair table of the loaded locale, while the lookup for 'b' still leads beyond
    // its end. That counts as having no partner and not as an error.
    latin1->ctype.case_pair_count = 1; // 'a' and 'A' only
    EXPECT_EQ(_zm_im_towupper(latin1, 'a'), zm_wchar('A'));
    EXPECT_EQ(_zm_im_towupper(latin1, 'b'), zm_wchar('b'));
    char out[8];
    EXPECT_EQ(zm_tombsupper(latin1, out, "abc"), 3);
    EXPECT_STREQ(out, "Abc");
    EXPECT_EQ(latin1->error, 0);
}

TEST(Case, TwoByteCodeSet)
{
    const TestLocale fixed(test::fixed2_locale());
    // Two-byte characters are stored high byte first: 03 B1 is 0x3B1. The s suffix keeps both zero
    // bytes of the terminator, which the result of 8 leaves out.
    const std::string text = test::two_byte_text("aZ") + "\x03\xB1" + "\x30\x42" + "\0\0"s;
    char out[16];
    EXPECT_EQ(zm_tombsupper(fixed, out, text.data()), 8);
    EXPECT_EQ(std::string(out, 10), test::two_byte_text("AZ") + "\x03\x91" + "\x30\x42" + "\0\0"s);
    const zm_wchar wide[] = {'a', 0x3B1, 0x3042, 0};
    zm_wchar wide_out[4];
    EXPECT_EQ(zm_towcsupper(fixed, wide_out, wide), 0);
    EXPECT_THAT(wide_out, testing::ElementsAre('A', 0x391, 0x3042, 0));
    EXPECT_EQ(zm_mb_loc_min(fixed), 2);
    EXPECT_EQ(zm_mb_loc_max(fixed), 2);
}

std::wstring as_wstring(const zm_wchar *wide)
{
    // A null text gives an empty string, so a missing item shows up as a mismatch and not as a
    // crash.
    std::wstring text;
    for (; wide && *wide; wide++)
        text += static_cast<wchar_t>(*wide);
    return text;
}

TEST(Information, ItemsOfALocale)
{
    const TestLocale latin1(test::latin1_locale());
    // Items run in blocks: full day names 1 to 7, short ones 8 to 14, months from 15 and short
    // months from 35, counted from Sunday or January.
    const std::pair<int, const char *> cases[] = {
        {0, "%a %b %e %H:%M:%S %Y"},
        {1, "Sunday"},
        {7, "Saturday"},
        {8, "Sun"},
        {14, "Sat"},
        {15, "January"},
        {26, "December"},
        {35, "Jan"},
        {46, "Dec"},
        {55, "."},
        {56, ","},
        {57, "yes"},
        {58, "no"},
        {59, "$"},
        {60, "8859-1"},
        {61, "%m/%d/%y"},
        {62, "%H:%M:%S"},
        {63, "%I:%M:%S %p"},
        {64, "AM"},
        {65, "PM"},
        {71, "^[yY]"},
        {72, "^[nN]"},
        {73, "gregorian\n"},
    };
    for (const auto &[item, text] : cases) {
        EXPECT_STREQ(zm_nl_langinfo(latin1, item), text) << item;
        const std::string narrow(text);
        EXPECT_EQ(as_wstring(zm_wc_nl_langinfo(latin1, item)),
                  std::wstring(narrow.begin(), narrow.end()))
            << item;
    }
    EXPECT_EQ(latin1->error, 0);

    // 27, 34 and 47 lie past December in the month blocks, which is a range error. The unknown
    // numbers below give null and set no error.
    for (const int beyond : {15 + 12, 15 + 19, 35 + 12}) {
        latin1->error = 0;
        EXPECT_EQ(zm_nl_langinfo(latin1, beyond), nullptr);
        EXPECT_EQ(latin1->error, ZM_ERANGE) << beyond;
    }
    for (const int unknown : {-1, 74, 1000}) {
        latin1->error = 0;
        EXPECT_EQ(zm_nl_langinfo(latin1, unknown), nullptr);
        EXPECT_EQ(zm_wc_nl_langinfo(latin1, unknown), nullptr);
        EXPECT_EQ(latin1->error, 0) << unknown;
    }
    // No eras, so no joined eras or digits.
    EXPECT_EQ(zm_nl_langinfo(latin1, 66), nullptr);
    EXPECT_EQ(zm_nl_langinfo(latin1, 70), nullptr);
    // The calendar item follows the field at the time of the call, and a number without a calendar
    // name gives null.
    latin1->time.calendar = ZM_CALENDAR_ISLAMIC;
    EXPECT_STREQ(zm_nl_langinfo(latin1, 73), "islamic\n");
    latin1->time.calendar = 9;
    EXPECT_EQ(zm_nl_langinfo(latin1, 73), nullptr);
    // The pointer leads into the locale itself, so it lives no longer than the locale.
    EXPECT_EQ(zm_localeconv(latin1), &latin1->lconv);
}

TEST(Information, VersionsAndLengths)
{
    EXPECT_STREQ(zm_version(), "zmtlib-3.07.TC2");
    EXPECT_STREQ(zm_cm_version(), "3");
    EXPECT_STREQ(zm_lc_version(), "11");
    EXPECT_STREQ(zm_cv_version(), "9");
    const TestLocale latin1(test::latin1_locale());
    const TestLocale euc(test::euc_locale());
    EXPECT_EQ(zm_mb_loc_max(latin1), 1);
    EXPECT_EQ(zm_mb_loc_min(latin1), 1);
    EXPECT_EQ(zm_mb_loc_max(euc), 3);
    EXPECT_EQ(zm_mb_loc_min(euc), 1);
}

} // namespace

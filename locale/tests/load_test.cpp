// Locale object files generated from the test locales' descriptions, loaded end to end, and the
// collation of the loaded locales. Every test runs under the counting allocator.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_collate.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_text.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace
{

using test::CollationFeature;
using test::LocaleDescription;

// Replaces the first occurrence only. Text that is not found fails the test, since the caller
// would otherwise check an unchanged file and take its result for that of the broken one.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class Load : public testing::Test
{
protected:
    // The directory as zm_createlocale2_4 takes it: with its separator.
    std::string directory() const
    {
        // A one-letter file name is joined on and cut off again, which leaves the directory with
        // the separator that the join put in: "dir/x" becomes "dir/".
        std::string path = dir_ / "x";
        path.pop_back();
        return path;
    }

    // Writes the description out as a locale file and loads it by its bare name, which is found
    // through the ZM_PATH that path_ sets. The test has to unload the result before it ends, or
    // the allocator reports it as left over.
    zm_locale *load(const LocaleDescription &locale, const std::string &name)
    {
        test::write_file(dir_ / name, test::lco_text(locale));
        zm_locale *loaded = nullptr;
        EXPECT_EQ(zm_lc_load(&loaded, name.c_str(), nullptr, nullptr), 0) << name;
        return loaded;
    }

    // The error of creating a locale from this text as "default.lco"; 0 for success.
    int32_t create_error(const std::string &text)
    {
        test::write_file(dir_ / "default.lco", text);
        zm_locale *locale = nullptr;
        const int result = zm_createlocale2_4(&locale, directory().c_str());
        // A failed creation still hands back a locale, and that is where the error stands. It is
        // copied out before the unload, after which the object may be gone.
        const int32_t error = locale->error;
        EXPECT_EQ(result, error ? -1 : 0);
        zm_lc_unload(locale);
        return error;
    }

    // Declared first, so it is installed before the other members are built and removed after they
    // are destroyed. Its check for left-over blocks therefore comes after the test body.
    CountingAllocator allocator_;
    const test::TempDir dir_;
    const test::ScopedEnv path_{"ZM_PATH", dir_.path()};
};

TEST_F(Load, GeneratedLocalesAnswerAsTheirDescriptionsSay)
{
    // The compare is chosen by what the collation data contains. A Latin 1 variant with a single
    // feature gets a compare made for that feature, the full Latin 1 locale gets the general
    // _zm_im_mbscoll, and Thai has its own.
    const struct {
        const LocaleDescription &locale;
        int max_length;
        decltype(&_zm_im_mbscoll) collate;
    } cases[] = {
        {test::latin1_locale(), 1, _zm_im_mbscoll},
        {test::latin1_variant(CollationFeature::expansions), 1, _zm_is_mbscoll_exp},
        {test::latin1_variant(CollationFeature::elements), 1, _zm_is_mbscoll_elem},
        {test::latin1_variant(CollationFeature::backward), 1, _zm_is_mbscoll_back},
        {test::euc_locale(), 3, _zm_im_mbscoll},
        {test::fixed2_locale(), 2, _zm_im_mbscoll},
        {test::thai_locale(), 1, _zm_thaismocoll},
        {test::minimal_locale(), 1, _zm_im_mbscoll},
    };
    int i = 0;
    for (const auto &c : cases) {
        // Each case gets its own file name, l0.lco, l1.lco and so on, which also makes the check
        // of the stored category name below tell the cases apart.
        const std::string name = "l" + std::to_string(i++) + ".lco";
        zm_locale *locale = load(c.locale, name);
        ASSERT_EQ(locale->error, 0) << name;
        EXPECT_EQ(zm_mb_loc_max(locale), c.max_length) << name;
        EXPECT_EQ(locale->dispatch.collate, c.collate) << name;
        EXPECT_STREQ(locale->locale_names[ZM_LC_TIME], name.c_str());
        const std::string &date_format = c.locale.time.date_format;
        EXPECT_EQ(std::string(zm_nl_langinfo(locale, ZM_ITEM_D_FMT),
                              date_format.size() + (date_format.empty() ? 0 : 0)),
                  date_format);
        if (!date_format.empty()) {
            const zm_wchar *wide = zm_wc_nl_langinfo(locale, ZM_ITEM_D_FMT);
            ASSERT_TRUE(wide) << name;
            EXPECT_EQ(wide[0], zm_wchar{'%'}) << name;
        }
        // A locale without grouping reports a null pointer rather than an empty string. Otherwise
        // the string holds one byte for each group, here two groups of three digits.
        const zm_lconv *lconv = zm_localeconv(locale);
        if (c.locale.numeric.grouping.empty())
            EXPECT_EQ(lconv->grouping, nullptr);
        else
            EXPECT_STREQ(lconv->grouping, "\3\3");
        EXPECT_EQ(lconv->monetary_format.frac_digits, c.locale.monetary.format[1] == 0 ? 0 : 2);
        zm_lc_unload(locale);
    }
}

TEST_F(Load, Latin1HasItsClassesCaseListsAndTimeNames)
{
    zm_locale *locale = load(test::latin1_locale(), "en.lco");
    EXPECT_TRUE(_zm_im_iswctype(locale, 0xE9, ZM_CLASS_LOWER));
    EXPECT_EQ(_zm_im_towupper(locale, 0xE9), 0xC9u);
    EXPECT_EQ(locale->case_expansion, 1.0);
    EXPECT_EQ(locale->collation_expansion, 9.0); // the longest expansion
    // 0xAA has the weights of 'a', so 'a' is paired with it.
    const zm_equivalence *pairs = locale->collate_lists.equivalences;
    // The list ends with an entry whose text is null. The assertion comes first because the loop
    // below would otherwise pass over an absent or empty list without having looked at anything.
    ASSERT_TRUE(pairs && pairs->text);
    bool found = false;
    for (; pairs->text; pairs++)
        found = found ||
                (std::string(pairs->text) == "a" && std::string(pairs->representative) == "\xAA");
    EXPECT_TRUE(found);
    EXPECT_STREQ(locale->collate_lists.ignorable[0], "\x01");

    // One text is in small letters and the other in capitals, and both have to match. "junk" also
    // shows that a match may end inside the text: it takes the three letters "jun" and leaves the
    // 'k'.
    const zm_wchar june[] = {'J', 'U', 'N', 'E', 0}, junk[] = {'j', 'u', 'n', 'k', 0};
    int length = 0, value = 0;
    const zm_name_trie_node *months = locale->time.tries[ZM_TRIE_ABBREVIATED_MONTHS];
    EXPECT_EQ(zm_name_trie_match(locale, months, junk, &length, &value), 0);
    EXPECT_EQ(length, 3);
    // Values count from 0, so June is 5.
    EXPECT_EQ(value, 5);
    const zm_name_trie_node *full = locale->time.tries[ZM_TRIE_MONTHS];
    EXPECT_EQ(zm_name_trie_match(locale, full, june, &length, &value), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(value, 5);
    zm_lc_unload(locale);
}

TEST_F(Load, EmptyNamesMatchWhatNothingElseDoesAndDigitsAreJoinedOnlyWithEras)
{
    zm_locale *minimal = load(test::minimal_locale(), "minimal.lco");
    const zm_wchar text[] = {'x', 'y', 0};
    // Both start at -1 so that the expected length 0 must have been written by the match.
    int length = -1, value = -1;
    // The day names of this locale are empty, so "xy" matches one of them without using up a
    // character. The result is a success of length 0, which a caller must tell apart from -1, no
    // match.
    EXPECT_EQ(zm_name_trie_match(minimal, minimal->time.tries[ZM_TRIE_DAYS], text, &length, &value),
              0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(value, 6); // the last of the equal names
    EXPECT_EQ(
        zm_name_trie_match(minimal, minimal->time.tries[ZM_TRIE_MONTHS], text, &length, &value),
        -1);
    zm_lc_unload(minimal);

    // Without eras the alternative digits are still there one by one, but the joined text stays
    // null. The era test below uses the same two digits and gets "0\n1".
    LocaleDescription described = test::latin1_locale();
    described.time.alternative_digits = {"0", "1"};
    zm_locale *locale = load(described, "digits.lco");
    EXPECT_EQ(locale->time.joined_alternative_digits.text, nullptr);
    EXPECT_EQ(locale->time.alternative_digits.count, 2);
    EXPECT_STREQ(locale->time.alternative_digits.texts[1], "1");
    zm_lc_unload(locale);
}

TEST_F(Load, TwoNamesOfOneFileShareOneObject)
{
    // The registry turns the code set name 8859-1 into the number 819, which is 0x333, and the
    // file is named after it in four hexadecimal digits. "en_us.819" and "EN_US.8859-1" therefore
    // both lead to en_us/0333.lco.
    test::write_file(dir_ / "en_us/0333.lco", test::lco_text(test::latin1_locale()));
    const std::string registry = dir_ / "registry";
    test::write_file(registry, test::registry_text({{"8859-1", 819}}));
    zm_locale *a = nullptr, *b = nullptr;
    ASSERT_EQ(zm_lc_load(&a, "en_us.819", registry.c_str(), nullptr), 0) << a->error;
    ASSERT_EQ(zm_lc_load(&b, "EN_US.8859-1", registry.c_str(), nullptr), 0);
    // The second load returns the object of the first. Each load still needs an unload of its own,
    // and the object has to last until the second one.
    EXPECT_EQ(a, b);
    zm_lc_unload(a);
    zm_lc_unload(b);
}

TEST_F(Load, FilesAreFoundInTheProductDirectoryAndDefaultLcoIsTheDefault)
{
    test::write_file(dir_ / "zmt/lc11/th.lco", test::lco_text(test::thai_locale()));
    // With ZM_PATH removed, only the product variable leads to the file, in zmt/lc11 below the
    // directory it names.
    const test::ScopedEnv no_path("ZM_PATH", nullptr), product("DUDODAZAVUD", dir_.path());
    zm_locale *locale = nullptr;
    ASSERT_EQ(zm_lc_load(&locale, "th.lco", nullptr, nullptr), 0);
    EXPECT_EQ(locale->dispatch.collation_key, _zm_thaismoxfrm);
    // Nothing loaded: the names of what is there.
    char *names = zm_setlocale_4(locale, ZM_LC_ALL, nullptr);
    EXPECT_STREQ(names, "ZM_CTYPE = th.lco ; ZM_COLLATE = th.lco ; ZM_NUMERIC = th.lco ; "
                        "ZM_MONETARY = th.lco ; ZM_TIME = th.lco ; ZM_MESSAGES = th.lco ; ");
    zm_destroystring(names);
    zm_lc_unload(locale);

    // There is no default.lco yet. The failure points `locale` at the static zm_no_file_locale,
    // which was not allocated for the caller, so the test goes on to overwrite the pointer without
    // unloading it.
    EXPECT_EQ(zm_createlocale_4(&locale), -1);
    EXPECT_EQ(locale, &zm_no_file_locale);
    test::write_file(dir_ / "zmt/lc11/default.lco", test::lco_text(test::minimal_locale()));
    // The earlier failure must not be remembered: once the file exists, the same call succeeds.
    ASSERT_EQ(zm_createlocale_4(&locale), 0);
    EXPECT_STREQ(locale->locale_names[ZM_LC_MONETARY], "default.lco");
    EXPECT_EQ(zm_mb_loc_max(locale), 1);
    zm_lc_unload(locale);
}

TEST_F(Load, BrokenFilesGiveTheirErrors)
{
    const std::string good = test::lco_text(test::latin1_locale());
    // This must match the generated section to the letter, or replaced() fails the test. The last
    // line is the grouping: a count of 2, then the two group sizes.
    const std::string numeric = "### LC_NUMERIC\n1 2E\n1 2C\n2 3 3\n";
    // An error depends on where reading stops. A fifth header line is accepted when HEADER_LINES
    // counts it, while a single blank after "locale_object" gives 11. A grouping may have 15
    // entries but not 16. In the line "0 257 3 2 4 70" 257 is the number of collation rows, so 200
    // is refused because it is less than the 256 byte values, and lowering the 4 to 2 is refused
    // because rows refer to expansion 3.
    const struct {
        std::string text;
        int32_t error;
    } cases[] = {
        {good, 0},
        {replaced(good, "HEADER_LINES=4\n", "HEADER_LINES=5\nskipped\n"), 0},
        {replaced(good, "COMPILER_VERSION=11", "COMPILER_VERSION=12"), 51},
        {replaced(good, "locale_object\n", "locale_object \n"), 11},
        {replaced(good, "HEADER_LINES=4", "HEADER_LINES"), 11},
        {replaced(good, numeric, "### LC_NUMERIC\n2A2E\n1 2C\n2 3 3\n"), 8},
        {replaced(good, numeric, "### LC_NUMERIC\n1 2E\n1 2C\n16 " + std::string(30, '3') + "\n"),
         4},
        {replaced(good, numeric, "### LC_NUMERIC\n1 2E\n1 2C\n15 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3\n"),
         0},
        {replaced(good, "gregorian", "julian"), 50},
        {replaced(good, "### LC_MESSAGES", "### LC_MESSAGE"), 11},
        {replaced(good, "as_specified", "as_specified "), 8},
        {replaced(good, "\n0 257 3 2 4 70\n", "\n0 256 9 2 4 70\n"), 8},
        {replaced(good, "\n0 257 3 2 4 70\n", "\n0 257 3 2 2 70\n"), 8},
        {replaced(good, "\n0 257 3 2 4 70\n", "\n0 200 3 2 4 70\n"), 8},
        {replaced(good, "\n0 257 3 2 4 70\n", "\n0 257 3 -1 4 70\n"), 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(create_error(c.text), c.error) << c.text.substr(0, 200);
}

TEST_F(Load, ErasAreParsedAndCopiesGetTheirOwnTable)
{
    LocaleDescription described = test::latin1_locale();
    // The fields are direction, offset, start, end, name, second name and year format, parted by
    // colons. In the first era "+" becomes 1 and the end "+*" means that it is still open. The
    // second runs backwards from the year -5 and shows that years may be negative and dates need
    // no leading zeros.
    described.time.eras = {"+:1:1989/01/08:+*:Heisei:H:%EC%Ey", "-:2:-5/1/1:1/2/3:B:b:%Ey"};
    described.time.alternative_digits = {"0", "1"};
    zm_locale *locale = load(described, "eras.lco");
    ASSERT_EQ(locale->time.era_count, 2);
    const zm_era &era = *locale->time.eras[0];
    EXPECT_EQ(era.direction, 1);
    EXPECT_EQ(era.offset, 1);
    EXPECT_EQ(era.start.year, 1989);
    EXPECT_EQ(era.start.day, 8);
    EXPECT_EQ(era.open_end, 1);
    EXPECT_STREQ(era.name, "Heisei");
    EXPECT_STREQ(era.second_name, "H");
    EXPECT_STREQ(era.year_format.text, "%EC%Ey");
    EXPECT_EQ(locale->time.eras[1]->start.year, -5);
    EXPECT_EQ(locale->time.eras[1]->end.day, 3);
    EXPECT_STREQ(locale->time.joined_alternative_digits.text, "0\n1");

    zm_locale *copy = nullptr;
    ASSERT_EQ(zm_create_null_locale_4(&copy), 0);
    ASSERT_EQ(zm_copy_cat(copy, locale, ZM_LC_ALL), 0);
    ASSERT_TRUE(copy->time.eras);
    // The copy must have a table of its own: it is freed on the next lines while the original is
    // still loaded, and the original is unloaded after it. A shared table would be freed twice.
    EXPECT_NE(copy->time.eras, locale->time.eras);
    EXPECT_EQ(copy->time.eras[1]->direction, -1);
    zm_free_nonshared_loc(copy);
    zm_lc_unload(locale);
}

TEST_F(Load, SetlocaleLoadsWhatTheNamesTextAndTheEnvironmentSay)
{
    test::write_file(dir_ / "default.lco", test::lco_text(test::latin1_locale()));
    test::write_file(dir_ / "min.lco", test::lco_text(test::minimal_locale()));
    test::write_file(dir_ / "registry", test::registry_text({{"8859-1", 819}, {"eucjp", 5050}}));
    const std::string latin1 = test::lco_text(test::latin1_locale());
    // This file declares the code set eucjp and has only the sections from LC_NUMERIC on. Its
    // numeric section is good in itself, so the refusal with 58 further down does not come from a
    // broken section.
    const std::string other = "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nH=3\neucjp\n" +
                              latin1.substr(latin1.find("### LC_NUMERIC"));
    test::write_file(dir_ / "other.lco", other);
    zm_locale *locale = nullptr;
    ASSERT_EQ(zm_create_null_locale_4(&locale), 0);

    // An empty text means that the names come from the environment. With no variable for a
    // category and no ZM_LANG, default.lco is taken.
    char *names = zm_setlocale_4(locale, ZM_LC_ALL, "");
    ASSERT_TRUE(names);
    EXPECT_STREQ(names, "ZM_CTYPE = default.lco ; ZM_COLLATE = default.lco ; ZM_NUMERIC = "
                        "default.lco ; ZM_MONETARY = default.lco ; ZM_TIME = default.lco ; "
                        "ZM_MESSAGES = default.lco ; ");
    zm_destroystring(names);
    {
        // The variable of a category wins over ZM_LANG, which fills in the rest: ZM_TIME gives
        // "native" and ZM_NUMERIC, not set, gives min.lco. Both variables are put back at the end
        // of the block.
        const test::ScopedEnv time("ZM_TIME", "native"), lang("ZM_LANG", "min.lco");
        zm_destroystring(zm_setlocale_4(locale, ZM_LC_ALL, ""));
        EXPECT_STREQ(locale->locale_names[ZM_LC_TIME], "native");
        EXPECT_STREQ(locale->locale_names[ZM_LC_NUMERIC], "min.lco");
    }
    names = zm_setlocale_4(locale, ZM_LC_ALL, "ZM_NUMERIC = min.lco ZM_TIME=default.lco");
    EXPECT_EQ(names, nullptr); // the other categories take the whole text, too long a name
    EXPECT_EQ(locale->error, 9);
    // The same text is good for a single category, which finds its own entry in it and leaves the
    // other alone. Blanks around the '=' are optional, and the answer for one category is the bare
    // name, not the "NAME = file ;" list.
    names = zm_setlocale_4(locale, ZM_LC_NUMERIC, "ZM_NUMERIC = min.lco ZM_TIME=default.lco");
    ASSERT_TRUE(names);
    EXPECT_STREQ(names, "min.lco");
    zm_destroystring(names);

    // The error stays in the locale until it is replaced, so it is cleared to show that the next
    // call sets it.
    locale->error = 0;
    EXPECT_EQ(zm_setlocale_4(locale, ZM_LC_NUMERIC, "other.lco"), nullptr);
    EXPECT_EQ(locale->error, 58);
    locale->error = 0;
    EXPECT_EQ(zm_setlocale_4(locale, 8, "min.lco"), nullptr);
    EXPECT_EQ(locale->error, 9);
    EXPECT_EQ(zm_setlocale_4(locale, ZM_LC_TIME, std::string(312, 'n').c_str()), nullptr);
    // Forty characters is just the length of the two-entry text above, which was already too long
    // for a name.
    EXPECT_EQ(zm_setlocale_4(locale, ZM_LC_TIME, std::string(40, 'n').c_str()), nullptr);
    zm_lc_unload(locale);

    zm_locale *empty = nullptr;
    ASSERT_EQ(zm_create_null_locale_4(&empty), 0);
    // The return value is 0 although the time category has nothing to set up; only the locale's
    // error, 57, tells of the failure.
    EXPECT_EQ(zm_setup_lc_time(empty), 0);
    EXPECT_EQ(empty->error, 57);
    zm_lc_unload(empty);
}

// The sign of a number.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The first call passes no buffer and asks for the length only. The second needs one byte more for
// the terminating null, which is cut off again. The keys are returned as std::string because its
// compare takes bytes as unsigned, so that 0xA1 sorts above 0x21.
std::string key_of(zm_locale *locale, const std::string &text)
{
    const int length = locale->dispatch.collation_key(locale, nullptr, text.c_str(), 0);
    std::string key(length + 1, '\0');
    EXPECT_EQ(locale->dispatch.collation_key(locale, key.data(), text.c_str(), length + 1), length);
    key.resize(length);
    return key;
}

TEST_F(Load, Latin1CollatesByItsLevels)
{
    zm_locale *full = load(test::latin1_locale(), "full.lco");
    zm_locale *back = load(test::latin1_variant(CollationFeature::backward), "back.lco");
    zm_locale *elem = load(test::latin1_variant(CollationFeature::elements), "elem.lco");
    zm_locale *exp = load(test::latin1_variant(CollationFeature::expansions), "exp.lco");
    const struct {
        zm_locale *locale;
        const char *a, *b;
        int order;
    } cases[] = {
        {full, "cote", "cot\xE9", -1}, // accents: the last one decides on a backward level
        {full, "c\xF4te", "cot\xE9", -1},
        {exp, "c\xF4te", "cot\xE9", 1}, // forward there
        {back, "co-op", "coop", -1},    // '-' is ignored at level 1 only
        {back, "co-op", "coopa", -1},
        {elem, "chz", "cz", 1},        // ch sorts after c as one unit
        {elem, "cha", "ch", 1},        // a prefix is smaller
        {full, "abc", "ABC", -1},      // case at level 3
        {exp, "\xDF", "ss", 0},        // the expansion at every level
        {exp, "\xA9", "copyrighs", 1}, // an expansion of 9 characters
        {full, "", "", 0},
    };
    for (const auto &c : cases) {
        // The order is checked in three ways that have to agree: by the compare chosen for the
        // locale, by the general compare, and by the byte order of the two keys.
        EXPECT_EQ(sign(c.locale->dispatch.collate(c.locale, c.a, c.b)), c.order)
            << c.a << " " << c.b;
        EXPECT_EQ(sign(_zm_im_mbscoll(c.locale, c.a, c.b)), c.order) << c.a << " " << c.b;
        EXPECT_EQ(sign(key_of(c.locale, c.a).compare(key_of(c.locale, c.b))), c.order)
            << c.a << " " << c.b;
    }
    // Letters take one digit of W = 70, a code value two of 255; level separators between.
    EXPECT_EQ(key_of(full, "a!"), std::string("\x14\x03\x02\x21\x01\x05\x05\x01\x05\x05", 10));
    // Three letters of one digit at three levels make 9, and the two separators between the levels
    // make it 11.
    EXPECT_EQ(full->dispatch.collation_key(full, nullptr, "abc", 0), 11);
    for (zm_locale *locale : {full, back, elem, exp})
        zm_lc_unload(locale);
}

TEST_F(Load, WideKeysTakeTheDigitsOfTheHighestWeight)
{
    zm_locale *euc = load(test::euc_locale(), "euc.lco");
    // W = 300: two digits; a 3-byte code set's code values take four.
    EXPECT_EQ(key_of(euc, "a"), std::string("\x02\x61\x01\x02\x05", 5));
    // Level 1 has a two-digit weight and four digits of code value, then come one separator and
    // the two-digit weight of level 2: 9 bytes.
    EXPECT_EQ(key_of(euc, "\xA4\xA2").size(), 2u + 4 + 1 + 2);
    zm_lc_unload(euc);

    // One digit up to W = 253, two from 254 on; the weight 2 is the digit byte 2.
    for (const auto &[highest, digits] : {std::pair{200, 1}, {253, 1}, {254, 2}}) {
        LocaleDescription described = test::latin1_variant(CollationFeature::backward);
        described.collation.highest_weight = highest;
        // A small weight, so that with two digits the upper one is only padding and the weight is
        // in the lower.
        described.collation.weights['a'] = {2, 5, 5};
        zm_locale *locale = load(described, "w" + std::to_string(highest) + ".lco");
        const std::string key = key_of(locale, "a");
        // One weight at each of three levels and two separators: 5 bytes with one digit, 8 with
        // two.
        EXPECT_EQ(key.size(), 3u * digits + 2) << highest;
        EXPECT_EQ(key[digits - 1], '\x02') << highest;
        zm_lc_unload(locale);
    }
}

TEST_F(Load, KeysOrderAsTheComparesAndFastFormsAsTheGeneral)
{
    // Each alphabet mixes plain letters with the characters its locale treats specially. The EUC
    // one has single-byte characters only, because the words are put together byte by byte and
    // could otherwise break a longer character.
    const struct {
        const LocaleDescription &description;
        std::string alphabet;
    } cases[] = {
        {test::latin1_locale(), "aAcChH-\xE9\xC9\xDF\xA9s!\x01"},
        {test::latin1_variant(CollationFeature::expansions), "aAs\xDF\xC6\xE6\xA9-e\xE9"},
        {test::latin1_variant(CollationFeature::elements), "cChHdD-a"},
        {test::latin1_variant(CollationFeature::backward), "e\xE9\xE8-E!"},
        {test::euc_locale(), "aB\x01"},
    };
    // A fixed seed gives the same words in each run, so a failure can be repeated.
    std::mt19937 random(16);
    int i = 0;
    for (const auto &c : cases) {
        zm_locale *locale = load(c.description, "p" + std::to_string(i++) + ".lco");
        // Words have 0 to 5 bytes, so empty strings and prefixes of one another turn up too.
        const auto word = [&] {
            std::string text;
            for (int n = random() % 6; n > 0; n--)
                text += c.alphabet[random() % c.alphabet.size()];
            return text;
        };
        for (int round = 0; round < 400; round++) {
            const std::string a = word(), b = word();
            const int order = sign(locale->dispatch.collate(locale, a.c_str(), b.c_str()));
            EXPECT_EQ(sign(key_of(locale, a).compare(key_of(locale, b))), order) << a << "|" << b;
            EXPECT_EQ(sign(_zm_im_mbscoll(locale, a.c_str(), b.c_str())), order) << a << "|" << b;
            // Swapping the arguments must turn the sign round, which a compare that treats its two
            // sides differently would not do.
            EXPECT_EQ(sign(locale->dispatch.collate(locale, b.c_str(), a.c_str())), -order);
        }
        zm_lc_unload(locale);
    }
}

TEST_F(Load, ThaiKeysAndCompares)
{
    zm_locale *thai = load(test::thai_locale(), "th.lco");
    char key[300] = {};
    // Marks are taken out from among the letters and written behind them: A1 E8 becomes the letter
    // A1 followed by 02 8F for the mark.
    EXPECT_EQ(_zm_thaismoxfrm(thai, key, "\xA1\xE8", sizeof key), 3);
    EXPECT_EQ(std::string(key, 3), "\xA1\x02\x8F");
    // A vowel written before its consonant changes places with it, so E0 A1 is sorted as A1 E0.
    EXPECT_EQ(_zm_thaismoxfrm(thai, key, "\xE0\xA1", sizeof key), 2);
    EXPECT_EQ(std::string(key, 2), "\xA1\xE0");
    // Without a buffer the full length is reported, even beyond the 256 bytes that a written key
    // can take.
    EXPECT_EQ(_zm_thaismoxfrm(thai, nullptr, std::string(400, '\xA1').c_str(), 0), 400);

    // The first case follows from the exchange of vowel and consonant: E0 A1 is compared as A1 E0
    // with A1 D2, and E0 is the greater. In the second the letters are A1 A2 on both sides, so the
    // position of the mark decides. Trailing blanks do not count.
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"\xE0\xA1", "\xA1\xD2", 1},
        {"\xA1\xE8\xA2", "\xA1\xA2\xE8", -1}, // the earlier mark is smaller
        {"\xA1\xE8", "\xA1\xE9", -1},
        {"\xA1\xED", "\xA1\xEE", -1}, // 0xED and 0xEE are marks here too
        {"\xA1", "\xA1  ", 0},
        {"\xE0", "\xA1", 1}, // a lone vowel sorts by its byte
        {"\xE0\xA1", "\xE0", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(_zm_thaismocoll(thai, c.a, c.b)), c.order) << c.a << "|" << c.b;
        EXPECT_EQ(sign(_zm_thaismocoll(thai, c.b, c.a)), -c.order) << c.a << "|" << c.b;
    }
    thai->error = 0;
    // A length of -1 stands for a terminated string and cannot be mixed with a counted one. The
    // result 0 looks like equality, so a caller has to read the error to know.
    EXPECT_EQ(_dlv_zm_thaismoncoll(thai, "\xA1", -1, "\xA1\xA2\xA3\xA4\xA5", 5), 0);
    EXPECT_EQ(thai->error, 56);
    thai->error = 0;
    // So many marks are more than the compare can take. It gives up with 0 and error 9 even though
    // the strings are the same.
    const std::string marks(600, '\xE8');
    EXPECT_EQ(_zm_thaismocoll(thai, marks.c_str(), marks.c_str()), 0);
    EXPECT_EQ(thai->error, 9);
    zm_lc_unload(thai);
}

TEST_F(Load, CodeValueComparesGiveDifferences)
{
    const zm_wchar three[] = {1, 2, 3, 0}, five[] = {1, 2, 3, 9, 9, 0}, other[] = {1, 7, 0};
    // When the shorter text is a prefix of the longer, the result is the difference of the
    // lengths, 3 - 5.
    EXPECT_EQ(_dlv_zm_wcfscmp(three, 3, five, 5), -2);
    // At the first difference the result is that of the code values, 7 - 2.
    EXPECT_EQ(zm_wcsncmp(other, three, 5), 5);
    EXPECT_EQ(zm_wcsncmp(other, three, 0), 0);
    // Values far apart keep the sign of their order.
    const zm_wchar high[] = {0xFFFFFFF0, 0}, low[] = {1, 0};
    // Plain subtraction would fail here: 0xFFFFFFF0 - 1 is 0xFFFFFFEF, which is negative as a
    // 32-bit int.
    EXPECT_GT(zm_wcsncmp(high, low, 1), 0);
    EXPECT_LT(zm_wcsncmp(low, high, 1), 0);
    // This compare gives only the sign; the difference of the values where the texts part, 0 and
    // 9, would be -9.
    EXPECT_EQ(zm_wcscmp(three, five), -1);

    zm_locale *euc = load(test::euc_locale(), "euc.lco");
    // `n` counts characters, not bytes. In the first case the second characters, A4 A2 and A4 A3,
    // differ only in their last byte, so a limit of 2 bytes would find the texts equal. In the
    // second case the limit ends before the difference, which gives 0.
    const struct {
        const char *a, *b;
        int n, by_bytes, by_characters, prefix;
    } cases[] = {
        {"a\xA4\xA2", "a\xA4\xA3", 2, -1, -1, -1},
        {"ab", "a\xA4\xA2", 1, -1, -1, 0}, // the longer character is the greater
        {"a", "ab", 5, -1, -1, -1},
        {"\xA4\xA2z", "\xA4\xA2", 1, 1, 1, 0},
        {"", "", 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(_dlv_zm_mbscmp(euc, c.a, -1, c.b, -1)), c.by_bytes) << c.a << "|" << c.b;
        EXPECT_EQ(sign(zm_full_mbscmp(euc, c.a, c.b)), c.by_characters) << c.a << "|" << c.b;
        EXPECT_EQ(sign(zm_full_mbsncmp(euc, c.a, c.b, c.n)), c.prefix) << c.a << "|" << c.b;
    }
    euc->error = 0;
    EXPECT_EQ(_dlv_zm_mbscmp(euc, "a", -1, "b", 1), 0);
    EXPECT_EQ(euc->error, 56);
    // 0x8F begins a character of three bytes here, and the string ends after the first. The
    // compare returns 0 and leaves error 1.
    EXPECT_EQ(zm_full_mbsncmp(euc, "\x8F", "a", 1), 0);
    EXPECT_EQ(euc->error, 1);
    EXPECT_EQ(zm_wcsxfrm(euc, nullptr, three, -1), -1);
    EXPECT_EQ(euc->error, 9);
    zm_lc_unload(euc);
}

} // namespace

namespace
{

// Hooks are plain functions and have no object to count in, so the counters are global and are set
// to 0 before each measurement.
int opened = 0, closed = 0;

zm_stream ZM_API counting_fopen(const char *path, const char *mode)
{
    // Calls zm_ext_fopen directly. The dispatcher _zm_ext_fopen would come back to this hook
    // without end.
    const zm_stream stream = zm_ext_fopen(path, mode);
    // Only successful opens count, since a stream that was not opened must not be closed.
    opened += stream != nullptr;
    return stream;
}

int ZM_API counting_fclose(zm_stream stream)
{
    closed++;
    return zm_ext_fclose(stream);
}

TEST_F(Load, EveryOpenedFileIsClosedOnce)
{
    const ScopedHook open(ZM_HOOK_FOPEN, counting_fopen), close(ZM_HOOK_FCLOSE, counting_fclose);
    const std::string good = test::lco_text(test::latin1_locale());
    test::write_file(dir_ / "good.lco", good);
    test::write_file(dir_ / "bad.lco", replaced(good, "gregorian", "julian"));
    // The second text breaks in the middle of the file, at the time section, so the close on the
    // way out of an error is covered as well.
    for (const std::string &text : {good, replaced(good, "### LC_TIME", "### LC_TIMES")}) {
        opened = closed = 0;
        create_error(text);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(closed, 1);
    }
    zm_locale *locale = nullptr;
    ASSERT_EQ(zm_create_null_locale_4(&locale), 0);
    // The file is opened anew for each of the six categories. bad.lco has its fault in the time
    // section, the fifth category in order, so the sixth is not tried. For missing.lco no open
    // succeeds.
    for (const char *names : {"good.lco", "bad.lco", "missing.lco"}) {
        opened = closed = 0;
        zm_destroystring(zm_setlocale_4(locale, ZM_LC_ALL, names));
        EXPECT_EQ(closed, opened) << names;
        EXPECT_EQ(opened, std::string(names) == "missing.lco" ? 0
                          : std::string(names) == "bad.lco"   ? 5
                                                              : 6)
            << names;
    }
    zm_lc_unload(locale);
}

TEST_F(Load, ReadersRefuseWhatWouldOverflowTheirFields)
{
    const std::string good = test::lco_text(test::euc_locale());
    // Pairs on both sides of a limit: a class name may have 70 characters and a code set name 19.
    // A count of 2147483647 is refused before anything is added to it or multiplied, and a
    // negative one as well. The last case changes nothing and shows that the file as such is good.
    const struct {
        std::string text;
        int32_t error;
    } cases[] = {
        {replaced(good, "1 hiragana", "1 " + std::string(71, 'h')), 8},
        {replaced(good, "1 hiragana", "1 " + std::string(70, 'h')), 0},
        {replaced(good, "\neuc\n", "\n" + std::string(20, 'e') + "\n"), 11},
        {replaced(good, "\neuc\n", "\n" + std::string(19, 'e') + "\n"), 0},
        {replaced(good, "### LC_NUMERIC\n1 2E", "### LC_NUMERIC\n2147483647 2E"), 8},
        {replaced(good, "### LC_NUMERIC\n1 2E", "### LC_NUMERIC\n-1 2E"), 8},
        {replaced(good, "### LC_TIME\ngregorian\n", "### LC_TIME\ngregorian\n"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(create_error(c.text), c.error) << c.text.substr(0, 120);

    // A directory that makes the name too long counts as not opening: the search takes over.
    test::write_file(dir_ / "default.lco", test::lco_text(test::minimal_locale()));
    zm_locale *locale = nullptr;
    // default.lco now holds the minimal locale in place of the EUC one, so a longest character of
    // 1 byte and not 3 shows which file the search found.
    EXPECT_EQ(zm_createlocale2_4(&locale, (std::string(120, 'd') + "\\").c_str()), 0);
    EXPECT_EQ(zm_mb_loc_max(locale), 1);
    zm_lc_unload(locale);
    EXPECT_EQ(zm_createlocale2_4(&locale, nullptr), 0);
    zm_lc_unload(locale);
}

TEST_F(Load, CollationSectionsAreCheckedBeforeUse)
{
    const LocaleDescription &latin1 = test::latin1_locale();
    const std::string good = test::lco_text(latin1);
    // The row for "ch": 2 characters, the row number 0x0100 and the code values of 'c' and 'h'.
    // Row 256 is the first after the single bytes. The cases below set the character count to 0,
    // and the row to 0x0200, which is 512 and past the 257 rows there are.
    const std::string first_element = "\n20100 00000063 00000068\n";
    // In a weight the bit 0x4000 marks the number of an expansion, so 4003 means expansion 3, the
    // last one. C003 has the bit 0x8000 set too, and the two exclude each other.
    const struct {
        std::string text;
        int32_t error;
    } cases[] = {
        {replaced(good, first_element, "\n00100 00000063 00000068\n"), 8}, // no characters
        {replaced(good, first_element, "\n20200 00000063 00000068\n"), 8}, // a row beyond N
        {replaced(good, " 4003 4003 4003\n", " 4004 4003 4003\n"), 8},     // no expansion 4
        {replaced(good, " 4003 4003 4003\n", " C003 4003 4003\n"), 8},
        {replaced(good, "\n0 257 3 2 4 70\n", "\n0 257 3 2 4 70\n"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(create_error(c.text), c.error);

    // Code values only: no lists, and the compare that knows code values.
    zm_locale *minimal = load(test::minimal_locale(), "minimal.lco");
    EXPECT_EQ(minimal->collate_lists.ignorable, nullptr);
    EXPECT_EQ(minimal->collate_lists.equivalences, nullptr);
    EXPECT_EQ(minimal->dispatch.collate(minimal, "b", "a"), 1);
    zm_lc_unload(minimal);

    // An expansion at level 2 only has a pointer at level 2 only.
    LocaleDescription described = test::latin1_variant(CollationFeature::expansions);
    // At level 1 this is weight 3 followed by the code value, at level 2 expansion 0, and at level
    // 3 the plain weight 5. Only the middle table may therefore point to an expansion.
    described.collation.weights[0xDF] = {0x8000 | 3, 0x4000, 5};
    zm_locale *locale = load(described, "level2.lco");
    EXPECT_EQ(locale->collate.byte_expansions[0][0xDF], nullptr);
    EXPECT_EQ(locale->collate.byte_expansions[1][0xDF], &locale->collate.expansions[0]);
    EXPECT_EQ(locale->collate.byte_expansions[2][0xDF], nullptr);
    zm_lc_unload(locale);
}

TEST_F(Load, ElementCodeValuesTakeTheLowestDigits)
{
    LocaleDescription described = test::latin1_variant(CollationFeature::elements);
    // Row 256 is the element "ch". The bit 0x8000 makes its code value follow the weight 25, which
    // is the byte 0x19 at the front of the key.
    described.collation.weights[256] = {0x8000 | 25, 5, 5};
    zm_locale *locale = load(described, "bycode.lco");
    // The element's code value 1 is written as the lowest digits, not wrapped round.
    EXPECT_EQ(key_of(locale, "ch").substr(0, 3), std::string("\x19\x02\x02", 3));
    zm_lc_unload(locale);
}

TEST_F(Load, ErrorsOfEraStringsAndCodeSets)
{
    // One fault in each string: a direction that is neither + nor -, a missing last field, a start
    // date without a day, and an offset that is no number.
    for (const char *era : {"*:1:1989/01/08:+*:A:B:C", "+:1:1989/01/08:+*:A:B",
                            "+:1:1989/01:+*:A:B:C", "+:x:1989/01/08:+*:A:B:C"}) {
        LocaleDescription described = test::latin1_locale();
        described.time.eras = {era};
        EXPECT_EQ(create_error(test::lco_text(described)), 49) << era;
    }

    zm_locale *locale = load(test::latin1_locale(), "cs.lco");
    // A different code set for the messages is accepted, while the same name for the numeric
    // category below gives 12. In both cases the return value is 0 and only the error tells them
    // apart.
    zm_store_name(locale->codeset_names[ZM_LC_MESSAGES], "eucjp");
    EXPECT_EQ(zm_derive_locale(locale), 0);
    EXPECT_EQ(locale->error, 0);
    zm_store_name(locale->codeset_names[ZM_LC_NUMERIC], "eucjp");
    test::write_file(dir_ / "registry", test::registry_text({{"8859-1", 819}, {"eucjp", 5050}}));
    // The registry has just been written. Without this call an answer kept from an earlier lookup
    // could be used instead of the new file.
    zm_free_registry_cache();
    EXPECT_EQ(zm_derive_locale(locale), 0);
    EXPECT_EQ(locale->error, 12);
    zm_lc_unload(locale);
    // Dropped again so that later tests do not meet this test's registry.
    zm_free_registry_cache();
}

TEST_F(Load, ThaiKeysOrderAsTheCompare)
{
    zm_locale *thai = load(test::thai_locale(), "thai.lco");
    const std::string alphabet = "\xA1\xA2\xD2\xE0\xE1\xE8\xE9\xED ";
    std::mt19937 random(116);
    const auto word = [&] {
        std::string text;
        // At least one character, because decided_by_its_end looks at the last one, which an empty
        // string does not have.
        for (int n = 1 + random() % 6; n > 0; n--)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    // The compare has rules of its own where a string runs out: blanks, marks or a lone vowel left.
    const auto decided_by_its_end = [](const std::string &text) {
        const char last = text.back();
        // The mask is needed where char is signed: there 0xE8 is -24 and would fail the comparison
        // with 0xE0.
        return last == ' ' || (last & 0xFF) >= 0xE0;
    };
    int compared = 0;
    for (int round = 0; round < 5000; round++) {
        const std::string a = word(), b = word();
        const int order = sign(_zm_thaismocoll(thai, a.c_str(), b.c_str()));
        // Checked before the pairs are filtered, because swapping the arguments must turn the sign
        // round for odd endings as well.
        EXPECT_EQ(sign(_zm_thaismocoll(thai, b.c_str(), a.c_str())), -order);
        if (decided_by_its_end(a) || decided_by_its_end(b))
            continue;
        compared++;
        EXPECT_EQ(sign(key_of(thai, a).compare(key_of(thai, b))), order) << a << "|" << b;
    }
    // Guards against a filter that leaves too little to check. Three of the nine characters are
    // fit to end a word, so about one pair in nine remains, some 550 of 5000.
    EXPECT_GT(compared, 200);

    char key[300];
    std::memset(key, 'x', sizeof key);
    const std::string long_text(280, '\xA1');
    // The result is the full length, 280, but writing stops after 256 bytes although the buffer
    // has room for 300. The 'x' at position 256 shows that not even a terminating null follows.
    EXPECT_EQ(_zm_thaismoxfrm(thai, key, long_text.c_str(), sizeof key), 280);
    EXPECT_EQ(key[255], '\xA1');
    EXPECT_EQ(key[256], 'x');
    zm_lc_unload(thai);
}

// Runs in a process of its own: the log's switches are read once.
void load_broken_files()
{
    const test::TempDir dir;
    // The log is written to the working directory, so this has to be set before the first message.
    std::filesystem::current_path(dir.path());
    const test::ScopedEnv log("ZMTLOG", "on"), path("ZM_PATH", dir.path());
    std::string good = test::lco_text(test::latin1_locale());
    // 'Z' is no hexadecimal digit, so the numeric section cannot be read.
    test::write_file(dir / "numeric.lco",
                     replaced(good, "### LC_NUMERIC\n1 2E", "### LC_NUMERIC\n1 2Z"));
    LocaleDescription described = test::latin1_locale();
    described.time.eras = {"*"};
    test::write_file(dir / "time.lco", test::lco_text(described));
    zm_locale *locale = nullptr;
    zm_create_null_locale_4(&locale);
    zm_setlocale_4(locale, ZM_LC_ALL, "numeric.lco");
    zm_setlocale_4(locale, ZM_LC_ALL, "time.lco");
    zm_lc_unload(locale);
    const std::string text = test::normalize_newlines(test::read_file(dir / "zmt.log"));
    std::filesystem::current_path("..");
    // The newlines on both sides make sure that the message is a whole line of the log and not
    // part of a longer one.
    const bool logged = text.find("\nFailed to read numeric information\n") != text.npos &&
                        text.find("\nFailed to initialize time information\n") != text.npos;
    // Ends the process at once, without destructors or exit handlers, and gives the parent its
    // verdict as the exit code.
    std::_Exit(logged ? 0 : 1);
}

TEST(LoadLogDeathTest, SectionFailuresAreLogged)
{
    // In this style the child starts the test program afresh instead of only forking, so log
    // switches that earlier tests caused to be read are not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_broken_files(), testing::ExitedWithCode(0), "");
}

} // namespace

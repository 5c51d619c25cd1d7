// Specifiers, file names and the transformations between them.
#include "locale/locale.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"
#include "testsupport/mutator.h"

#include <gtest/gtest.h>

namespace
{

using Operation = std::function<int(void *error, const char *input, char *output)>;
using Cases = std::vector<std::pair<std::string, std::string>>; // input, and output or "error N"

// outcome() gives this text when the operation leaves 7 in its error word, so a case expects a
// refusal and an output in the same column.
const std::string REFUSED = "error 7";
// Twenty-one characters is the longest code set name that passes: the fixture registers it as code
// set 2, and the tests that add one more "n" expect a refusal.
const std::string LONGEST_NAME(21, 'n');

// All six entries with the same value, but for ZM_TIME's where that is given.
std::string six(const std::string &value, const std::string &time = "")
{
    // The result has " ; " between entries but none at the end, so a case that needs the closing
    // separator adds it. An empty time means "as the others", which leaves no way to ask for an
    // empty ZM_TIME.
    return "ZM_CTYPE = " + value + " ; ZM_COLLATE = " + value + " ; ZM_NUMERIC = " + value +
           " ; ZM_MONETARY = " + value + " ; ZM_TIME = " + (time.empty() ? value : time) +
           " ; ZM_MESSAGES = " + value;
}

// The same with ZM_CTYPE last.
std::string rotated(const std::string &list)
{
    // Cuts at the first separator and skips its three characters, so the list must hold at least
    // one. The moved entry ends the text without a separator.
    const size_t end = list.find(" ; ");
    return list.substr(end + 3) + " ; " + list.substr(0, end);
}

// Relies on the order that six() builds, with ZM_CTYPE before ZM_COLLATE; on a rotated list the
// ZM_CTYPE entry would stay at the end.
std::string without_ctype(const std::string &list)
{
    return list.substr(list.find("ZM_COLLATE"));
}

// Turns one call into a text to compare: "error N", "untouched" or what was written. The size must
// be at least 1, and a successful call that writes has to terminate its output, since it is read
// as a C string.
std::string outcome(const Operation &operation, const char *input, size_t output_size)
{
    std::vector<char> output(output_size, '?'); // exact, for the sanitizer to guard
    int32_t error = 0;
    const int result = operation(&error, input, output.data());
    // Checked on each call, the fuzzed ones included: -1 comes with an error number and 0 with
    // none.
    EXPECT_EQ(result, error ? -1 : 0);
    if (error)
        return "error " + std::to_string(error);
    // The fill character still in front means that nothing was written, as for the category
    // numbers 1 and 9. No expected output may therefore begin with '?'.
    return output.front() == '?' ? "untouched" : output.data();
}

// Beyond the cases: null arguments are refused, and no damage to a case overruns the output.
void expect_outcomes(const Operation &operation, size_t output_size, const Cases &cases)
{
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(outcome(operation, input.c_str(), output_size), expected) << input;
    EXPECT_EQ(outcome(operation, nullptr, output_size), REFUSED);
    EXPECT_EQ(outcome(operation, "", output_size), REFUSED);
    // The syntax check has an empty first output and is left out here, because its wrapper writes
    // through the output pointer, which is null in the next call.
    if (!cases.front().second.empty()) { // it has an output
        // With no error word to write to, the return value alone has to report the missing output.
        EXPECT_EQ(operation(nullptr, cases.front().first.c_str(), nullptr), -1);
    }

    test::Mutator mutator;
    // The remainder walks through the cases in turn. The text that comes back is dropped; what
    // counts are the check of result against error inside outcome() and the exactly sized buffer.
    for (int round = test::fuzz_rounds(200); round > 0; round--)
        outcome(operation, mutator.mutate(cases[round % cases.size()].first).c_str(), output_size);
}

// Loads a small registry into the cache before each test and frees it afterwards, so that the
// tests can pass a null registry path and still have their code set names resolved.
class Specifier : public testing::Test
{
protected:
    Specifier()
    {
        // Two names share 819, which shows where names and where numbers are compared.
        // "semi;colon" holds the character that separates list entries. The cases spell some names
        // in another letter case than here.
        test::write_file(registry_, test::registry_text({{"8859-1", 819},
                                                         {"Latin-1", 819},
                                                         {"ebcdic", 37},
                                                         {"sjis", 57350},
                                                         {"semi;colon", 1},
                                                         {LONGEST_NAME, 2}}));
        zm_cache_registry(nullptr, registry_.c_str());
    }
    // The cache is reached without a handle and would outlive the fixture. One test frees it
    // itself, so a second free must do no harm.
    ~Specifier() override { zm_free_registry_cache(); }

    // For the functions whose fourth argument is a registry path or a directory.
    template <typename Function>
    static Operation with(Function function, const char *last = nullptr)
    {
        // Captures by value, but of `last` that is only the pointer: the string behind it must
        // live as long as the operation is used.
        return [=](void *error, const char *input, char *output) {
            return function(error, input, output, last);
        };
    }
    template <typename Function>
    static Operation in_directory(Function function, const char *directory)
    {
        // Passes null for the registry, so names are looked up in the cache that the fixture
        // filled.
        return [=](void *error, const char *input, char *output) {
            return function(error, input, output, nullptr, directory);
        };
    }
    static Operation category(int number, const char *registry = nullptr)
    {
        return [=](void *error, const char *input, char *output) {
            return zm_lc_spec2category(error, input, number, output, registry);
        };
    }

    // Must stay ahead of registry_, which is built from it: members are initialised in the order
    // of their declaration.
    const test::TempDir dir_;
    const std::string registry_ = dir_ / "registry";
};

TEST_F(Specifier, ToAFileName)
{
    // The size is exact: "ja_jp\e006EuR0.lco" has 18 characters and a terminator. The code set
    // becomes four hex digits (819 is 0333, 57350 is e006), language and territory turn to lower
    // case, and the modifier keeps its case and may have four characters. The directory plays no
    // part for a single specifier.
    expect_outcomes(in_directory(zm_lc_spec2lc_fname, "ignored"), 19,
                    {
                        {"en_us.8859-1", "en_us\\0333.lco"},
                        {"EN_US.819", "en_us\\0333.lco"},
                        {"ja_JP.SJIS@EuR0", "ja_jp\\e006EuR0.lco"},
                        {"en_us.ebcdic@", "en_us\\0025.lco"},
                        {"en_us.semi;colon", "en_us\\0001.lco"},
                        {"en_us." + LONGEST_NAME, "en_us\\0002.lco"},
                        {"en_us." + LONGEST_NAME + "n", REFUSED},
                        {"en_us.819@euros", REFUSED},
                        {"en_us.819@..", REFUSED},
                        {"en_us.819 x", REFUSED},
                        {"en_us.unknown", REFUSED},
                        {"en_us.#819", REFUSED},
                        {"en_us.", REFUSED},
                        {"en_us", REFUSED},
                        {"en-us.819", REFUSED},
                        {"e1_us.819", REFUSED},
                    });
}

TEST_F(Specifier, PerCategoryToFileNames)
{
    // In a list each name gets the directory and a byte FF in front. The literal is split after
    // \xFF because the "e" that follows would be read as another hex digit. A partial list passes
    // and keeps its order; two code sets, a repeated or unknown category and missing blanks are
    // refused.
    expect_outcomes(
        in_directory(zm_lc_spec2lc_fname, "d:\\loc"), ZM_SPEC_LIST_SIZE,
        {
            {six("en_us.819"), six("d:\\loc\xFF"
                                   "en_us\\0333.lco")},
            {"ZM_TIME = ja_JP.819@x ; ZM_CTYPE = it_it.latin-1 ; ",
             "ZM_TIME = d:\\loc\xFFja_jp\\0333x.lco ; ZM_CTYPE = d:\\loc\xFFit_it\\0333.lco ; "},
            {six("en_us.819", "en_us.932"), REFUSED},
            {six("en_us.819") + " ; ZM_TIME = en_us.819", REFUSED},
            {"ZM_CTYPE = en_us.819 ; ZM_CTYPE = en_us.819", REFUSED},
            {"ZM_CTYPE = en_us.819 ; ZM_OTHER = en_us.819", REFUSED},
            {"ZM_CTYPE = en_us.819 ;", REFUSED},
            {"ZM_CTYPE=en_us.819", REFUSED},
        });
    // An empty directory leaves out the FF byte too, so the bare names remain.
    expect_outcomes(in_directory(zm_lc_spec2lc_fname, ""), ZM_SPEC_LIST_SIZE,
                    {{six("en_us.819@euro"), six("en_us\\0333euro.lco")}});
}

TEST_F(Specifier, ToACodeSetNumber)
{
    // A bare name or number is enough here, and 932 passes without being registered. Entries are
    // compared by number: 819 and 8859-1 agree.
    const std::pair<std::string, int> cases[] = {
        {"en_us.latin-1@euro", 819},
        {"8859-1", 819},
        {"932", 932},
        {six("en_us.819", "de_de.8859-1"), 819},
        {six("en_us.819", "en_us.932"), 0xE000},
        {"en_us.unknown", 0xE000},
        {"en_us", 0xE000},
        {"", 0xE000},
    };
    for (const auto &[spec, number] : cases) {
        int32_t error = 0;
        EXPECT_EQ(zm_lc_spec2cs_num(&error, spec.c_str(), nullptr), number) << spec;
        // The number itself is the return value, so outcome() does not fit; 0xE000 is what comes
        // back together with error 7.
        EXPECT_EQ(error, number == 0xE000 ? 7 : 0) << spec;
    }
}

TEST_F(Specifier, ToAMessageDirectory)
{
    // Ten characters and the terminator: "en_us\0333" has no extension and drops the modifier.
    // From a list the ZM_MESSAGES entry is taken, and a list without one is refused.
    expect_outcomes(in_directory(zm_lc_spec2msg_dname, "ignored"), 11,
                    {
                        {"en_US.8859-1@euro", "en_us\\0333"},
                        {"ZM_CTYPE = en_us.819 ; ZM_MESSAGES = de_DE.819", "de_de\\0333"},
                        {"ZM_CTYPE = en_us.819", REFUSED},
                    });
}

TEST_F(Specifier, ConversionFileNames)
{
    char name[32];
    // Each number gives four hex digits: 819 is 0333 and 1252 is 04e4. A directory goes in front
    // with the FF byte, as in the lists.
    EXPECT_EQ(zm_cs_nums2cv_fname(nullptr, 819, 1252, name, nullptr), 0);
    EXPECT_STREQ(name, "033304e4.cvo");
    EXPECT_EQ(zm_cs_nums2cv_fname(nullptr, 57372, 0, name, "dir"), 0);
    EXPECT_STREQ(name, "dir\xFF"
                       "e01c0000.cvo");
}

TEST_F(Specifier, SplitIntoPiecesAndComposedAgain)
{
    const auto through_pieces = [](void *error, const char *name, char *output) {
        // Room for "en_us", for five digits up to 65535 and for four characters of modifier, each
        // with its terminator.
        char language_territory[6], codeset[6], modifier[5];
        if (zm_lc_fname2lc_pieces(error, name, language_territory, codeset, modifier) != 0)
            return -1;
        return zm_lc_pieces2lc_spec(error, language_territory, codeset, modifier, output);
    };
    // At most four hex digits are read, so "E006abcd" is 57350 with the modifier "abcd", though
    // those letters are hex digits too; "25x" stops at the "x" and gives 37. Longer modifiers are
    // cut to four, and the extension may be absent.
    expect_outcomes(through_pieces, 17,
                    {
                        {"EN_us\\0333.lco", "en_US.819"},
                        {"ja_jp/E006abcd.lco", "ja_JP.57350@abcd"},
                        {"ja_jp/ffffLonger", "ja_JP.65535@Long"},
                        {"en_us\\25x", "en_US.37@x"},
                        {"en_us\\.lco", REFUSED},
                        {"en_us.0333", REFUSED},
                    });

    char spec[17];
    // Composing cuts each piece to its room but leaves the letter case alone, so the "en_US" in
    // the cases above comes from the splitting step.
    EXPECT_EQ(zm_lc_pieces2lc_spec(nullptr, "EN_us", "12aB567", "modifier", spec), 0);
    EXPECT_STREQ(spec, "EN_us.12aB5@modi");
    for (const auto &[territory, codeset] :
         {std::pair{"en", "819"}, {"en_us", ""}, {"en_us", "8859-1"}})
        EXPECT_EQ(zm_lc_pieces2lc_spec(nullptr, territory, codeset, nullptr, spec), -1);
}

TEST_F(Specifier, CanonicalForm)
{
    // ZM_CTYPE stands last to show that the order of the input is kept. The list needs all six
    // entries, each closed by " ; "; what follows the sixth separator is dropped, which is why
    // both spellings give the same result.
    const std::string list = rotated(six("EN_us.latin-1", "de_de.819@x"));
    const std::string canonical = rotated(six("en_US.819", "de_DE.819@x")) + " ; ";
    expect_outcomes(with(zm_lc_spec2lc_norm), ZM_SPEC_LIST_SIZE,
                    {
                        {"EN_us.8859-1", "en_US.819"},
                        {"ja_jp.sjis@Abcd", "ja_JP.57350@Abcd"},
                        {list + " ; ", canonical},
                        {list + " ; ZM_TIME = anything", canonical},
                        {list, REFUSED},
                        {without_ctype(six("en_us.819")) + " ; ", REFUSED},
                        {six("en_us.819", "en_us.932") + " ; ", REFUSED},
                    });
}

TEST_F(Specifier, SyntaxCheck)
{
    // The function has no output of its own. The wrapper stores an empty string, so that a pass
    // reads as "" and not as "untouched".
    const auto check = [](void *error, const char *text, char *output) {
        *output = '\0';
        return zm_is_lc_spec(error, text);
    };
    // Only form counts: unknown names, long modifiers and differing code sets pass. A modifier
    // needs a code set before it, and a specifier outside a list is refused.
    expect_outcomes(check, 1,
                    {
                        {"ZM_CTYPE = en_us", ""},
                        {six("en_us.unknown@verylong", "de_de.932") + " ; ", ""},
                        {"ZM_CTYPE = en_us@x", REFUSED},
                        {"ZM_CTYPE = en_us#", REFUSED},
                        {"ZM_CTYPE = en_us.semi;colon", REFUSED},
                        {"ZM_TIME = en_us ; ZM_TIME = en_us", REFUSED},
                        {"en_us.819", REFUSED},
                    });
}

TEST_F(Specifier, ShortToLong)
{
    // 6 + 21 + 1 + 4 = 32 characters, the most that pass. The limit is on the whole: "@Longer" is
    // accepted after the short "819", while one more letter here is refused.
    const std::string longest = "en_us." + LONGEST_NAME + "@euro";
    expect_outcomes(with(zm_lc_short2lc_long), ZM_SPEC_LIST_SIZE,
                    {
                        {"EN_us.LATIN-1", six("en_us.latin-1")},
                        {"en_US", six("en_us")},
                        {"en_us.819@Longer ; ignored", six("en_us.819@longer")},
                        {longest, six(longest)},
                        {longest + "s", REFUSED},
                        {"en_us." + LONGEST_NAME + "n", REFUSED},
                        {"en_us.819 ; not ignored@", REFUSED},
                        {"en_us.unknown", REFUSED},
                        {"en_us@euro", REFUSED},
                    });
}

TEST_F(Specifier, LongToShort)
{
    // 32 characters and a terminator. Entries are compared as text without regard to case, so 819
    // and 8859-1 differ here although they are one code set. The 300 characters must be refused
    // without overrunning the output.
    expect_outcomes(with(zm_lc_spec2lc_short), 33,
                    {
                        {six("EN_US.819@Euro", "en_us.819@EURO"), "en_us.819@euro"},
                        {rotated(six("de_DE")) + " ; ", "de_de"},
                        {six("en_us.819", "en_us.932"), REFUSED},
                        {six("en_us.819", "en_us.8859-1"), REFUSED},
                        {six("en_us.819", "en_us.819@x"), REFUSED},
                        {without_ctype(six("en_us.819")), REFUSED},
                        {six("en_us.819@" + std::string(300, 'x')), REFUSED},
                    });

    // The specifier is already in the output when the code set turns out to be unknown, so a
    // caller must go by the result and not by the text.
    char spec[33];
    EXPECT_EQ(zm_lc_spec2lc_short(nullptr, six("en_us.Unknown").c_str(), spec, nullptr), -1);
    EXPECT_STREQ(spec, "en_us.unknown");
}

TEST_F(Specifier, OneCategory)
{
    // Category 6 is ZM_TIME. The rotated list has it in fourth place, so entries are found by name
    // and not by position. Language and territory are lowered, the rest keeps its case.
    const std::string list = rotated(six("en_us.819", "DE_de.Latin-1@Euro"));
    expect_outcomes(category(6), 33,
                    {
                        {list, "de_de.Latin-1@Euro"},
                        {six("en_us", "DE_de"), "de_de"},
                        {six("en_us.819", "de_de"), REFUSED},
                        {six("en_us.819", "en_us.932"), REFUSED},
                        {without_ctype(six("en_us.819")), REFUSED},
                    });
    for (const int other : {2, 3, 4, 5, 7})
        EXPECT_EQ(outcome(category(other), list.c_str(), 33), "en_us.819");
    // Numbers without an entry succeed and leave the output as it was.
    for (const int none : {1, 9})
        EXPECT_EQ(outcome(category(none), list.c_str(), 33), "untouched");
}

TEST_F(Specifier, FileNamesToSpecifiers)
{
    // Empty files do: the transformation needs them to exist, not to hold locale data.
    for (const char *name : {"en_us/0333.lco", "ja_jp/e006Ab.lco"})
        test::write_file(dir_ / "zmt/lc11/" + name, "");
    const std::string names = six("en_us\\0333.lco", "ja_jp/e006Ab.lco");
    const std::string specs = six("en_us.819", "ja_jp.57350@Ab");
    // A well-formed name without a file gives 15, a malformed one 7. In the fourth case the
    // missing de_de file comes first and the malformed ZM_TIME fifth, yet 7 wins: the form of all
    // entries is tested before any file is looked for.
    const Cases cases = {
        {names, specs},
        {rotated(names) + " ; ", rotated(specs) + " ; "},
        {six("en_us\\0333.lco", "de_de\\0333.lco"), "error 15"},
        {six("de_de\\0333.lco", "en_us\\333.lco"), REFUSED},
        {six("en_us\\0333.txt"), REFUSED},
        {six("en_us\\0333euros.lco"), REFUSED},
        {six("en_us\\0333\\x.lco"), REFUSED},
        {without_ctype(names), REFUSED},
    };
    // Names are searched in zmt/lc11 below the directory that DUDODAZAVUD holds. Both settings
    // must last until the end of the test.
    const test::ScopedEnv no_path("ZM_PATH", nullptr), product("DUDODAZAVUD", dir_.path());
    expect_outcomes(with(zm_lc_fname2lc_spec), ZM_SPEC_LIST_SIZE, cases);

    // A directory given by the caller is used as it stands and instead of the environment: one
    // level too high gives 15, although the variable still leads to the files.
    const std::string elsewhere = dir_ / "zmt", there = dir_ / "zmt/lc11";
    EXPECT_EQ(outcome(with(zm_lc_fname2lc_spec, there.c_str()), names.c_str(), 288), specs);
    EXPECT_EQ(outcome(with(zm_lc_fname2lc_spec, elsewhere.c_str()), names.c_str(), 288),
              "error 15");
}

TEST_F(Specifier, OnlyTheTransformationsPassOnTheRegistrysError)
{
    // With the cache filled, the registry paths below would not matter.
    zm_free_registry_cache();
    const std::string missing = dir_ / "missing";
    const std::string simple = "en_us.sjis", list = six(simple);
    for (const char *registry : {registry_.c_str(), missing.c_str()}) {
        const auto expect = [&](const Operation &operation, const std::string &input,
                                const std::string &output, const std::string &error) {
            // Compares contents, since `missing` is a std::string: the first pass expects the
            // output, the second the error.
            EXPECT_EQ(outcome(operation, input.c_str(), 288), registry == missing ? error : output);
        };
        expect(with(zm_lc_short2lc_long, registry), simple, list, "error 15");
        expect(with(zm_lc_spec2lc_short, registry), list, simple, "error 15");
        expect(category(2, registry), list, simple, "error 15");
        // The canonical form reports a registry that cannot be read as a refused specifier, 7
        // instead of 15.
        expect(with(zm_lc_spec2lc_norm, registry), simple, "en_US.57350", REFUSED);
    }
}

} // namespace

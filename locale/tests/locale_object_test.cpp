// The locale object's life cycle over locale object files generated from the test locales. Every
// test runs under the counting allocator, which fails it for a leak or a double free.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cstring>

namespace
{

// Latin-1 with eras, so that a copy has an era table to make.
test::LocaleDescription with_eras()
{
    // The shared description is copied into a local, so the eras added below do not reach the
    // other tests that use latin1_locale().
    test::LocaleDescription locale = test::latin1_locale();
    // Two entries give the era_count of 2 that the copy test expects, and the second one's last
    // day, 1989/01/07, gives its eras[1]->end.year of 1989.
    locale.time.eras = {"+:1:1989/01/08:+*:Heisei:H:%EC%Ey", "+:1:1926/12/25:1989/01/07:S:s:%Ey"};
    locale.time.alternative_digits = {"0", "1", "2"};
    return locale;
}

// Files are written once per test in the constructor body, which runs after the members are set
// up, so dir_ and registry_ already exist by then. Tests get their objects through create() and
// load() and must release each one themselves.
class LocaleObject : public testing::Test
{
protected:
    LocaleObject()
    {
        // The registry maps the name 8859-1 to the number 819. Since 819 is 0x333, "en_us.8859-1"
        // and "en_us.819" both lead to the file en_us/0333.lco.
        test::write_file(registry_, test::registry_text({{"8859-1", 819}}));
        const std::string latin1 = test::lco_text(with_eras());
        // One text goes under four names: en_us under the ZM_PATH directory, two files under "dir"
        // for tests that pass that directory, and default.lco, which reload tests name directly.
        for (const char *name :
             {"en_us/0333.lco", "dir/en_us/0333.lco", "dir/de_de/0333.lco", "default.lco"})
            test::write_file(dir_ / name, latin1);
    }

    // The caller owns the result and has to hand it to zm_lc_unload or zm_free_nonshared_loc, or
    // the test fails for a leak.
    static zm_locale *create()
    {
        zm_locale *locale = nullptr;
        EXPECT_EQ(zm_create_null_locale_4(&locale), 0);
        return locale;
    }

    // Without a directory the file is found through ZM_PATH, which path_ points at dir_. Loads of
    // one file return one shared object, so each call needs its own release.
    zm_locale *load(const char *spec = "en_us.819", const char *directory = nullptr)
    {
        zm_locale *locale = nullptr;
        EXPECT_EQ(zm_lc_load(&locale, spec, registry_.c_str(), directory), 0) << spec;
        return locale;
    }

    // The error number, or 0.
    static int copy(zm_locale *target, const zm_locale *source, int category)
    {
        // Cleared first, so the check below can tie the two reports together: -1 goes with a set
        // error and 0 with none. The write also means that null and the static locales must not
        // come through this helper; their test calls zm_copy_cat directly.
        target->error = 0;
        const int result = zm_copy_cat(target, source, category);
        EXPECT_EQ(result, target->error ? -1 : 0);
        return target->error;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CountingAllocator allocator_;
    const test::TempDir dir_;
    // Members are initialised in declaration order, so dir_ has to stand above this and path_.
    const std::string registry_ = dir_ / "registry";
    const test::ScopedEnv path_{"ZM_PATH", dir_.path()};
};

// Defines what an empty object looks like, for a new one, one emptied category by category, and
// the target of refused copies. It demands error 0, so a test that has provoked an error must
// reset it first.
void expect_empty(const zm_locale &locale)
{
    EXPECT_EQ(locale.error, 0);
    EXPECT_EQ(locale.case_expansion, 1.0);
    EXPECT_EQ(locale.collation_expansion, 4.0);
    EXPECT_FALSE(locale.single_byte || locale.fast.upper || locale.lconv.grouping ||
                 locale.collate_lists.ignorable || locale.time.era_count ||
                 locale.messages.no.text);
    // Empty does not mean null here: the tables exist, with a longest length of 0 below a shortest
    // of 4, a pair that no stored character could produce.
    for (const zm_table *table :
         {locale.ctype.characters, locale.ctype.case_table, locale.collate.rows}) {
        ASSERT_TRUE(table);
        EXPECT_EQ(table->element_size, 2);
        EXPECT_EQ(zm_table_max_bytes(table), 0);
        EXPECT_EQ(zm_table_min_bytes(table), 4);
    }
    // The bit_cast compiles only while the structure is exactly eight 32-bit values, so adding a
    // field breaks the build instead of escaping the check. 2147483647 is INT_MAX.
    EXPECT_THAT((std::bit_cast<std::array<int32_t, 8>>(locale.monetary_format)),
                testing::Each(2147483647));
    // 127 is CHAR_MAX for a signed char, the value by which the C lconv structure says that an
    // item is not available.
    EXPECT_THAT((std::bit_cast<std::array<int8_t, 8>>(locale.lconv.monetary_format)),
                testing::Each(127));
    // The first character is read through each name, so an empty name has to be a readable empty
    // string and not a null pointer.
    for (const int category : ZM_CATEGORIES)
        EXPECT_FALSE(*locale.codeset_names[category] || *locale.locale_names[category]);
}

TEST_F(LocaleObject, StartsEmptyAndCanBeEmptiedAgain)
{
    zm_locale *created = create();
    expect_empty(*created);
    zm_lc_unload(created);

    zm_locale *loaded = load();
    // The second free must find nothing left to release, or the allocator reports a double free.
    for (const int category : ZM_CATEGORIES) {
        EXPECT_EQ(zm_free_category(loaded, category), 0);
        EXPECT_EQ(zm_free_category(loaded, category), 0);
        EXPECT_EQ(zm_make_null_category(loaded, category), 0);
    }
    expect_empty(*loaded);

    // None of these numbers names a single category, so both calls refuse them. This has to follow
    // expect_empty, because the refusals leave error 9 behind.
    for (const int no_category : {0, 1, 8}) {
        EXPECT_EQ(zm_free_category(loaded, no_category), -1);
        EXPECT_EQ(zm_make_null_category(loaded, no_category), -1);
    }
    EXPECT_EQ(loaded->error, 9);
    zm_lc_unload(loaded);
}

TEST_F(LocaleObject, APartlyReadCategoryCanBeFreed)
{
    zm_locale *locale = create();
    // Builds by hand the state of a read that stopped midway: counts are set while their data is
    // absent, only the first of twelve months has a text, and one count is -1. Unloading has to
    // cope with each of these and still free what is there.
    locale->ctype.class_count = 5;
    locale->time.months = {zm_new<char *>(12), nullptr, 12};
    locale->time.months.texts[0] = zm_strdup("January");
    locale->time.alternative_digits.count = -1;
    locale->time.era_count = 2;
    locale->time.eras = zm_new<zm_era *>(2);
    zm_lc_unload(locale);
}

TEST_F(LocaleObject, TheStaticLocalesAreNeverChangedOrFreed)
{
    zm_locale *source = load();
    // These have no state that a call may touch, and null has none at all, so each operation must
    // refuse and both releases must do nothing.
    for (zm_locale *locale : {&zm_no_memory_locale, &zm_no_file_locale, (zm_locale *)nullptr}) {
        EXPECT_EQ(zm_copy_cat(locale, source, ZM_LC_ALL), -1);
        EXPECT_EQ(zm_make_null_category(locale, ZM_LC_CTYPE), -1);
        EXPECT_EQ(zm_free_category(locale, 99), -1);
        EXPECT_EQ(zm_setlocale_4(locale, ZM_LC_ALL, "default.lco"), nullptr);
        zm_lc_unload(locale);
        zm_free_nonshared_loc(locale);
    }
    // An ordinary locale would now hold 9 from the free of category 99. The fixed 3 and 8 show
    // that refusals do not write to the static objects either.
    EXPECT_EQ(zm_no_memory_locale.error, 3);
    EXPECT_EQ(zm_no_file_locale.error, 8);
    zm_lc_unload(source);
}

TEST_F(LocaleObject, SpecifiersOfOneFileShareOneObjectUntilTheLastUnload)
{
    const std::string directory = dir_ / "dir";
    // Loaded from "dir", yet the later loads without a directory return the same object although
    // ZM_PATH has its own en_us/0333.lco. Sharing therefore goes by the resolved name, not by the
    // path, and letter case does not matter.
    zm_locale *first = load("en_us.8859-1", directory.c_str());
    zm_locale *other = load("native");
    zm_locale *list = nullptr;
    // The call fails but still hands out an object, which has to be unloaded like the others.
    EXPECT_EQ(zm_lc_load(&list, "ZM_TIME = de_DE.819", registry_.c_str(), directory.c_str()), -1);
    EXPECT_EQ(load("EN_US.819"), first);
    EXPECT_EQ(load("en_us\\0333.lco"), first);
    EXPECT_NE(other, first);
    EXPECT_STREQ(other->locale_names[ZM_LC_CTYPE], "native");
    // The other categories of the list take the whole text as a file name, which is not there.
    EXPECT_EQ(list->error, 8);
    EXPECT_STREQ(list->locale_names[ZM_LC_CTYPE], "");

    zm_lc_unload(other); // from the middle of the cache
    zm_lc_unload(list);
    // Three loads returned first, so the next two releases, one by each function, must free
    // nothing. The third one drops the count of live blocks to 0.
    const size_t blocks = allocator_.live_blocks();
    zm_lc_unload(first);
    zm_free_nonshared_loc(first);
    EXPECT_EQ(allocator_.live_blocks(), blocks);
    zm_lc_unload(first);
    EXPECT_EQ(allocator_.live_blocks(), 0u);
}

TEST_F(LocaleObject, AFailedLoadIsHandedOutButNotShared)
{
    zm_locale *failed = nullptr;
    EXPECT_EQ(zm_lc_load(&failed, "nothing.lco", nullptr, nullptr), -1);
    EXPECT_EQ(failed->error, 8);
    // Written while the failed object is still held. Had the failure been cached under this name,
    // the next load would return it again instead of reading the file.
    test::write_file(dir_ / "nothing.lco", test::lco_text(test::minimal_locale()));
    zm_locale *loaded = load("nothing.lco");
    EXPECT_NE(loaded, failed);
    zm_lc_unload(failed);
    zm_lc_unload(loaded);

    // With no specifier there is no object to build, so the static locale comes back and needs no
    // unload.
    EXPECT_EQ(zm_lc_load(&failed, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(failed, &zm_no_file_locale);
}

TEST_F(LocaleObject, LoadingReportsEveryFailedAllocation)
{
    test::write_file(dir_ / "small.lco", test::lco_text(test::minimal_locale()));
    allocator_.refuse_each_allocation([&] {
        zm_locale *locale = nullptr;
        const int result = zm_lc_load(&locale, "small.lco", nullptr, nullptr);
        // The pointer is read after failures as well, so a load must set it even if the object
        // itself could not be allocated. Error 3 is the one for a refused allocation.
        EXPECT_EQ(locale->error, result == 0 ? 0 : 3);
        zm_lc_unload(locale);
        return result == 0;
    });
}

TEST_F(LocaleObject, ReloadsAndCopiesReportEveryFailedAllocation)
{
    // Loaded outside the callback, so refusals hit the creation and the copy but not the source
    // that they read from.
    zm_locale *source = load();
    allocator_.refuse_each_allocation([&] {
        zm_locale *target = nullptr;
        if (zm_create_null_locale_4(&target) != 0)
            return false;
        const bool copied = zm_copy_cat(target, source, ZM_LC_ALL) == 0;
        // The target is released whether or not the copy succeeded, so a half-made copy has to be
        // in a state that can be freed.
        zm_free_nonshared_loc(target);
        return copied;
    });
    zm_lc_unload(source);
    allocator_.refuse_each_allocation([&] {
        zm_locale *locale = nullptr;
        bool loaded = zm_lc_load(&locale, "default.lco", nullptr, nullptr) == 0;
        if (loaded) {
            char *names = zm_setlocale_4(locale, ZM_LC_TIME, "default.lco");
            loaded = names != nullptr;
            // The returned names belong to the caller. This also runs with null after a failed
            // reload.
            zm_destroystring(names);
        }
        zm_lc_unload(locale);
        return loaded;
    });
}

TEST_F(LocaleObject, ACopySharesTheDataAndOwnsWhatIsDerived)
{
    zm_locale *source = load();
    zm_locale *target = create();
    ASSERT_EQ(copy(target, source, ZM_LC_ALL), 0);

    // Equal pointers, not equal contents, are compared: the copy borrows the source's data. The
    // source must therefore outlive the target, which is why the target is released first at the
    // end.
    EXPECT_EQ(target->ctype.characters, source->ctype.characters);
    EXPECT_EQ(target->collate.weights[2], source->collate.weights[2]);
    EXPECT_EQ(target->collate_lists.equivalences, source->collate_lists.equivalences);
    EXPECT_EQ(target->numeric.separators.thousands.wide, source->numeric.separators.thousands.wide);
    EXPECT_EQ(target->numeric_signs.negative.text, source->numeric_signs.negative.text);
    EXPECT_EQ(target->monetary.currency.symbol.text, source->monetary.currency.symbol.text);
    EXPECT_EQ(target->time.era_strings, source->time.era_strings);
    EXPECT_EQ(target->messages.yes.text, source->messages.yes.text);
    EXPECT_EQ(target->case_expansion, 1.0); // callers size their buffers by it
    EXPECT_EQ(target->collation_expansion, 9);
    EXPECT_STREQ(target->locale_names[ZM_LC_MESSAGES], "en_us\\0333.lco");
    EXPECT_EQ(target->wide_codeset_names[ZM_LC_NUMERIC][0], zm_wchar{'8'});

    // Its own era table, parsed from the shared strings.
    ASSERT_EQ(target->time.era_count, 2);
    ASSERT_TRUE(target->time.eras && target->time.eras != source->time.eras);
    EXPECT_EQ(target->time.eras[1]->end.year, 1989);
    // Derived data has to exist in the target and be a different block from the source's, or
    // releasing both objects would free it twice.
    EXPECT_TRUE(target->fast.upper && target->fast.upper != source->fast.upper);
    EXPECT_TRUE(target->lconv.grouping && target->lconv.grouping != source->lconv.grouping);
    EXPECT_EQ(target->lconv.monetary_format.frac_digits, 2);
    EXPECT_EQ(target->dispatch.collate, source->dispatch.collate);
    zm_free_nonshared_loc(target);
    zm_lc_unload(source);
}

TEST_F(LocaleObject, ACopyFreesExactlyItsOwnHoweverItIsReleased)
{
    zm_locale *source = load();
    // Taken with only the source alive. Coming back to exactly this count shows that a release
    // leaked nothing of the target and freed nothing of the source.
    const size_t blocks = allocator_.live_blocks();
    for (int category = ZM_LC_ALL; category <= ZM_LC_MESSAGES; category++) {
        for (const auto release : {zm_free_nonshared_loc, zm_lc_unload}) {
            zm_locale *target = create();
            EXPECT_EQ(copy(target, source, category), 0);
            // As a reload does it: from here on this category is the copy's own.
            char *names = zm_setlocale_4(target, ZM_LC_COLLATE, "default.lco");
            EXPECT_STREQ(names, "default.lco");
            zm_destroystring(names);
            release(target);
            EXPECT_EQ(allocator_.live_blocks(), blocks) << category;
        }
    }
    zm_lc_unload(source);
}

TEST_F(LocaleObject, ARefusedCopyChangesNothing)
{
    zm_locale *source = load();
    zm_locale *target = create();
    // Leaves the source with one empty category, which gives error 18 both for that category alone
    // and for ZM_LC_ALL.
    zm_free_category(source, ZM_LC_TIME);
    EXPECT_EQ(copy(target, source, ZM_LC_TIME), 18);
    EXPECT_EQ(copy(target, source, ZM_LC_ALL), 18);
    EXPECT_EQ(copy(target, source, 0), 9);
    EXPECT_EQ(copy(target, source, 8), 9);
    EXPECT_EQ(copy(target, nullptr, ZM_LC_ALL), 2);
    // The refusals above left their error in the target, and expect_empty wants 0.
    target->error = 0;
    expect_empty(*target);

    EXPECT_EQ(copy(target, source, ZM_LC_NUMERIC), 0);
    // The category was filled by the copy just before, and a filled category is not overwritten:
    // error 19.
    EXPECT_EQ(copy(target, source, ZM_LC_NUMERIC), 19);
    EXPECT_EQ(copy(target, source, ZM_LC_ALL), 19); // met before the source's empty LC_TIME
    // LC_CTYPE was free in the target and present in the source, yet it is still empty: ZM_LC_ALL
    // checks the categories before it copies any of them.
    EXPECT_STREQ(target->locale_names[ZM_LC_CTYPE], "");
    zm_free_nonshared_loc(target);
    zm_lc_unload(source);
}

TEST_F(LocaleObject, NamesKeepTheirTerminator)
{
    // 27 letters and the four of ".lco" make 31 characters, the longest name tested: its last
    // letter sits at index 30 and its terminator at index 31.
    const std::string name = std::string(27, 'n') + ".lco";
    test::write_file(dir_ / name, test::lco_text(test::latin1_locale()));
    zm_locale *source = load(name.c_str());
    EXPECT_EQ(source->locale_names[ZM_LC_TIME], name);
    // Writes indexes 0 to 20 and so destroys the terminator at 20. Widening and copying must both
    // stop at 20 characters and put a terminator there themselves, as the checks below show.
    std::memset(source->codeset_names[ZM_LC_TIME], 'c', 21);

    EXPECT_EQ(zm_widen_category_names(source), 1);
    EXPECT_EQ(source->wide_locale_names[ZM_LC_TIME][30], zm_wchar{'o'});
    EXPECT_EQ(source->wide_locale_names[ZM_LC_TIME][31], 0u);
    EXPECT_EQ(source->wide_codeset_names[ZM_LC_TIME][20], 0u);

    zm_locale *target = create();
    EXPECT_EQ(copy(target, source, ZM_LC_TIME), 0);
    EXPECT_EQ(target->codeset_names[ZM_LC_TIME], std::string(20, 'c'));
    zm_free_nonshared_loc(target);
    zm_lc_unload(source);
}

} // namespace

// The client locale set-up, its hooks into the locale library, the DBDATE check and the conversion
// of texts. The set-up happens once per process, so each case runs in a child process of its own,
// in a product tree of generated locale and conversion files.
#include "clientrt/clientrt.h"
#include "clientrt/host.h"
#include "locale/locale.h"
#include "testsupport/cvo_data.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <latch>
#include <list>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Indexes into the six category slots of locale_setup().names. The order must match that of the
// slots: TIME, for example, is 4 and MESSAGES is 5.
enum : int { CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES };

// Runs the body in a child process and fails when any of its expectations failed there; the
// child's standard error then shows them.
template <typename Body> [[noreturn]] void run_child(Body body)
{
    // Lives outside the inner block because the reporter writes into it, and the reporter must be
    // gone before the results are read and printed.
    testing::TestPartResultArray results;
    {
        // Catches failures from other threads as well, which the case with eight starting threads
        // depends on.
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        // An ASSERT that fails returns from the body only. Control comes back here with the
        // failure recorded, so the exit code still reports it.
        body();
    }
    for (int i = 0; i < results.size(); i++)
        std::fprintf(stderr, "%s:%d: %s\n", results.GetTestPartResult(i).file_name(),
                     results.GetTestPartResult(i).line_number(),
                     results.GetTestPartResult(i).message());
    // _Exit neither flushes streams nor runs static destructors or atexit handlers, so the failure
    // texts are pushed out by hand first.
    std::fflush(stderr);
    std::_Exit(results.size() == 0 ? 0 : 1);
}

template <typename Body> void in_child(Body body)
{
    // In this style the child starts the test program anew and runs the one test up to its
    // EXPECT_EXIT, so it does not inherit locale state from a set-up in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_child(body), testing::ExitedWithCode(0), "");
}

// A product directory, which is also the current one, with no setting of the person who runs the
// tests showing through. Built inside the child, so that it is gone before the child ends.
class Product
{
public:
    // A null value leaves the variable unset, which the cases rely on when they expect "(unset)".
    // The product directory comes after the clearing, and cases may override it with a later
    // set().
    Product()
    {
        for (const char *name :
             {"CLIENT_LOCALE", "DB_LOCALE", "DBDATE", "DBLANG", "DBNLS", "DBTODAY", "ENVIGNORE",
              "HOMEPATH", "LANG", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC",
              "LC_TIME", "ZM_PATH", "ZM_ALL", "ZM_LANG", "ZMTLOG", "ZMTDEBUG"})
            set(name, nullptr);
        set("DUDODAZAVUD", dir_.path().c_str());
        std::filesystem::current_path(dir_.path());
    }

    // The order matters: the open catalogue is closed, then the process leaves the directory, and
    // only after this body do the members go, dir_ last of them. A directory that is still
    // current, or that holds an open file, cannot be removed on Windows.
    ~Product()
    {
        pmq_close(tstate_get()->catalogue); // Windows cannot delete an open file
        std::filesystem::current_path(previous_dir_);
    }

    // The guard stays in the list until the Product is destroyed, so a setting lasts to the end of
    // the case. A std::list does not move its elements when it grows.
    void set(const char *name, const char *value) { variables_.emplace_back(name, value); }

    void write(const std::string &path, std::string_view bytes)
    {
        test::write_file(dir_ / path, bytes);
    }

    // en_US.819, and a locale of another code set, en_US.850 (pc-latin-1).
    void write_locales()
    {
        // The file name is the code set number as four hexadecimal digits: 819 is 0333 and 850 is
        // 0352. The directory is the language and territory in lower case.
        write("zmt/lc11/en_us/0333.lco", test::lco_text(test::latin1_locale()));
        test::LocaleDescription other = test::latin1_locale();
        other.codeset = "pc-latin-1";
        write("zmt/lc11/en_us/0352.lco", test::lco_text(other));
    }

    // The converters between the two.
    void write_conversions()
    {
        for (const test::CvoFixture &fixture : test::cvo_fixtures())
            if (fixture.name == "single_byte") {
                // The name joins the source and the target code set, so 03330352 converts from 819
                // to 850 and the next file converts back.
                write("zmt/cv9/03330352.cvo", test::cvo_text(fixture.forward));
                write("zmt/cv9/03520333.cvo", test::cvo_text(fixture.backward));
            }
    }

private:
    // Declared first and therefore destroyed last, after the environment has been put back.
    const test::TempDir dir_;
    // Initialised before the constructor body changes the current directory, so it holds the place
    // to return to.
    const std::filesystem::path previous_dir_ = std::filesystem::current_path();
    std::list<test::ScopedEnv> variables_;
};

// Gives an unset variable a text of its own, so that it cannot be mistaken for one that is set but
// empty.
std::string setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "(unset)";
}

void expect_names(const char *name)
{
    for (const char *slot : locale_setup().names)
        EXPECT_STREQ(slot, name);
}

// The flag is 1 for a category whose locale came from a file such as en_us/0333.lco, and 0 for one
// found under its plain name in the os directory.
void expect_flags(int16_t flag)
{
    for (const int16_t each : locale_setup().found_as_file)
        EXPECT_EQ(each, flag);
}

TEST(LocaleSetUp, WithoutSettingsLoadsTheShippedDefaultAndNamesIt)
{
    in_child([] {
        Product product;
        product.set("DUDODAZAVUD", PRODUCT_DIR); // the locale that the build put there
        // A refused mode sets the thread's status but leaves the process free to try again. It
        // still counts as a run, as the last expectation of this case shows.
        EXPECT_EQ(locale_env_init(2), ERR_LOCALE_ARGUMENT);
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_ARGUMENT);
        ASSERT_EQ(locale_env_ensure_init(), 0);
        EXPECT_EQ(tstate_get_status(), 0);
        ASSERT_NE(client_locale(), nullptr);
        EXPECT_EQ(locale_setup().database_locale, client_locale());
        // The set-up itself puts CLIENT_LOCALE into the environment, with the code set by name,
        // while the slots hold the numeric form en_US.819.
        EXPECT_EQ(setting("CLIENT_LOCALE"), "en_US.8859-1");
        EXPECT_EQ(setting("DB_LOCALE"), "(unset)");
        expect_names("en_US.819");
        expect_flags(1);
        EXPECT_EQ(locale_setup().to_database, nullptr);
        EXPECT_EQ(locale_setup().to_client, nullptr);
        EXPECT_STREQ(zm_nl_langinfo(client_locale(), ZM_ITEM_MON_1 + 1), "February");

        // The runtime now works on it.
        char text[] = "Caf\xC9 \xC0";
        // Upper-case C9 and C0 become E9 and E0. Bytes above 7F change case only if the loaded
        // Latin-1 locale is in use.
        EXPECT_EQ(str_shift_case(SHIFT_LOWER, text), 0);
        EXPECT_STREQ(text, "caf\xE9 \xE0");
        // Once a set-up has succeeded, a further call returns 0 without another run, so the count
        // stays at 2.
        EXPECT_EQ(locale_env_ensure_init(), 0);
        EXPECT_EQ(locale_setup().runs, 2); // the refused mode, then the set-up
    });
}

TEST(LocaleSetUp, ANameWithoutItsLocaleFileFallsBackToTheOperatingSystemForm)
{
    in_child([] {
        Product product;
        // There is no de_de/0333.lco in this tree, only the file under the os directory that bears
        // the locale's name as written, hence the flag 0 for each category.
        product.write("zmt/lc11/os/de_DE.819", test::lco_text(test::latin1_locale()));
        product.set("CLIENT_LOCALE", "de_DE.819");
        ASSERT_EQ(locale_env_ensure_init(), 0);
        EXPECT_EQ(tstate_get_status(), 0);
        expect_flags(0);
        expect_names("de_DE.819");
        EXPECT_EQ(setting("DB_LOCALE"), "de_DE.819"); // CLIENT_LOCALE without DBNLS
    });
}

TEST(LocaleSetUp, ClientLocaleIsCanonicalAndWithDbnlsSetsTheCategoryVariables)
{
    in_child([] {
        Product product;
        product.write_locales();
        // Both the letter case and the code set name differ from the canonical form: EN_us.8859-1
        // has to come out as en_US.819 in the slots and in the category variables.
        product.set("CLIENT_LOCALE", "EN_us.8859-1");
        product.set("DBNLS", "1");
        ASSERT_EQ(locale_env_ensure_init(), 0);
        expect_flags(1);
        expect_names("en_US.819");
        for (const char *name : {"LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
            EXPECT_EQ(setting(name), "en_US.819") << name;
        // Unlike the case without DBNLS, CLIENT_LOCALE is not carried over to DB_LOCALE here.
        EXPECT_EQ(setting("DB_LOCALE"), "(unset)");
    });
}

TEST(LocaleSetUp, TooLongAClientLocaleIsRefused)
{
    in_child([] {
        Product product;
        product.write_locales();
        // "en_US.819@" has 10 characters, so the whole name has LOCALE_SPEC_MAX + 1. The part
        // before the @ names a locale that does exist, which leaves the length as the reason for
        // the refusal.
        const std::string name = "en_US.819@" + std::string(LOCALE_SPEC_MAX - 9, 'x');
        product.set("CLIENT_LOCALE", name.c_str());
        EXPECT_EQ(locale_env_ensure_init(), ERR_LOCALE_LOAD);
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_LOAD);
        EXPECT_EQ(client_locale(), nullptr);
    });
}

TEST(LocaleSetUp, DbnlsTakesEachCategoryFromItsVariable)
{
    in_child([] {
        Product product;
        product.write_locales();
        // Differs from the English locale in one month name, so reading that month tells which
        // file the time category came from.
        test::LocaleDescription french = test::latin1_locale();
        french.time.months[1] = "f\xE9vrier";
        product.write("zmt/lc11/fr_fr/0333.lco", test::lco_text(french));
        product.set("DBNLS", "2");
        product.set("LC_CTYPE", "0en_US.819");
        // A leading zero in LC_CTYPE has an error of its own, reported although the other category
        // variables are still unset. The failure does not use up the one set-up, so the same
        // process goes on with better values.
        EXPECT_EQ(locale_env_ensure_init(), ERR_LOCALE_CTYPE_ZERO);

        product.set("LC_CTYPE", "en_US.819");
        product.set("LC_COLLATE", "en_US.819");
        product.set("LC_NUMERIC", "en_US.819");
        product.set("LC_MONETARY", "en_US.819");
        // Both locale files exist, but the time category would be in 850 and the others in 819.
        // One client locale cannot mix code sets.
        product.set("LC_TIME", "en_US.850");
        EXPECT_EQ(locale_env_ensure_init(), ERR_LOCALE_CODE_SETS_DIFFER);

        // 8859-1 is the code set 819, so a different language passes as long as the code set
        // agrees.
        product.set("LC_TIME", "fr_FR.8859-1");
        ASSERT_EQ(locale_env_ensure_init(), 0);
        expect_flags(1);
        EXPECT_STREQ(locale_setup().names[TIME], "fr_FR.819");
        // No variable was set for messages, yet the slot has a name. Along this path CLIENT_LOCALE
        // also stays unset, whereas the default set-up writes it.
        EXPECT_STREQ(locale_setup().names[MESSAGES], "en_US.819");
        EXPECT_STREQ(zm_nl_langinfo(client_locale(), ZM_ITEM_MON_1 + 1), "f\xE9vrier");
        EXPECT_EQ(setting("CLIENT_LOCALE"), "(unset)");
    });
}

TEST(LocaleSetUp, AMissingLocaleFileFailsAndTheCatalogueSaysSo)
{
    in_child([] {
        Product product;
        EXPECT_EQ(locale_env_ensure_init(), ERR_LOCALE_LOAD);
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_LOAD);
        EXPECT_EQ(client_locale(), nullptr);
        char text[80] = "";
        // The lookup runs the set-up itself and hands back its error. The text must be built in,
        // since this tree has no catalogue to read it from.
        EXPECT_EQ(msg_lookup(-406, text, sizeof text, nullptr), ERR_LOCALE_LOAD);
        EXPECT_STREQ(text, "Unable to load locale categories.");

        product.write_locales(); // the next use tries again
        // The error changes because the lookup now gets past the set-up and stops at the missing
        // catalogue instead. The locale stays loaded although the lookup failed.
        EXPECT_EQ(msg_lookup(-406, text, sizeof text, nullptr), ERR_MSG_CANNOT_OPEN);
        EXPECT_NE(client_locale(), nullptr);
    });
}

TEST(LocaleSetUp, ConvertersOnlyBetweenDifferentCodeSets)
{
    in_child([] {
        Product product;
        product.write_locales();
        // Another spelling of the default en_US.819. The comparison is by code set and not by the
        // text of the name, so no converter is opened.
        product.set("DB_LOCALE", "en_us.8859-1");
        ASSERT_EQ(locale_env_ensure_init(), 0);
        EXPECT_EQ(locale_setup().to_database, nullptr);
        EXPECT_EQ(locale_setup().to_client, nullptr);
    });
    // Needs a second child, because the set-up in the first one succeeded and would not be run
    // again.
    in_child([] {
        Product product;
        product.write_locales();
        product.set("DB_LOCALE", "en_US.850");
        // Both locale files load, but without the converter files the whole set-up fails, and the
        // client locale is not left behind half ready.
        EXPECT_EQ(locale_env_ensure_init(), ERR_LOCALE_CONVERSION_FILE);
        EXPECT_EQ(client_locale(), nullptr);

        product.write_conversions();
        ASSERT_EQ(locale_env_ensure_init(), 0);
        ASSERT_NE(locale_setup().to_database, nullptr);
        ASSERT_NE(locale_setup().to_client, nullptr);
        // One failed run and one successful run in the same process.
        EXPECT_EQ(locale_setup().runs, 2);
    });
}

TEST(LocaleSetUp, DbdateIsCheckedLast)
{
    in_child([] {
        Product product;
        product.write_locales();
        product.set("DBDATE", "MDX");
        // By this point the locale could be loaded, yet a bad DBDATE leaves no client locale and
        // done at 0. That is what lets the corrected value succeed below.
        EXPECT_EQ(locale_env_ensure_init(), ERR_DATE_FORMAT);
        EXPECT_EQ(tstate_get_status(), ERR_DATE_FORMAT);
        EXPECT_EQ(client_locale(), nullptr);
        EXPECT_EQ(locale_setup().done, 0);

        product.set("DBDATE", "DMY4.");
        EXPECT_EQ(locale_env_ensure_init(), 0);
        EXPECT_NE(client_locale(), nullptr);
    });
}

TEST(LocaleSetUp, ThreadsStartingTogetherWaitForTheOneSetUp)
{
    in_child([] {
        Product product;
        product.write_locales();
        constexpr int THREADS = 8;
        // Holds the threads until all eight have arrived, so that their first calls overlap as far
        // as possible.
        std::latch start(THREADS);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; i++)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                // A thread that fails leaves without counting itself, and the comparison of ready
                // with THREADS then fails.
                if (locale_env_ensure_init() != 0)
                    return;
                // Each thread checks the finished state, including the environment, since a thread
                // that did not do the set-up must not return before it is complete.
                EXPECT_NE(client_locale(), nullptr);
                EXPECT_STREQ(locale_setup().names[CTYPE], "en_US.819");
                EXPECT_NE(std::getenv("CLIENT_LOCALE"), nullptr);
                ready++;
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(ready, THREADS);
        // Exactly one thread did the work; the others waited and took its result.
        EXPECT_EQ(locale_setup().runs, 1);
    });
}

// The hooks, after a set-up.
std::atomic<int64_t> now{0};

// The clock hook takes a plain function, so the time it returns has to live in a global variable.
int64_t test_clock()
{
    return now;
}

TEST(LocaleHooks, EverySlotReachesTheClientRuntime)
{
    in_child([] {
        Product product;
        product.write_locales();
        // 2000-02-28 23:59:59 local time
        std::tm moment{};
        moment.tm_year = 100;
        moment.tm_mon = 1;
        moment.tm_mday = 28;
        moment.tm_hour = 23;
        moment.tm_min = 59;
        moment.tm_sec = 59;
        // Lets mktime decide whether daylight saving time applies, so the local time is right in
        // any time zone.
        moment.tm_isdst = -1;
        now = std::mktime(&moment);
        dt_set_clock(test_clock);
        // The same moment as the clock, as text in local time. It stays fixed while the clock
        // moves on.
        product.set("DBTODAY", "2000-02-28 23:59:59");
        ASSERT_EQ(locale_env_ensure_init(), 0);

        EXPECT_STREQ(_zm_ext_getenv("DBPATH"), "."); // a default of the runtime's own
        int32_t word = 0;
        EXPECT_EQ(_zm_ext_errno(&word), &word);

        zm_date_record today{};
        EXPECT_EQ(_zm_ext_currdate(&today), 0);
        EXPECT_EQ(today.year * 10000 + today.month * 100 + today.day, 20000228);
        // One second later it is past midnight. The year 2000 is a leap year, so the date is 29
        // February and not 1 March, and it follows the clock although DBTODAY has not changed.
        now += 1;
        EXPECT_EQ(_zm_ext_currdate(&today), 0);
        EXPECT_EQ(today.year * 10000 + today.month * 100 + today.day, 20000229);
        dt_set_clock(nullptr);

        zm_time_record record{};
        // A leftover value, to show that the call clears the reserved fields.
        record.reserved[0] = 7;
        std::tm local;
        // The second may change between the two readings of the time. The loop repeats until both
        // fall within the same second, as the other fields could differ too, for instance at
        // midnight.
        do {
            const std::time_t clock = std::time(nullptr);
            local = *std::localtime(&clock);
            EXPECT_EQ(_zm_ext_currtime(&record), 0);
        } while (record.second != local.tm_sec);
        EXPECT_EQ(record.microsecond, 0);
        EXPECT_EQ(record.minute, local.tm_min);
        EXPECT_EQ(record.hour, local.tm_hour);
        EXPECT_EQ(record.day, local.tm_mday);
        // Month and year are those of struct tm here, counted from 0 and from 1900, while the date
        // record above holds 2 for February and the full year 2000.
        EXPECT_EQ(record.month, local.tm_mon);
        EXPECT_EQ(record.year, local.tm_year);
        EXPECT_EQ(record.week_day, local.tm_wday);
        EXPECT_EQ(record.year_day, local.tm_yday);
        EXPECT_EQ(record.reserved[0], 0);

        // A name may have up to 79 characters. With 80, or without an equals sign, the call
        // returns -1.
        std::string longest = std::string(79, 'N') + "=value";
        EXPECT_EQ(_zm_ext_putenv(longest.data()), 0);
        EXPECT_EQ(setting(std::string(79, 'N').c_str()), "value");
        std::string too_long = std::string(80, 'N') + "=value";
        EXPECT_EQ(_zm_ext_putenv(too_long.data()), -1);
        std::string no_value = "NO_EQUALS";
        EXPECT_EQ(_zm_ext_putenv(no_value.data()), -1);

        // The streams and memory serve a load, and an unload gives every block back.
        product.write("lines.txt", "ab\ncd");
        const zm_stream stream = _zm_ext_fopen("lines.txt", "r");
        ASSERT_NE(stream, nullptr);
        char line[8];
        EXPECT_STREQ(_zm_ext_fgets(line, sizeof line, stream), "ab\n");
        // Two letters and the newline have been read, so the position is 3 and the next character
        // is the c.
        EXPECT_EQ(_zm_ext_ftell(stream), 3);
        EXPECT_EQ(_zm_ext_fgetc(stream), 'c');
        EXPECT_EQ(_zm_ext_ungetc('x', stream), 'x');
        EXPECT_EQ(_zm_ext_getc(stream), 'x');
        EXPECT_EQ(_zm_ext_getc(stream), 'd');
        // Reading the last character does not yet set the end-of-file mark; only the read beyond
        // it does. The seek further down clears the mark again.
        EXPECT_EQ(_zm_ext_feof(stream), 0);
        EXPECT_EQ(_zm_ext_getc(stream), EOF);
        EXPECT_NE(_zm_ext_feof(stream), 0);
        EXPECT_EQ(_zm_ext_ferror(stream), 0);
        EXPECT_EQ(_zm_ext_fseek(stream, 0, SEEK_SET), 0);
        EXPECT_EQ(_zm_ext_fgetc(stream), 'a');
        EXPECT_EQ(_zm_ext_fclose(stream), 0);
        const zm_stream written = _zm_ext_fopen("written.txt", "w");
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(_zm_ext_fwrite("xyz", 1, 3, written), 3u);
        EXPECT_EQ(_zm_ext_fclose(written), 0);
        EXPECT_EQ(test::read_file("written.txt"), "xyz");
        void *block = _zm_ext_malloc(16);
        EXPECT_NE(block, nullptr);
        _zm_ext_free(block);

        zm_locale *locale = nullptr;
        int16_t flags[6];
        ASSERT_EQ(locale_create(&locale, "en_US.819", flags), 0);
        EXPECT_EQ(zm_lc_unload(locale), 0);
        // A load that fails must give back its blocks as well, because the caller gets no locale
        // to unload.
        EXPECT_EQ(locale_create(&locale, "de_DE.819", flags), -1); // a failed load, unloaded
#ifdef __SANITIZE_ADDRESS__
        // Asked for here because the child ends with _Exit, which skips the exit handlers.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    });
}

TEST(DbdateCheck, FollowsTheFourRules)
{
    // Many rows differ by one detail: "GYMD" passes where "YMD" fails, and "MDY4/J1" passes where
    // J alone, J3 and J12 fail. Letter case does not matter, the separator may be missing, and
    // text after a plus sign is accepted.
    const struct {
        const char *value;
        int32_t result;
    } cases[] = {
        {"MDY4/", 0},     {"DMY2-", 0},      {"Y4MD0", 0},        {"MDY4/J1", 0},
        {"GYMD", 0},      {"mdy4/c2", 0},    {"DMYY,", 0},        {"EY4MD.", 0},
        {"NYYDM", 0},     {"MD", 0},         {"Y2", 0},           {"MDY4+anything", 0},
        {"MDY4", 0},      {"MDX", ERR_DATE_FORMAT},               {"", ERR_DATE_FORMAT},
        {"MDY4/Q", ERR_DATE_FORMAT},         {"MDY4/J3", ERR_DATE_FORMAT},
        {"MDY4/J", ERR_DATE_FORMAT},         {"MDY4/J12", ERR_DATE_FORMAT},
        {"MDY3", ERR_DATE_FORMAT},           {"YMD", ERR_DATE_FORMAT},
        {"GMDY4", ERR_DATE_FORMAT},          {"E", ERR_DATE_FORMAT},
        {"M D", ERR_DATE_FORMAT},
    };
    for (const auto &[value, result] : cases)
        EXPECT_EQ(dbdate_check_value(value), result) << value;
}

// Converts through the converter of the set-up and checks the result and its bytes.
struct Converted {
    // The number of bytes written without the terminator when a converter was used, 0 for a plain
    // copy, and -1 on failure.
    int32_t result;
    // Left empty on failure, since the buffer need not hold a terminated text then.
    std::string text;
    // Stays at -1 when the call did not set it.
    int truncated;
};

Converted convert(zm_cv *cv, const std::string &source, int size, bool counted = false)
{
    // One byte more than the call is told about, filled with a mark that must survive. For the
    // sizes 0 and -1 the buffer still has two bytes, so the check has a valid index.
    std::vector<char> buffer(static_cast<size_t>(std::max(size, 1)) + 1, '#');
    const int length = static_cast<int>(source.size());
    int truncated = -1;
    // Without a count the source ends at its terminator; with one, its length is given by the
    // pointer.
    const int32_t result = cvt_string_to_buffer(cv, source.c_str(), counted ? &length : nullptr,
                                                buffer.data(), size, &truncated);
    EXPECT_EQ(buffer[static_cast<size_t>(std::max(size, 1))], '#') << "written past the buffer";
    return {result, result >= 0 ? buffer.data() : "", truncated};
}

TEST(ConvertString, ThroughTheSetUpsConverterAndWithout)
{
    in_child([] {
        Product product;
        product.write_locales();
        product.write_conversions();
        product.set("DB_LOCALE", "en_US.850");
        ASSERT_EQ(locale_env_ensure_init(), 0);
        zm_cv *cv = locale_setup().to_database;

        Converted all = convert(cv, "d\xE9j\xE0", 16);
        EXPECT_EQ(all.result, 4);
        // The expected bytes are those of the generated converter, which turns E9 into C9 and E0
        // into C0.
        EXPECT_EQ(all.text, "d\xC9j\xC0");
        EXPECT_EQ(all.truncated, 0);
        // The seven source bytes do not fit: a size of 4 leaves three for text and one for the
        // terminator.
        EXPECT_EQ(convert(cv, "d\xE9j\xE0 vu", 4, true).text, "d\xC9j");
        Converted cut = convert(cv, "d\xE9j\xE0", 3);
        EXPECT_EQ(cut.result, 2);
        EXPECT_EQ(cut.text, "d\xC9");
        EXPECT_EQ(cut.truncated, 1);

        EXPECT_EQ(convert(cv, "a\x85", 8).result, -1); // no conversion for it
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_BAD_CHARACTER);
        // A converter that stands for one that could not be opened. Using it fails with an error
        // different from that of a character without a conversion.
        EXPECT_EQ(convert(&zm_cv_cannot_open, "abc", 8).result, -1);
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_CONVERSION);
        // Not even the terminator would fit, so such a size is a wrong argument and not a
        // truncation.
        for (const int size : {0, -1}) {
            EXPECT_EQ(convert(cv, "abc", size).result, -1);
            EXPECT_EQ(tstate_get_status(), ERR_LOCALE_CONVERSION_ARGUMENT);
        }
        // A count of zero is refused like a missing source, and not converted to an empty text.
        const int no_bytes = 0;
        char buffer[4];
        EXPECT_EQ(cvt_string_to_buffer(cv, "abc", &no_bytes, buffer, 4, nullptr), -1);
        EXPECT_EQ(cvt_string_to_buffer(cv, nullptr, nullptr, buffer, 4, nullptr), -1);
        EXPECT_EQ(tstate_get_status(), ERR_LOCALE_CONVERSION_ARGUMENT);

        // Without a converter the copy is bounded by the buffer too.
        const Converted copy = convert(nullptr, "unchanged", 10);
        EXPECT_EQ(copy.result, 0);
        EXPECT_EQ(copy.text, "unchanged");
        EXPECT_EQ(copy.truncated, 0);
        const Converted bounded = convert(nullptr, "unchanged", 4);
        EXPECT_EQ(bounded.result, 0);
        // Three characters and the terminator fill the four bytes. The result stays 0, so only the
        // truncation flag tells that text was lost.
        EXPECT_EQ(bounded.text, "unc");
        EXPECT_EQ(bounded.truncated, 1);
    });
}

TEST(HostServices, AccessAndChangeOfDirectory)
{
    const test::TempDir dir;
    test::write_file(dir / "file", "x");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The modes are those of access(): 4 asks for permission to read, 0 only whether the file
    // exists.
    EXPECT_EQ(cvt_access((dir / "file").c_str(), 4), 0);
    EXPECT_EQ(cvt_access((dir / "missing").c_str(), 0), -1);
    ASSERT_EQ(cvt_chdir(dir.path().c_str()), 0);
    EXPECT_EQ(cvt_access("file", 4), 0);
    EXPECT_EQ(cvt_chdir((dir / "missing").c_str()), -1);
    // This case runs in the test process itself, so the directory must be put back for later tests
    // and before the temporary one is removed.
    std::filesystem::current_path(previous);
}

} // namespace

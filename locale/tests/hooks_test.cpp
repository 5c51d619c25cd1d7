/*
 * Checks the library's replaceable host functions. With a replacement installed, a dispatcher must
 * pass on its arguments and bring back the result unchanged; with none, the defaults must work on
 * real files, the environment and the clock. expect_reached installs Replacement's function for
 * its own scope, clears the recorded arguments, calls the dispatcher and compares. The other tests
 * cover refused slots, where error numbers go, and requests that must not reach the allocation
 * hooks.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_text.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <optional>

namespace
{

// A hook is a plain function pointer with no context argument, so the record is static. Slots with
// the same signature share one record, such as 3 and 4, which is why expect_reached clears it
// before it calls.
template <typename Result, typename... Arguments> struct Replacement {
    static inline std::optional<std::tuple<Arguments...>> received;
    // A void hook still needs an object here, so it gets an int that the cast to void in
    // function() discards.
    static inline auto result = std::conditional_t<std::is_void_v<Result>, int, Result>();

    static Result ZM_API function(Arguments... arguments)
    {
        received = {arguments...};
        return static_cast<Result>(result);
    }
};

// The slot is given as its number: hosts outside have that compiled in.
template <typename Result, typename... Arguments>
void expect_reached(int slot, Result(ZM_API *dispatcher)(Arguments...),
                    std::type_identity_t<Arguments>... arguments)
{
    SCOPED_TRACE("slot " + std::to_string(slot));
    using Hook = Replacement<Result, Arguments...>;
    const ScopedHook hook(slot, Hook::function);
    Hook::received.reset();
    if constexpr (std::is_void_v<Result>) {
        dispatcher(arguments...);
    } else {
        // The result depends on the slot, 1003 for slot 3, so an answer from a neighbouring slot
        // would not pass. For pointer results it is only an address to compare.
        Hook::result = Result(1000 + intptr_t{slot});
        EXPECT_TRUE(dispatcher(arguments...) == Hook::result);
    }
    // Pointers in the tuples are compared as addresses, not by the text behind them.
    EXPECT_TRUE(Hook::received == std::tuple(arguments...));
}

TEST(Hooks, EachSlotReachesItsReplacement)
{
    char text[] = "text";
    int object;
    zm_date_record date;
    zm_time_record time;
    expect_reached(0, _zm_ext_getenv, text);
    expect_reached(1, _zm_ext_errno, &object);
    expect_reached(2, _zm_ext_fclose, &object);
    expect_reached(3, _zm_ext_feof, &object);
    expect_reached(4, _zm_ext_ferror, &object);
    expect_reached(5, _zm_ext_fgetc, &object);
    expect_reached(6, _zm_ext_fgets, text, 4, &object);
    expect_reached(7, _zm_ext_fopen, text, "r");
    expect_reached(8, _zm_ext_free, &object);
    expect_reached(9, _zm_ext_fseek, &object, 10, SEEK_END);
    expect_reached(10, _zm_ext_ftell, &object);
    expect_reached(11, _zm_ext_fwrite, text, 2, 3, &object);
    expect_reached(12, _zm_ext_getc, &object);
    expect_reached(13, _zm_ext_malloc, 24);
    expect_reached(14, _zm_ext_ungetc, 'x', &object);
    expect_reached(15, _zm_ext_putenv, text);
    expect_reached(16, _zm_ext_currdate, &date);
    expect_reached(17, _zm_ext_currtime, &time);
}

TEST(Hooks, ASlotThatDoesNotExistIsRefused)
{
    // 17 is the last slot and 18 the first number past it, so both ends of the range are tried
    // from both sides.
    for (const auto &[slot, error] : {std::pair{-1, 9}, {18, 9}, {0, 0}, {17, 0}}) {
        int32_t word = 0;
        EXPECT_EQ(zm_setextfunc(&word, slot, nullptr), error ? -1 : 0);
        EXPECT_EQ(word, error);
    }
}

int32_t host_error;

int32_t *ZM_API host_errno(void *)
{
    return &host_error;
}

TEST(Hooks, ErrorNumbersGoWhereTheErrnoHookSays)
{
    const ScopedHook hook(ZM_HOOK_ERRNO, host_errno);
    int32_t word = 0;
    EXPECT_EQ(zm_is_lc_spec(&word, "junk"), -1);
    EXPECT_EQ(host_error, 7);
    EXPECT_EQ(word, 0);
}

TEST(HookDefaults, WriteAndReadAFileWithABackslashPath)
{
    const test::TempDir dir;
    // The file is read back as dir / "file", so the backslash must have been taken as a separator
    // and not as part of the name.
    const std::string path = dir.path() + "\\file";
    zm_stream stream = _zm_ext_fopen(path.c_str(), "wb");
    ASSERT_TRUE(stream);
    EXPECT_EQ(_zm_ext_fwrite("ab\ncde", 2, 3, stream), 3u);
    EXPECT_EQ(_zm_ext_ferror(stream), 0);
    EXPECT_EQ(_zm_ext_fclose(stream), 0);
    EXPECT_EQ(test::read_file(dir / "file"), "ab\ncde");

    stream = _zm_ext_fopen(path.c_str(), "rb");
    char line[8];
    EXPECT_STREQ(_zm_ext_fgets(line, sizeof line, stream), "ab\n");
    EXPECT_EQ(_zm_ext_ftell(stream), 3);
    EXPECT_EQ(_zm_ext_fseek(stream, -1, SEEK_END), 0);
    EXPECT_EQ(_zm_ext_ungetc(_zm_ext_fgetc(stream), stream), 'e');
    EXPECT_EQ(_zm_ext_getc(stream), 'e');
    // Reading the last byte does not set the end mark; only the read after it, which returns EOF,
    // does.
    EXPECT_EQ(_zm_ext_feof(stream), 0);
    EXPECT_EQ(_zm_ext_getc(stream), EOF);
    EXPECT_NE(_zm_ext_feof(stream), 0);
    EXPECT_EQ(_zm_ext_ferror(stream), 0);
    _zm_ext_fclose(stream);
}

TEST(HookDefaults, UseTheProcessEnvironment)
{
    const test::ScopedEnv unset("ZM_TEST_VARIABLE", nullptr);
    EXPECT_EQ(zm_getenv_set("ZM_TEST_VARIABLE"), nullptr);
    // Static because putenv may keep this very array in the environment, beyond the end of the
    // test.
    static char assignment[] = "ZM_TEST_VARIABLE=value";
    EXPECT_EQ(_zm_ext_putenv(assignment), 0);
    EXPECT_STREQ(zm_getenv_set("ZM_TEST_VARIABLE"), "value");
    const test::ScopedEnv empty("ZM_TEST_VARIABLE", "");
    EXPECT_EQ(zm_getenv_set("ZM_TEST_VARIABLE"), nullptr);
}

TEST(HookDefaults, GiveTheLocalDateAndTime)
{
    std::time_t clock;
    zm_date_record date;
    std::array<int32_t, 12> words;
    // Repeats when the second changed in between, so that the date, the time and `clock` describe
    // the same second.
    do {
        clock = std::time(nullptr);
        zm_time_record time;
        // Filled with ones so that a word the hook leaves unwritten shows as -1 and cannot pass
        // for one of the expected zeros.
        std::memset(&time, 0xFF, sizeof time);
        ASSERT_EQ(_zm_ext_currdate(&date), 0);
        ASSERT_EQ(_zm_ext_currtime(&time), 0);
        words = std::bit_cast<decltype(words)>(time);
    } while (std::time(nullptr) != clock);

    const std::tm t = *std::localtime(&clock);
    EXPECT_EQ(words, (std::array{0, t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year,
                                 t.tm_wday, t.tm_yday, t.tm_isdst, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{date.month, date.day, date.year}),
              (std::array{t.tm_mon + 1, t.tm_mday, t.tm_year + 1900}));
}

TEST(Memory, EmptyAndImpossibleRequestsNeverReachTheHooks)
{
    const CountingAllocator allocator;
    EXPECT_EQ(zm_malloc(0), nullptr);
    EXPECT_EQ(zm_new<uint32_t>(SIZE_MAX / 4 + 2), nullptr); // the size would wrap round to 4
    EXPECT_EQ(zm_destroystring(nullptr), 0);
    EXPECT_EQ(zm_destroystring(zm_strdup("text")), 0);
}

static_assert(zm_num_digits(0, 10) == 1 && zm_num_digits(9, 10) == 1 && zm_num_digits(10, 10) == 2);
static_assert(zm_num_digits(0xFFFFFFFF, 16) == 8 && zm_num_digits(-500, 10) == 1);

} // namespace

/*
 * Tests the look-up of code set numbers by name in a registry file, in its cached copy and in the
 * built-in table. look_up() and cache() fold the result and the error number into one int, so that
 * tables of cases can drive them. The cache is shared state that outlives a call: once filled, it
 * answers instead of the file until it is replaced or freed. Tests that change the file therefore
 * depend on the order of writing, caching and freeing.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#include <gtest/gtest.h>

namespace
{

class Registry : public testing::Test
{
protected:
    // Keeps a cache from reaching the next test. The body runs before the members are destroyed,
    // so allocator_ still exists at this point.
    ~Registry() override { zm_free_registry_cache(); }

    // The code set's number, or the error number negated.
    int look_up(const std::string &name) { return look_up(name, path_.c_str()); }
    static int look_up(const std::string &name, const char *path)
    {
        int32_t error = 0;
        const uint16_t number = zm_cs_name2cs_num(&error, name.c_str(), path);
        // 0xE000 (57344) is the failure result and must come with an error, and only then.
        EXPECT_EQ(number == 0xE000, error != 0) << name;
        return error ? -error : number;
    }

    // The error number, or 0.
    int cache()
    {
        int32_t error = 0;
        const int result = zm_cache_registry(&error, path_.c_str());
        EXPECT_EQ(result != 0, error != 0);
        return error;
    }

    CountingAllocator allocator_;
    const test::TempDir dir_;
    const std::string path_ = dir_ / "zmt/cm3/registry";
};

TEST_F(Registry, TheFileAndTheCacheGiveTheSameAnswers)
{
    // 21 characters are significant: a longer name finds this entry by its beginning. A
    // 22-character name in the file ends the reading, so the entry after it is not found.
    const std::string longest(21, 'n');
    test::write_file(
        path_, test::registry_text(
                   {{"Latin-1", 819}, {"latin-1", 1}, {"big", 70000}, {longest, 21}, {"1252", 5}}) +
                   "  # hidden 3\r\nsplit \r\n 819\r\nlast 7x\n" +
                   test::registry_text({{longest + "n", 22}, {"unread", 9}}));
    // The first of two names equal but for case wins, and a name in the file goes before its
    // reading as a number (1252 gives 5). File numbers keep 16 bits: 70000 - 65536 = 4464. Numeric
    // names are range-checked instead; 4294968115 is 2^32 + 819 and must not wrap to 819.
    const std::pair<std::string, int> cases[] = {
        {"LATIN-1", 819}, {"big", 4464}, {longest, 21}, {longest + "-and-more", 21},
        {"split", 819},   {"last", 7},   {"1252", 5},   {"819", 819},
        {"65535", 65535}, {"65536", -7}, {"57344", -7}, {"4294968115", -7},
        {"-1", -7},       {"12a", -7},   {"", -7},      {"hidden", -7},
        {"unread", -7},   {"sjis", -7},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(look_up(name), expected) << name;

    ASSERT_EQ(cache(), 0);
    // The new file lacks the old names, so the same answers can only come from the cache.
    test::write_file(path_, "sjis 2\n");
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(look_up(name), expected) << name;

    ASSERT_EQ(cache(), 0);
    EXPECT_EQ(look_up("big"), -7);
    test::write_file(path_, "sjis 3\n");
    EXPECT_EQ(look_up("sjis"), 2);
    EXPECT_EQ(zm_free_registry_cache(), 0);
    EXPECT_EQ(look_up("sjis"), 3);
}

TEST_F(Registry, DamagedFiles)
{
    const struct {
        const char *text;
        // A direct look-up can succeed despite damage elsewhere: in the fourth case a fails with
        // 11 but b gives 2. Caching reads the whole file and fails there.
        int direct_a, direct_b, cache_error;
    } cases[] = {
        {"a 1\nb 2", 1, -11, 11},   {"b 2\na 1 remark", 1, 2, 0}, {"a 1 remark", 1, -11, 0},
        {"a x\nb 2\n", -11, 2, 11}, {"a\nb 2\n", -11, 2, 11},     {"a 57344\nb 2\n", -11, 2, 11},
        {"a 1\nb", 1, -7, 0},       {"a 1\n# remark", 1, -7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, the previous case's cache would answer the direct look-ups.
        zm_free_registry_cache();
        test::write_file(path_, c.text);
        EXPECT_EQ(look_up("a"), c.direct_a);
        EXPECT_EQ(look_up("b"), c.direct_b);
        EXPECT_EQ(cache(), c.cache_error);
        EXPECT_EQ(look_up("a"), c.cache_error ? -7 : 1);
        // 364 is the built-in table's answer, which a failed cache read puts in place; after a
        // good read ascii is unknown.
        EXPECT_EQ(look_up("ascii"), c.cache_error ? 364 : -7);
    }
}

TEST_F(Registry, WithoutAFileOnlyAFailedCacheReadBringsTheBuiltInTable)
{
    // Even a purely numeric name needs a readable file as long as nothing is cached.
    EXPECT_EQ(look_up("819"), -15);
    EXPECT_EQ(cache(), 15);
    const std::pair<std::string, int> cases[] = {
        {"Latin-1", 819}, {"LATIN-1", 819}, {"819", 819},          {"ebcdic", 37},
        {"csid933", 933}, {"ccsid933", -7}, {"ccsid28709", 29709}, {"qa-unix-big5", 57387},
        {"65536", -7},    {"", -7},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(look_up(name), expected) << name;

    test::write_file(path_, "");
    EXPECT_EQ(cache(), 0); // an empty file leaves look-ups reading the file
    test::write_file(path_, "new 1\n");
    EXPECT_EQ(look_up("new"), 1);
    EXPECT_EQ(look_up("ascii"), -7);
}

TEST_F(Registry, IsFoundInTheProductDirectory)
{
    // With a null path and no ZM_PATH, the search starts from the product directory.
    const test::ScopedEnv no_path("ZM_PATH", nullptr), product("DUDODAZAVUD", dir_.path());
    test::write_file(dir_ / "zmt/cm/registry", "name 1\n");
    EXPECT_EQ(look_up("name", nullptr), 1);
    // With both files present, the one under cm3 is preferred to the one under cm.
    test::write_file(path_, "name 2\n");
    EXPECT_EQ(look_up("name", nullptr), 2);
}

TEST_F(Registry, FallsBackToTheBuiltInTableWithoutMemory)
{
    test::write_file(path_, test::registry_text({{"one", 1}, {"two", 2}, {"ascii", 3}}));
    allocator_.refuse_each_allocation([&] {
        const int error = cache();
        // The file gives ascii a number other than the built-in 364, so the answer shows which
        // table is in use: 364 after error 3, otherwise 3.
        EXPECT_EQ(std::pair(error, look_up("ascii")), error ? std::pair(3, 364) : std::pair(0, 3));
        zm_free_registry_cache();
        return error == 0;
    });
}

} // namespace

// Converters loaded from generated conversion files, through the data-file search and the hooks.
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_cv.h"
#include "locale/zm_cv_internal.h"
#include "locale/zm_data_file.h"
#include "testsupport/cvo_data.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <tuple>

namespace
{

using namespace std::string_literals;

// Built once for the whole file. fixture() hands out references into it, so tests that change a
// description work on a copy.
const std::vector<test::CvoFixture> fixtures = test::cvo_fixtures();

const test::CvoFixture &fixture(const std::string &name)
{
    for (const auto &f : fixtures)
        if (f.name == name)
            return f;
    throw std::logic_error(name);
}

// What each fixture's forward converter makes of its text.
const std::map<std::string, std::string> converted = {
    {"single_byte", "Caf\xC9 \xA0 la cr\xC8me: \xDF\x80!"},
    {"two_byte", "G\0r\0\xFC\0\xDF\0e\0 \0\xA9\0 \0"
                 "2\0"
                 "0\0"
                 "2\0"
                 "4\0\x7F\0\x01\0"s},
    {"multibyte", "x\x88\x9F\xB1 \x89\x9E\x88\xDD"
                  "end\xDF"},
    {"stateful", "A\x0E\x30\x21\x30\x22\x0Fz \x0E\x31\x7E\x0F"},
};

// An input of exactly its bytes, so that the sanitizers see any read past it.
class ExactInput
{
public:
    // An empty input still allocates one byte so that there is something to point at, while size()
    // stays 0.
    explicit ExactInput(const std::string &bytes)
        : bytes_(new char[std::max<size_t>(bytes.size(), 1)]), size_(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), bytes_.get());
    }
    const char *data() const { return bytes_.get(); }
    int size() const { return static_cast<int>(size_); }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// What one call returned and where it left its arguments. The tables of expected results fill it
// by position, so the order of the fields matters.
struct Outcome {
    int result;
    int32_t error;
    std::string output;
    int consumed; // input bytes
    int count;    // what is left of the count
    int room;     // what is left of the room
    int substituted;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    return out << "result " << o.result << " error " << o.error << " output "
               << testing::PrintToString(o.output) << " consumed " << o.consumed << " count "
               << o.count << " room " << o.room << " substituted " << o.substituted;
}

// One call. A negative count means a terminated input (a null count).
Outcome convert(zm_cv *cv, const std::string &input, int count, int room,
                zm_cv_state *state = nullptr, bool write = true)
{
    const ExactInput exact(input);
    // Eight guard bytes follow the room, to be checked after the call. Without write the converter
    // gets a null output and only counts.
    std::string buffer(std::max(room, 0) + 8, '\xEE');
    const char *in = exact.data();
    char *out = write ? buffer.data() : nullptr;
    int left = count, room_left = room, substituted = -1;
    // A successful call is compared with error 0, so the error of an earlier call must not remain.
    cv->error = 0;
    const int result =
        zm_cv_mconv(cv, state, &in, count < 0 ? nullptr : &left, &out, &room_left, &substituted);
    // room - room_left is the number of bytes reported as written, so this finds both a write past
    // the room and a report that is too small.
    EXPECT_EQ(buffer.substr(room - room_left, 8), std::string(8, '\xEE')) << "wrote past";
    return {result,
            cv->error,
            write ? buffer.substr(0, out - buffer.data()) : "",
            static_cast<int>(in - exact.data()),
            left,
            room_left,
            substituted};
}

Outcome convert_all(zm_cv *cv, const std::string &input, zm_cv_state *state = nullptr)
{
    // Four target bytes for each input byte, the largest character length that a file may declare,
    // and 8 more for shift sequences.
    return convert(cv, input, static_cast<int>(input.size()), 4 * input.size() + 8, state);
}

// A converter released at the end of the scope.
struct Converter {
    zm_cv *cv = nullptr;
    int result = 0;
    Converter() = default;
    Converter(const Converter &) = delete;
    // Runs after failed opens too, as those can hand out a converter as well; a null one is
    // accepted and frees nothing.
    ~Converter() { zm_cv_unload(cv); }
    zm_cv *operator->() const { return cv; }
};

class ConverterFiles : public testing::Test
{
protected:
    // The members are ready before this body runs, so the directory exists and ZM_PATH points to
    // it. Each fixture gives two files, _f for the forward and _b for the backward direction.
    ConverterFiles()
    {
        for (const auto &f : fixtures) {
            test::write_file(dir_ / (f.name + "_f.cvo"), test::cvo_text(f.forward));
            test::write_file(dir_ / (f.name + "_b.cvo"), test::cvo_text(f.backward));
        }
    }

    void open(Converter &c, const std::string &name)
    {
        // The converter is set even when opening fails, which is why its error can be printed. The
        // assertion leaves only this function, so the calling test goes on after it.
        c.result = zm_iconv_open1(&c.cv, name.c_str());
        ASSERT_EQ(c.result, 0) << name << ": error " << c->error;
    }

    const test::TempDir dir_;
    // Declared after dir_, whose path it needs, and therefore undone before the directory goes.
    const test::ScopedEnv path_{"ZM_PATH", dir_.path()};
    CountingAllocator allocator_;
};

TEST_F(ConverterFiles, EachConvertsItsTextAndBack)
{
    // Which conversion function loading picked is checked as well. If every file fell back to the
    // general one, the results would still be right and the quick ones would go untested.
    const std::map<std::string, std::pair<zm_cv_method, zm_cv_method>> methods = {
        {"single_byte", {zm_cv_convert_bytemap, zm_cv_convert_bytemap}},
        {"two_byte", {zm_cv_convert_2byte_target, zm_cv_convert_2byte_source}},
        {"multibyte", {zm_cv_convert_general, zm_cv_convert_general}},
        {"stateful", {zm_cv_convert_general, zm_cv_convert_general}}, // never used: stateful
    };
    for (const auto &f : fixtures) {
        SCOPED_TRACE(f.name);
        Converter forward, backward;
        open(forward, f.name + "_f.cvo");
        open(backward, f.name + "_b.cvo");
        EXPECT_EQ(forward->method, methods.at(f.name).first);
        EXPECT_EQ(backward->method, methods.at(f.name).second);

        // Taken after both opens, so that the check at the end sees the conversions alone.
        const size_t allocations = allocator_.allocations();
        const Outcome there = convert_all(forward.cv, f.text);
        EXPECT_EQ(there.result, 0) << there;
        EXPECT_EQ(there.output, converted.at(f.name));
        EXPECT_EQ(there.consumed, static_cast<int>(f.text.size()));
        EXPECT_EQ(there.count, 0);
        EXPECT_EQ(there.substituted, 0);
        const Outcome back = convert_all(backward.cv, there.output);
        EXPECT_EQ(back.result, 0) << back;
        EXPECT_EQ(back.output, f.text);

        // Only counted: the room goes down by as much as the output would take.
        const Outcome counted = convert(forward.cv, f.text, f.text.size(), 1000, nullptr, false);
        EXPECT_EQ(counted.result, 0);
        EXPECT_EQ(1000 - counted.room, static_cast<int>(there.output.size()));

        // Terminated: the same with the terminator, which ends the input before what follows.
        const std::string target_terminator(f.forward.target_min_len, '\0');
        // The bytes 80 behind the terminator are bait: a converter that read on would consume more
        // than the text and its one zero byte.
        const Outcome ended = convert(forward.cv, f.text + '\0' + "\x80\x80", -1, 1000);
        EXPECT_EQ(ended.result, 0) << ended;
        EXPECT_EQ(ended.output, converted.at(f.name) + target_terminator);
        EXPECT_EQ(ended.consumed, static_cast<int>(f.text.size() + 1));
        EXPECT_EQ(allocator_.allocations(), allocations) << "a conversion allocated";
    }
}

TEST_F(ConverterFiles, OpensByNamesAndSpecifiers)
{
    const std::string registry = dir_ / "registry";
    // 819 is hexadecimal 0333 and 850 is 0352, which gives the file name 03330352 for the way from
    // 8859-1 to cp. The other way swaps the halves.
    test::write_file(registry, test::registry_text({{"8859-1", 819}, {"cp", 850}}));
    test::write_file(dir_ / "8859-1_cp.cvo", test::cvo_text(fixture("single_byte").forward));
    test::write_file(dir_ / "03330352.cvo", test::cvo_text(fixture("single_byte").forward));
    test::write_file(dir_ / "other/03520333.cvo", test::cvo_text(fixture("single_byte").backward));
    const std::string text = "d\xE9j\xE0";

    {
        Converter c;
        // The target is passed first, while the file name has the source first. Here 0 is success;
        // zm_cv_open and zm_cv_load return 1 for an opened converter and keep 0 for equal code
        // sets.
        EXPECT_EQ(zm_iconv_open(&c.cv, "cp", "8859-1"), 0);
        EXPECT_EQ(convert_all(c.cv, text).output, "d\xC9j\xC0");
    }
    {
        Converter c;
        // The code set is what stands between the dot and an @ or a space, so these are cp and
        // 8859-1.
        EXPECT_EQ(zm_cv_open(&c.cv, "fr_fr.cp@euro", "en_us.8859-1 x"), 1);
        EXPECT_EQ(convert_all(c.cv, text).output, "d\xC9j\xC0");
    }
    {
        Converter c;
        // The number 819 is a code set as it stands, while the name cp becomes 850 through the
        // registry.
        EXPECT_EQ(zm_cv_load(&c.cv, "de_de.cp", "en_us.819", registry.c_str(), nullptr), 1);
        EXPECT_EQ(convert_all(c.cv, text).output, "d\xC9j\xC0");
    }
    {
        // A directory is where the file is: the search is not made.
        Converter c;
        const std::string other = dir_ / "other";
        EXPECT_EQ(
            zm_cv_load(&c.cv, "ZM_CTYPE = en_us.819", "de_de.850", registry.c_str(), other.c_str()),
            1);
        EXPECT_EQ(convert_all(c.cv, "d\xC9j\xC0").output, text);
        zm_cv *missing;
        // 03330352.cvo is on ZM_PATH but not in this directory, so the open fails. It still hands
        // out a converter, which carries the error and has to be released.
        EXPECT_EQ(zm_cv_load(&missing, "de_de.850", "en_us.819", nullptr, other.c_str()), -1);
        EXPECT_EQ(missing->error, 8);
        EXPECT_EQ(zm_cv_unload(missing), 0);
    }

    // Nothing to convert: no converter at all.
    zm_cv *none = &zm_cv_no_memory;
    EXPECT_EQ(zm_cv_open(&none, "en_us.8859-1", "de_de.8859-1@euro"), 0);
    EXPECT_EQ(none, nullptr);
    none = &zm_cv_no_memory;
    EXPECT_EQ(zm_cv_load(&none, "en_us.8859-1", "de_de.819", registry.c_str(), nullptr), 0);
    EXPECT_EQ(none, nullptr);

    // Refusals that hand out a static converter.
    const std::string long_part(1024, 'c');
    // Each of these returns -1 with one of the shared static converters, recognised by its
    // address.
    const struct {
        std::function<int(zm_cv **)> open;
        zm_cv *expected;
    } refusals[] = {
        {[](zm_cv **r) { return zm_iconv_open(r, "cp", "cp"); }, &zm_cv_cannot_open},
        {[](zm_cv **r) {
             return zm_iconv_open(r, std::string(1000, 'a').c_str(), "1234567890123456789");
         },
         &zm_cv_cannot_open},
        {[](zm_cv **r) { return zm_iconv_open(r, nullptr, "cp"); }, &zm_cv_cannot_open},
        {[](zm_cv **r) { return zm_cv_open(r, "en_us", "fr_fr.cp"); }, &zm_cv_cannot_open},
        {[](zm_cv **r) { return zm_cv_open(r, "en_us.@x", "fr_fr.cp"); }, &zm_cv_cannot_open},
        {[&](zm_cv **r) { return zm_cv_open(r, ("en_us." + long_part).c_str(), "fr_fr.cp"); },
         &zm_cv_cannot_open},
        {[&](zm_cv **r) {
             return zm_cv_load(r, "en_us.819", "xx_yy.nowhere", registry.c_str(), nullptr);
         },
         &zm_cv_unknown_codeset},
    };
    for (const auto &refusal : refusals) {
        zm_cv *cv = nullptr;
        EXPECT_EQ(refusal.open(&cv), -1);
        EXPECT_EQ(cv, refusal.expected);
        // Releasing a static converter succeeds but must free nothing, since the next failing open
        // hands out the same one.
        const size_t before = allocator_.live_blocks();
        EXPECT_EQ(zm_cv_unload(cv), 0);
        EXPECT_EQ(allocator_.live_blocks(), before);
    }
    // They convert nothing, and keep their error.
    const char *in = "a";
    int count = 1, room = 4;
    char buffer[4], *out = buffer;
    for (zm_cv *cv : {&zm_cv_cannot_open, &zm_cv_unknown_codeset, &zm_cv_no_memory})
        EXPECT_EQ(zm_miconv(cv, &in, &count, &out, &room, nullptr), -1);
    // The failed conversions above must not replace the error that says why opening failed.
    EXPECT_EQ(zm_cv_cannot_open.error, 8);
    EXPECT_EQ(zm_cv_unknown_codeset.error, 7);
    EXPECT_EQ(zm_cv_no_memory.error, 3);
    EXPECT_EQ(zm_cv_unload(nullptr), -1);

    // The names fit exactly; such a file just is not there.
    zm_cv *cv;
    // The file name is source, underscore, target and .cvo: 18 + 1 + 1000 + 4 = 1023 characters,
    // or 1024 with the terminator. The refused pair with the 19-character source is one longer and
    // does not get as far as a search.
    EXPECT_EQ(zm_iconv_open(&cv, std::string(1000, 'a').c_str(), std::string(18, 'b').c_str()), -1);
    EXPECT_NE(cv, &zm_cv_cannot_open);
    EXPECT_EQ(cv->error, 8);
    zm_cv_unload(cv);
    EXPECT_EQ(zm_iconv_open1(&cv, nullptr), -1);
    EXPECT_EQ(cv->error, 8);
    zm_cv_unload(cv);
}

TEST_F(ConverterFiles, ReleasesEverythingWhenMemoryRunsOut)
{
    for (const auto &f : fixtures)
        for (const char *direction : {"_f.cvo", "_b.cvo"})
            allocator_.refuse_each_allocation([&] {
                zm_cv *cv = nullptr;
                const int result = zm_iconv_open1(&cv, (f.name + direction).c_str());
                // An error can be kept in the converter once there is one. When the converter
                // itself cannot be allocated, the static one stands in for it, so both forms of
                // failure are accepted.
                EXPECT_TRUE(result == 0 || cv == &zm_cv_no_memory || cv->error == 3) << cv->error;
                zm_cv_unload(cv);
                return result == 0;
            });
}

// The header, the shift sequences and the limits of the multibyte fixture's file, and its tables.
std::string with(std::string text, const std::string &from, const std::string &to)
{
    // Changes the first occurrence only. A text that is not found has to be reported here, since
    // replace throws for npos.
    const size_t at = text.find(from);
    EXPECT_NE(at, text.npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(ConverterFiles, RefusesFilesThatDoNotFit)
{
    const std::string good = test::cvo_text(fixture("multibyte").backward);
    test::CvoDescription long_leaf = fixture("multibyte").backward;
    // A target of three bytes exceeds the two that this file's header allows for a character. The
    // fallback below breaks the same limit.
    long_leaf.tables[0].entries[0x41].leaf = 0x13;
    long_leaf.tables[0].entries[0x41].target = "abc";
    test::CvoDescription long_default = fixture("multibyte").backward;
    long_default.tables[0].fallback = test::CvoEntry{"", "abc", test::cvo_substitute};
    test::CvoDescription one_table = fixture("stateful").backward;
    // Taken before the last table is dropped below, so that the shortened case starts from a
    // complete file.
    const std::string stateful = test::cvo_text(one_table);
    one_table.tables.pop_back();
    const std::string no_second =
        with(test::cvo_text(one_table), "HEADER_LINES=3\n0 0", "HEADER_LINES=3\n1 0");

    // The texts spoil the type line, the version, the header's form or length, its numbers, a
    // table entry or the end of the file. The row that turns "2 1 1" into "5 1 1" gives error 21,
    // the others 8.
    const std::pair<std::string, int32_t> cases[] = {
        {with(good, "FILE_TYPE=codeset_conversion_object", "FILE_TYPE=codeset_conversion_objec"),
         8},
        {with(good, "VERSION=9", "VERSION=8"), 8},
        {with(good, "HEADER_LINES=3", "HEADER_LINES 3"), 8},
        {with(good, "HEADER_LINES=3", "HEADER_LINES=99"), 8},
        {good.substr(0, good.find("HEADER")), 8},
        {with(good, "\n0000\n", "\n50102030405000\n"), 8}, // a shift sequence of 5 bytes
        {with(good, "1 2 0 0 1 2 0", "1 5 0 0 1 2 0"), 8}, // target_max_len
        {with(good, "1 2 0 0 1 2 0", "1 0 0 0 1 2 0"), 8},
        {with(good, "1 2 0 0 1 2 0\n2\n", "1 2 0 0 1 2 0\n1e999\n"), 8},
        {with(good, "1 2 0 0 1 2 0\n2\n2 1 1", "1 2 0 0 1 2 0\n2\n5 1 1"), 21},
        {test::cvo_text(long_leaf), 8},
        {test::cvo_text(long_default), 8},
        {stateful.substr(0, stateful.size() - 40), 8},
        {no_second, 8},
    };
    for (const auto &[text, error] : cases) {
        SCOPED_TRACE(text.substr(0, 200));
        test::write_file(dir_ / "bad.cvo", text);
        zm_cv *cv = nullptr;
        EXPECT_EQ(zm_iconv_open1(&cv, "bad.cvo"), -1);
        EXPECT_EQ(cv->error, error);
        // A null method marks a converter that did not load. Converting with it fails and leaves
        // the loading error in place.
        EXPECT_EQ(cv->method, nullptr);
        // It only can be released.
        const char *in = "A";
        int count = 1, room = 10;
        char buffer[10], *out = buffer;
        EXPECT_EQ(zm_miconv(cv, &in, &count, &out, &room, nullptr), -1);
        EXPECT_EQ(cv->error, error);
        EXPECT_EQ(zm_cv_unload(cv), 0);
    }

    // Every cut of a good file is refused; none is read past, and all is freed.
    for (size_t length = 0; length + 1 < good.size(); length += 7) {
        test::write_file(dir_ / "cut.cvo", good.substr(0, length));
        zm_cv *cv = nullptr;
        EXPECT_EQ(zm_iconv_open1(&cv, "cut.cvo"), -1) << length;
        zm_cv_unload(cv);
    }
}

TEST_F(ConverterFiles, StopsAtTheCharacterThatFails)
{
    // units reads two bytes a character and writes one; pairs does the reverse.
    Converter single, multi, units, pairs;
    open(single, "single_byte_f.cvo");
    open(multi, "multibyte_f.cvo");
    open(units, "two_byte_b.cvo");
    open(pairs, "two_byte_f.cvo");
    // Error 14 is too little room, 1 a character without a conversion, 7 a character that the
    // input cuts. A failure leaves the pointers at the start of the failing character, so a caller
    // can go on from there: with room 3, x and 88 9F fill it, 3 bytes are consumed, and y remains
    // with a count of 1.
    const struct {
        zm_cv *cv;
        std::string input;
        int count, room;
        Outcome expected;
    } cases[] = {
        // The room is one byte short of the 2-byte character.
        {multi.cv, "x\xB0\xA1y", 4, 2, {-1, 14, "x", 1, 3, 1, 0}},
        {multi.cv, "x\xB0\xA1y", 4, 3, {-1, 14, "x\x88\x9F", 3, 1, 0, 0}},
        {pairs.cv, "ab", 2, 3, {-1, 14, "a\0"s, 1, 1, 1, 0}},
        {single.cv, "ab", 2, 1, {-1, 14, "a", 1, 1, 0, 0}},
        // No conversion, an invalid character, a character that the count cuts.
        {multi.cv, "x\xA1\xA1", 3, 9, {-1, 1, "x", 1, 2, 8, 0}},
        {multi.cv, "x\x80", 2, 9, {-1, 1, "x", 1, 1, 8, 0}},
        {multi.cv, "x\xB0\xA1", 2, 9, {-1, 7, "x", 1, 1, 8, 0}},
        {single.cv, "a\x85", 2, 9, {-1, 1, "a", 1, 1, 8, 0}},
        {units.cv, "a\0b"s, 3, 9, {-1, 7, "a", 2, 1, 8, 0}},
        // Substitutions are reported, also in the part after the byte method's quick loop.
        {single.cv, "\xA4", 1, 9, {0, 0, "?", 1, 0, 8, 1}},
        {single.cv,
         "\xA4"
         "b",
         2,
         1,
         {-1, 14, "?", 1, 1, 0, 1}},
        {units.cv,
         "\xAC\x20"
         "a\0"s,
         4,
         9,
         {0, 0, "?a", 4, 0, 7, 1}},
        // Terminated: the stop bit ends the input whatever follows it.
        {multi.cv, "x\0\xA1\xA1"s, -1, 9, {0, 0, "x\0"s, 2, -1, 7, 0}},
        {units.cv, "a\0\0\0\xFF"s, -1, 9, {0, 0, "a\0"s, 4, -1, 7, 0}},
        {pairs.cv, "\0\xFF"s, -1, 9, {0, 0, "\0\0"s, 1, -1, 7, 0}},
        // A character cut by a terminator is cut, not read on.
        {multi.cv, "x\xB0\0"s, -1, 9, {-1, 7, "x", 1, -1, 8, 0}},
        // Counted: a terminator is a character like any other.
        {multi.cv, "x\0y"s, 3, 9, {0, 0, "x\0y"s, 3, 0, 6, 0}},
        // Nothing to do.
        {multi.cv, "x", 0, 9, {0, 0, "", 0, 0, 9, 0}},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(index++);
        const Outcome o = convert(c.cv, c.input, c.count, c.room);
        const Outcome &e = c.expected;
        EXPECT_EQ(o.result, e.result) << o;
        EXPECT_EQ(o.error, e.error) << o;
        EXPECT_EQ(o.output, e.output) << o;
        EXPECT_EQ(o.consumed, e.consumed) << o;
        if (c.count >= 0) {
            EXPECT_EQ(o.count, e.count) << o;
        }
        EXPECT_EQ(o.room, e.room) << o;
        EXPECT_EQ(o.substituted, e.substituted) << o;
    }
}

TEST_F(ConverterFiles, StopsAfterTheTerminatorWithoutItsStopBit)
{
    for (const char *name : {"single_byte", "multibyte", "two_byte"}) {
        SCOPED_TRACE(name);
        test::CvoDescription description = fixture(name).forward;
        // Entry 0 belongs to the zero byte. With its flags gone the table no longer says that the
        // input ends there, and the converter has to notice the terminator itself.
        description.tables[0].entries[0].flags = 0;
        test::CvoDescription units = fixture(name).backward;
        for (auto &entry : units.tables[0].entries)
            if (entry.source == "\0\0"s)
                entry.flags = 0;
        test::write_file(dir_ / "no_stop.cvo", test::cvo_text(description));
        test::write_file(dir_ / "no_stop_units.cvo", test::cvo_text(units));
        Converter c, u;
        open(c, "no_stop.cvo");
        open(u, "no_stop_units.cvo");
        // The input ends exactly at its terminator, so that a read past it is seen.
        const Outcome o = convert(c.cv, "ab\0"s, -1, 20);
        EXPECT_EQ(o.result, 0) << o;
        EXPECT_EQ(o.consumed, 3);
        const Outcome back = convert(u.cv, "a\0\0\0"s, -1, 20);
        EXPECT_EQ(back.result, 0) << back;
        // The two-byte source ends at a pair of zeros, so 61 00 and 00 00 make 4 bytes. The others
        // stop after the first zero byte and leave two bytes unread.
        EXPECT_EQ(back.consumed, std::string(name) == "two_byte" ? 4 : 2);
    }
}

TEST_F(ConverterFiles, ExpansionAndOutputRoom)
{
    test::CvoDescription description = fixture("multibyte").forward;
    // The expected rooms match a factor rounded up to a whole number: 1.5 counts as 2, so 3 bytes
    // need 6, and 0.5 counts as 1, so 4 need 4. A product beyond int stops at INT_MAX. 3.0e38
    // still fits a float, unlike the 1e999 refused above.
    for (const auto &[factor, n, room] :
         {std::tuple{1.5, 3, 6}, {1.0, 3, 3}, {2.0, 5, 10}, {0.5, 4, 4}, {3.0e38, 3, INT_MAX}}) {
        description.expansion = factor;
        test::write_file(dir_ / "factor.cvo", test::cvo_text(description));
        Converter c;
        open(c, "factor.cvo");
        EXPECT_FLOAT_EQ(zm_iconv_expansion(c.cv), factor);
        EXPECT_EQ(zm_cv_outbuflen(c.cv, n), room) << factor;
    }
}

// A stateful converter over a text cut into pieces, one call a piece, with one record.
std::string convert_in_pieces(zm_cv *cv, const std::vector<std::string> &pieces, zm_cv_state &state,
                              bool close_each)
{
    std::string output;
    for (size_t i = 0; i < pieces.size(); i++) {
        // Closing shifts the output back at the end of a call. Without close_each only the last
        // piece does so, and the pieces together must equal one conversion of the whole text.
        state.close = close_each || i + 1 == pieces.size();
        const Outcome o = convert_all(cv, pieces[i], &state);
        EXPECT_EQ(o.result, 0) << o;
        output += o.output;
    }
    return output;
}

TEST_F(ConverterFiles, KeepsTheShiftStateInTheCallersRecord)
{
    const test::CvoFixture &f = fixture("stateful");
    Converter forward, backward;
    open(forward, "stateful_f.cvo");
    open(backward, "stateful_b.cvo");
    const std::string whole = converted.at("stateful");
    // The cuts fall between characters, since a character split over two calls would fail as cut.
    // What the record bridges is the shift state.
    const std::vector<std::vector<std::string>> cuts = {
        {"A\xB0\xA1", "\xB0\xA2z \xB1\xFE"},
        {"A", "\xB0\xA1", "\xB0\xA2", "z", " ", "\xB1\xFE"},
        {"A\xB0\xA1\xB0\xA2z \xB1\xFE"},
    };
    for (const auto &pieces : cuts) {
        zm_cv_state state{0, 0, 0, 0};
        EXPECT_EQ(convert_in_pieces(forward.cv, pieces, state, false), whole);
        EXPECT_EQ(state.shift, 0);

        // Closing every piece shifts back in after each, and out again where the next needs it.
        state = {0, 0, 0, 0};
        // Closed output can be longer: the first cut gives 0E 30 21 0F 0E 30 22 0F where the whole
        // has 0E 30 21 30 22 0F. Both decode to the same text.
        const std::string closed = convert_in_pieces(forward.cv, pieces, state, true);
        EXPECT_EQ(convert_all(backward.cv, closed).output, f.text)
            << testing::PrintToString(closed);
    }

    // The decoder's table carries over from call to call.
    zm_cv_state state{0, 0, 0, 0};
    // A shift byte alone gives no output but selects the table for the next call. If that were
    // lost between calls, 30 21 would not be read as one character.
    const std::vector<std::string> characters = {"A", "\x0E", "\x30\x21", "\x30\x22", "\x0F",
                                                 "z", " ",    "\x0E",     "\x31\x7E", "\x0F"};
    EXPECT_EQ(convert_in_pieces(backward.cv, characters, state, false), f.text);

    // Without the close flag the output stays shifted, and the record says so.
    state = {0, 0, 0, 0};
    // The first call writes 0E; the second finds the output shifted already and leaves it out.
    EXPECT_EQ(convert_all(forward.cv, "\xB0\xA1", &state).output, "\x0E\x30\x21");
    EXPECT_EQ(state.shift, 1);
    EXPECT_EQ(convert_all(forward.cv, "\xB0\xA2", &state).output, "\x30\x22");
    // Reset makes the next call forget the recorded shift, so 0E is written again although shift
    // is 1.
    state.reset = 1;
    EXPECT_EQ(convert_all(forward.cv, "\xB0\xA2", &state).output, "\x0E\x30\x22");
    // A reset record starts from the first table.
    state = {1, 1, 1, 0};
    EXPECT_EQ(convert_all(backward.cv, "A").output, "A");
    EXPECT_EQ(convert_all(backward.cv, "A", &state).output, "A");

    // Room for the character but not for the sequence around it: nothing of it is written.
    state = {1, 1, 0, 0};
    // 0E, the two bytes and the closing 0F need 4 bytes and there are 3. The character is written
    // with its sequences or not at all, and the record stays unshifted.
    const Outcome short_room = convert(forward.cv, "\xB0\xA1", 2, 3, &state);
    EXPECT_EQ(short_room.result, -1);
    EXPECT_EQ(short_room.error, 14);
    EXPECT_EQ(short_room.output, "");
    EXPECT_EQ(state.shift, 0);
    // Terminated: the terminator shifts back in before it.
    EXPECT_EQ(convert(forward.cv, "\xB0\xA1\0\xFF"s, -1, 20).output, "\x0E\x30\x21\x0F\0"s);
}

// The debug log's switches are read once in a process, so this runs in a new one.
void log_loads_and_failures(const test::TempDir &dir)
{
    const test::ScopedEnv log("ZMTLOG", "on"), no_debug("ZMTDEBUG", nullptr);
    const std::string good = test::cvo_text(fixture("single_byte").forward);
    test::write_file(dir / "type.cvo", with(good, "FILE_TYPE", "FILE-TYPE"));
    test::write_file(dir / "version.cvo", with(good, "VERSION=9", "VERSION=10"));
    test::write_file(dir / "max.cvo", with(good, "1 1 0 0 1 1 0", "1 7 0 0 1 1 0"));
    test::write_file(dir / "good.cvo", good);
    // The log is written to zmt.log in the working directory, so this has to come before the first
    // open.
    std::filesystem::current_path(dir.path());
    for (const char *name : {"type.cvo", "version.cvo", "max.cvo", "good.cvo"}) {
        zm_cv *cv;
        zm_iconv_open1(&cv, name);
        // Only good.cvo has a method; the three others gave their log lines when they failed to
        // open.
        if (cv->method) {
            // 85 has no conversion, and ab needs two bytes where one is free. These make the two
            // translation errors that end the log.
            for (const char *input : {"\x85", "ab"}) {
                const char *in = input;
                int count = 2, room = 1;
                char out[2], *o = out;
                zm_miconv(cv, &in, &count, &o, &room, nullptr);
            }
        }
        zm_cv_unload(cv);
    }
    std::filesystem::current_path("..");
}

TEST(ConverterLogDeathTest, NamesWhatWentWrong)
{
    // This style starts the test program anew for the statement, so the switches are read after
    // the environment is set. A plain fork would inherit switches that an earlier test may have
    // caused to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::TempDir dir;
    const test::ScopedEnv path("ZM_PATH", dir.path());
    // The child judges its own log and reports through the exit status. It prints the log first,
    // so that a mismatch can be looked into.
    EXPECT_EXIT(
        {
            log_loads_and_failures(dir);
            const std::string log = test::normalize_newlines(test::read_file(dir / "zmt.log"));
            std::fprintf(stderr, "%s", log.c_str());
            const std::string opened = "Opened: [^\n]*\n";
            std::_Exit(std::regex_search(
                           log, std::regex(opened + "Invalid CVO file. Wrong FILE_TYPE.\n" +
                                           opened + "Invalid CVO file. Wrong Version.\n" + opened +
                                           "cv->target_max_len should be in range 1..4\n" + opened +
                                           "CVO file loaded successfully.\n"
                                           "Error in Translation \\(ZM_EILSEQ\\)\n"
                                           "Error in Translation \\(ZM_E2BIG\\)\n$"))
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

/*
 * Checks the reading of character tables from text and the look-ups made on the result. Table
 * descriptions are turned into text in a tree form and a paged form, read back through read_table,
 * and queried through found, which reduces any look-up to a short string, so both forms are held
 * to the same answers. Further tests cut the text short, refuse allocations, mutate it or supply
 * malformed text, and expect an error number in the table instead of a crash. The table outlives
 * the stream it was read from, and its error has to be checked before its contents mean anything.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/zm_tokens.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"
#include "testsupport/mutator.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::string_literals;
using test::hex;
using test::TableForm;

using Table = std::unique_ptr<zm_table, decltype(&zm_table_free)>;

// An element is its bytes in hex, in the order in which they are stored.
bool read_element(zm_stream stream, void *element, int size)
{
    // Called back by zm_table_read for the elements in the text. "1234" with size 2 stores 0x12
    // and then 0x34, whatever the machine's byte order. A bad digit returns false, which the
    // reader turns into error 11, as for "00x0" in the malformed tables.
    for (int i = 0; i < size; i++) {
        const auto byte = zm_tok_checked_hex(stream, 2);
        if (!byte)
            return false;
        static_cast<uint8_t *>(element)[i] = static_cast<uint8_t>(*byte);
    }
    return true;
}

Table read_table(zm_stream stream, int element_size = 2, int limit = 4)
{
    // The initial element must supply element_size bytes; four zeros cover the sizes 2 and 3 used
    // here. Creation can give null when memory is refused, and that null is passed on to the
    // caller.
    Table table(zm_table_create(element_size, 0, "\0\0\0\0"), zm_table_free);
    if (table) {
        // The return value and the error kept in the table must agree. A table that failed to read
        // is still returned, so callers can examine its error.
        const int result = zm_table_read(stream, table.get(), limit, read_element);
        EXPECT_EQ(result, zm_table_error(table.get()) ? -1 : 0);
    }
    return table;
}

Table read_table(const std::string &text, int element_size = 2, int limit = 4)
{
    // The stream is a temporary that lasts until the inner call returns, by which time the reading
    // is over.
    return read_table(MemoryStream(text), element_size, limit);
}

// Runs a look-up and describes what it gives: the element in hex, or "error N".
std::string found(const Table &table, const std::function<const void *(int32_t *)> &look_up)
{
    // Starts at 0 so that the next check holds in both directions: an element comes without an
    // error, and a null comes with one. Callers that ignore the returned text still get this
    // check.
    int32_t error = 0;
    const auto *element = static_cast<const uint8_t *>(look_up(&error));
    EXPECT_EQ(element == nullptr, error != 0);
    std::string text = element ? "" : "error " + std::to_string(error);
    for (int i = 0; element && i < table->element_size; i++)
        text += hex(element[i], 2);
    return text;
}

std::string found_wide(const Table &table, zm_wchar value)
{
    return found(table, [&](int32_t *e) { return zm_table_lookup_wc(e, value, table.get()); });
}

// Gives an element that depends on the character, so a look-up that lands on a neighbour is
// noticed. The bytes FF 30 81 39 count as one number, whose low half gives "8139".
std::string low_bytes(uint32_t value)
{
    return hex(value & 0xFFFF, 4);
}

// Later rows override earlier ones: 41-5A replaces part of 00-7F, and 88-89 40-4F part of the
// two-byte block. A row without a function holds the default D0D0. Characters are one to four
// bytes long, and 80 is left out on purpose of no row, so it is not a character.
const test::TableDescription MIXED = {"D0D0",
                                      {
                                          {"00-7F"},
                                          {"41-5A", low_bytes},
                                          {"81-FE 40-FE"},
                                          {"88-89 40-4F", test::always("1234")},
                                          {"FE FE", low_bytes},
                                          {"FF A1-A2 A1-A3", low_bytes},
                                          {"FF 30 81 30-39", low_bytes},
                                      }};

// Small enough to be cut at every length and mutated many times, yet it has characters of one, two
// and four bytes.
const test::TableDescription SMALL = {
    "D0D0", {{"20-22", low_bytes}, {"81-82 40-7E", test::always("1234")}, {"8F A1 A1 A1-A2"}}};

class TableInForm : public testing::TestWithParam<TableForm>
{
protected:
    std::string text_of(const test::TableDescription &table)
    {
        return table_text(table, GetParam());
    }

    // As a member of the fixture it outlives the tables that a test body creates, so they are
    // freed before it goes.
    CountingAllocator allocator_;
};

// The names go by position, so Tree and Paged must keep the order of the values.
INSTANTIATE_TEST_SUITE_P(, TableInForm, testing::Values(TableForm::tree, TableForm::paged),
                         [](const auto &form) { return form.index == 0 ? "Tree" : "Paged"; });

TEST_P(TableInForm, AnswersEveryKindOfLookUp)
{
    // Through a real file and the default hooks, with the next item of the file behind the table.
    const test::TempDir dir;
    test::write_file(dir / "table", text_of(MIXED) + "17\n");
    const zm_stream file = _zm_ext_fopen((dir / "table").c_str(), "r");
    const Table table = read_table(file);
    // Reading must stop exactly at the end of the table; one item too many or too few would not
    // leave 17 next.
    EXPECT_EQ(zm_tok_int(file), 17);
    // Closed before any look-up, so the table may not depend on its file any more.
    _zm_ext_fclose(file);
    const zm_table *t = table.get();
    ASSERT_EQ(zm_table_error(t), 0);
    EXPECT_EQ(zm_table_min_bytes(t), 1);
    EXPECT_EQ(zm_table_max_bytes(t), 4);

    // The s suffix matters for strings with a zero byte, which would otherwise end there. D0D0 is
    // a valid character with the default element, whereas error 1 means that the bytes form no
    // character.
    const std::pair<std::string, std::string> cases[] = {
        {"A", "0041"},
        {"\0"s, "D0D0"},
        {"\x81\x40", "D0D0"},
        {"\x89\x4F", "1234"},
        {"\x89\x50", "D0D0"},
        {"\xFE\xFE", "FEFE"},
        {"\xFF\xA2\xA3", "A2A3"},
        {"\xFF\x30\x81\x39", "8139"},
        {"\x80", "error 1"},
        {"\x81\0"s, "error 1"},
        {"\xFF\x30\x81\x3A", "error 1"},
    };
    for (const auto &[character, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(character));
        // The extra bytes show that a look-up stops by itself at the end of the character.
        const std::string text = character + "more";
        const char *s = text.c_str();
        const int size = character.size();
        int length = -1, counted_length = -1;
        EXPECT_EQ(found(table, [&](auto e) { return zm_table_lookup_mbs(s, t, e); }), expected);
        EXPECT_EQ(found(table, [&](auto e) { return zm_table_lookup_mbs_len(s, t, &length, e); }),
                  expected);
        EXPECT_EQ(found(table, [&](auto e) { return zm_table_lookup_mbsn_entry(s, t, size, e); }),
                  expected);
        zm_table_lookup_mbsn(s, t, size + 1, &counted_length, nullptr);
        // This holds for the invalid rows too: their last byte is the one that fails, and it is
        // counted.
        EXPECT_EQ(length, size);
        EXPECT_EQ(counted_length, size);
        EXPECT_EQ(zm_table_mbs_charlen(s, t, nullptr), expected == "error 1" ? 0 : size);

        // Any count that cuts the character short gives error 7, not 1, and the length is the
        // bytes available. For FF 30 81 39 and a count of 3 the length is 3; a count of -1 is
        // treated as 0.
        for (int count = -1; count < size; count++) {
            EXPECT_EQ(
                found(table, [&](auto e) { return zm_table_lookup_mbsn(s, t, count, &length, e); }),
                "error 7");
            EXPECT_EQ(length, std::max(count, 0));
        }

        // Packs the bytes with the first one highest, so 89 4F becomes 0x894F. They pass through
        // uint8_t because a signed char of 0x89 would be negative and spoil the upper bits.
        zm_wchar value = 0;
        for (const uint8_t byte : character)
            value = value << 8 | byte;
        EXPECT_EQ(found_wide(table, value), expected);
    }
    EXPECT_EQ(found_wide(table, 0x81), "error 1");   // stops at a prefix
    EXPECT_EQ(found_wide(table, 0x4141), "error 1"); // goes on after a character
}

TEST_P(TableInForm, HoldsTwoByteUnitsWithElementsOfAnOddSize)
{
    const auto element = [](uint32_t value) { return "EE" + low_bytes(value); };
    // The second row overrides the first where they meet, so 00 41 has EE0041 and not the default.
    // No character is shorter than two bytes, which is why 0x41 below is looked up as 00 41.
    const Table table = read_table(
        text_of({"3F3F3F", {{"00-FF 41"}, {"00-01 00-FF", element}, {"FF FF", element}}}), 3);
    ASSERT_EQ(zm_table_error(table.get()), 0);
    EXPECT_EQ(found_wide(table, 0x41), "EE0041"); // two bytes, by the minimum length
    EXPECT_EQ(found_wide(table, 0x01FF), "EE01FF");

    const auto unit = [](const Table &in, const char *bytes, int count) {
        return found(in, [&](auto e) { return zm_table_lookup_2byte(bytes, in.get(), count, e); });
    };
    // The unit is stored low byte first: 42 01 is the character 0x0142. A count above 2 does no
    // harm, but 1 is too short.
    EXPECT_EQ(unit(table, "\x42\x01", 2), "EE0142");
    EXPECT_EQ(unit(table, "\xFF\xFF", 9), "EEFFFF");
    // Unlike the other look-ups, this one answers with the default element, not error 1, when the
    // unit is no character.
    EXPECT_EQ(unit(table, "\x42\x02", 2), "3F3F3F"); // not a character, and no leaf page
    EXPECT_EQ(unit(table, "\x42\x01", 1), "error 7");
    EXPECT_EQ(unit(read_table(text_of(SMALL)), "\x40\x20", 2), "D0D0"); // no child
}

TEST_P(TableInForm, CanBeEmpty)
{
    const Table table = read_table(text_of({"0000", {}}));
    EXPECT_EQ(zm_table_error(table.get()), 0);
    EXPECT_EQ(found_wide(table, 'A'), "error 1");
}

TEST_P(TableInForm, IsRefusedWhereverItIsCutOff)
{
    const std::string text = text_of(SMALL);
    // Stops before the last newline, since a text that lacks only that newline is still complete.
    for (size_t length = 0; length < text.rfind('\n'); length++)
        EXPECT_EQ(zm_table_error(read_table(text.substr(0, length)).get()), 11) << length;
}

TEST_P(TableInForm, ReportsEveryFailedAllocation)
{
    const std::string text = text_of(SMALL);
    // A refusal may show up as a null table or as error 3 in the table. The function returns true
    // for every other outcome, including one where the refusal went unreported.
    allocator_.refuse_each_allocation([&] {
        const Table table = read_table(text);
        return table && zm_table_error(table.get()) != 3;
    });
}

TEST_P(TableInForm, SurvivesFuzzing)
{
    const std::string text = text_of(SMALL);
    test::Mutator mutator;
    for (int round = test::fuzz_rounds(2000); round > 0; round--) {
        // The error is not looked at: even a table whose reading failed half-way has to withstand
        // the look-ups below.
        const Table table = read_table(mutator.mutate(text));
        // Each string has four bytes, the limit given to the reader, so a look-up that goes as
        // deep as permitted stays inside it.
        for (const char *bytes : {"\x20...", "\x82\x7E..", "\x8F\xA1\xA1\xA2", "\xFF\x81.."}) {
            // The 1 keeps the bound sensible for a table whose max_bytes is still below 1 after a
            // failed read.
            EXPECT_LE(zm_table_mbs_charlen(bytes, table.get(), nullptr),
                      std::max(table->max_bytes, 1));
            found(table, [&](auto e) { return zm_table_lookup_2byte(bytes, table.get(), 2, e); });
        }
        found_wide(table, 0x8FA1A1A2);
    }
}

TEST(TableText, PagedNodesShareTheirPages)
{
    const Table table = read_table(table_text(MIXED, TableForm::paged));
    // Compares addresses, not contents. The lead bytes 81 and FD accept the same second bytes, and
    // 88 and 89 also have the same elements, so one stored page must serve both.
    EXPECT_EQ(table->root.child(0x81).kind_page, table->root.child(0xFD).kind_page);
    EXPECT_EQ(table->root.child(0x88).leaf_page, table->root.child(0x89).leaf_page);
}

TEST(TableText, RunsRepeatTheirPattern)
{
    const Table table = read_table("1 1 1 ffff 1 1 200020030400 3000100004 00000000"
                                   "22002002aaaabbbb 00000000");
    ASSERT_EQ(zm_table_error(table.get()), 0);
    // 0x22 and 0x24 give the same element because the pattern repeats, while 0x25 and 0x26 lie
    // past its end. The default FFFF at 0x20 is an answer; 0x21 has none.
    const std::pair<zm_wchar, std::string> cases[] = {
        {0x20, "FFFF"},    {0x21, "error 1"}, {0x22, "AAAA"},   {0x24, "AAAA"},
        {0x25, "error 1"}, {0x26, "error 1"}, {0x30, "error 1"}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(found_wide(table, value), expected) << value;
}

TEST(TableText, MalformedTablesGiveAnErrorNumber)
{
    const CountingAllocator allocator;
    // Rows with 0 are the valid neighbours of the broken ones: changing a single digit in
    // FF00100104 or 000011001234 turns success into 11. Exceeding the limit of 4 gives 21 instead.
    const std::pair<std::string, int> cases[] = {
        {"5 1 1 0000 0 0", 21},
        {"4 5 1 0000 0 0", 21},
        {"-1 1 1 0000 0 0", 11},
        {"1 0 1 0000 0 0", 11},
        {"1 1 1 00x0 0 0", 11},
        {"1 1 1 0000 yes 0", 11},
        {"1 1 1 0000 1 0 8000100101 00000000 0 0", 21}, // deeper than it says
        {"1 1 1 0000 1 0 FF00100104 00000000", 0},
        {"1 1 1 0000 1 0 FF00100204 00000000", 11},
        {"1 1 1 0000 1 0 FF0020010404 00000000", 11},
        {"1 1 1 0000 0 1 000011001234 00000000", 0},
        {"1 1 1 0000 0 1 000011011234 00000000", 11},
        {"1 1 3 0000 1 1 00000000 00000000 1 1 0 0", 0},
        {"1 1 3 0000 1 1 00000000 00000000 1 1 1 0", 11},
        {"1 1 3 0000 1 1 00000000 00000000 1 1 0 1", 11},
        {"1 1 3 0000 1 1 00000000 00000000 1 1 -1 0", 11},
        {"1 1 3 0000 -1 0 0 0 0 0", 11},
        {"1 1 3 0000 2000000000 0 00000000", 11},
        {"4 1 3 0000 1 0 0000110001 00000000 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0", 21},
    };
    for (const auto &[text, error] : cases)
        EXPECT_EQ(zm_table_error(read_table(text).get()), error) << text;
    // The same rule with a smaller limit: 3 is refused against 2, as 5 is against 4 above.
    EXPECT_EQ(zm_table_error(read_table("3 1 1 0000 0 0", 2, 2).get()), 21);
}

} // namespace

// Hex dumps, symbol lookup and the stack walk, over tables and stacks built in this process.
#include "belib/belib.h"
#include "belib/tests/stack_fixture.h"

#include <gmock/gmock.h>

namespace
{

// Each test gets a fresh server, so tables added by one test are not found by the next.
struct SymbolTables : testing::Test {
    // Returns the table itself so that a test can damage its fields in place.
    mt_symbol_table *add_table(const std::string &module, uint32_t lowest, uint32_t highest,
                               const std::vector<SymbolEntry> &symbols)
    {
        return add_symbol_table(server, module, lowest, highest, symbols);
    }

    const test::Installation site;
    test::SimulatedServer server;
};


std::string blanks(size_t count)
{
    return std::string(count, ' ');
}

TEST(HexDump, LinesOfSixteenWithARunOfEqualLinesStarred)
{
    const std::string same(48, 'A');
    const std::string equal_line = "41414141 41414141 41414141 41414141   AAAAAAAA AAAAAAAA \n";
    // Of 32 equal bytes the second line becomes a star at its own address; a third equal line adds
    // no further star. An incomplete line keeps its columns by padding, and bytes 01 and 7f print
    // as dots. The literal is split after \x7f because the c and d would otherwise be read as more
    // hex digits.
    const struct {
        std::string bytes;
        std::string lines;
    } cases[] = {
        {same.substr(0, 32), "00001000: " + equal_line + "00001010  *\n"},
        {same + "B", "00001000: " + equal_line + "00001010  *\n" + "00001030: 42" + blanks(6) +
                         " " + blanks(8) + " " + blanks(8) + " " + blanks(8) + " " + "  B  \n"},
        {std::string("ab\x01\x7f" "cd", 6),
         "00001000: 6162017f 6364" + blanks(4) + " " + blanks(8) + " " + blanks(8) + " " +
             "  ab..cd  \n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(af_hex_lines(c.bytes.data(), c.bytes.size(), 0x1000), c.lines) << c.bytes;
}

TEST_F(SymbolTables, LookupsNameTheSymbolOrTheAddress)
{
    const std::string long_module = "abcdefghijklmnopqrstuvwxyz0123"; // 30 characters
    add_table("vortle", 0x1000, 0x1fff, {{0x1100, "main"}, {0x1200, "mt_panic"}, {0x1300, "end"}});
    add_table(long_module, 0x5000, 0x5fff, {{0x5000, "first"}, {0x5010, "second"}});
    // An address belongs to the nearest symbol at or below it, so 0x1250 is in mt_panic. The last
    // symbol matches only its exact address. Of a long module name the last 23 characters are
    // kept, 30 less the first 7.
    const struct {
        uint32_t address;
        std::string text;
    } cases[] = {
        {0x1100, "(vortle)main"},
        {0x11ff, "(vortle)main"},
        {0x1250, "(vortle)mt_panic"},
        {0x1300, "(vortle)end"},
        {0x1301, "(vortle)0x1301"}, // past the last symbol
        {0x1000, "(vortle)0x1000"}, // before the first
        {0x5004, "(" + long_module.substr(7) + ")first"},
        {0x9000, "(***nosymtab***)0x9000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(symbol_lookup(c.address, nullptr), c.text) << std::hex << c.address;
}

TEST_F(SymbolTables, DamagedTablesEndTheLookup)
{
    mt_symbol_table *table = add_table("mod", 0x1000, 0x1fff, {{0x1100, "a"}});
    // The lookup must notice this before it reads beyond the memory. It still names the module,
    // since the address range is intact.
    table->count = 0x10000000; // far more symbols than the memory holds
    EXPECT_EQ(symbol_lookup(0x1100, nullptr), std::string("(mod)0x1100"));
    table->count = 1;
    // The lowest address now exceeds the highest, so the table matches nothing and the search
    // moves on to next, which leads back here. It has to stop instead of circling.
    table->lowest = 0x3000;
    table->next = shm_addr_of(table); // a ring of one
    EXPECT_EQ(symbol_lookup(0x1100, nullptr), std::string("(***nosymtab***)0x1100"));
}

TEST_F(SymbolTables, TheWalkFollowsFramesTowardsTheBaseOnly)
{
    add_table("prog", 0x400000, 0x4fffff,
              {{0x401000, "_NT_excpt_handler"}, {0x402000, "work"}, {0x403000, "start"},
               {0x404000, "end"}});
    FakeStack stack;
    // Frame 0 returns into the handler; the dispatcher's frame 8 holds the exception record (at
    // word 20), whose fault address is followed, and the context (at 30), whose frame pointer is.
    stack.frame(0, stack.at(8), 0x401010, {1, 2, 3, 4});
    // The link is 0, yet the walk goes on through the two pointers. The return address 0x4fffff is
    // missing from the expected lines, because the fault address 0x402020 takes its place.
    stack.frame(8, 0, 0x4fffff, {stack.at(20), 0, stack.at(30), 0});
    stack.word(20 + 3, 0x402020);
    // 0xB4 / 4 is 45, so the frame pointer goes to word 75 and leads to the frame at 100.
    stack.word(30 + 0xB4 / 4, stack.at(100));
    stack.frame(100, stack.at(110), 0x403030, {5, 6, 7, 8});
    stack.frame(110, 0, 0x403040, {});
    EXPECT_THAT(stack.walk(),
                testing::ElementsAre("0x401010 (prog)_NT_excpt_handler", "0x402020 (prog)work",
                                     "0x403030 (prog)start", "0x403040 (prog)start"));
    // A single step takes the stack's bounds and a frame, and reports that frame's arguments. The
    // frame at 110 has no link, so it ends the walk and has none.
    const mt_stack_step step =
        stack_walk_step(stack.at(0), stack.at(0) + sizeof stack.memory, stack.at(100), "", nullptr);
    EXPECT_EQ(step.argument_count, 4);
    EXPECT_EQ(step.arguments[3], 8u);
    const mt_stack_step last =
        stack_walk_step(stack.at(0), stack.at(0) + sizeof stack.memory, stack.at(110), "", nullptr);
    EXPECT_EQ(last.argument_count, 0);
    EXPECT_FALSE(last.more);

    // A link is followed only to a higher address with room for a frame before the stack's end.
    // Each bad link ends the walk, but frame 4, which holds it, is still reported.
    const struct {
        const char *name;
        uint32_t link; // of frame 4, which frame 0 leads to
        std::vector<std::string> walked;
    } cases[] = {
        {"back to the start", stack.at(0), {"0x402000 (prog)work", "0x402004 (prog)work"}},
        {"to itself", stack.at(4), {"0x402000 (prog)work", "0x402004 (prog)work"}},
        {"below the stack", 0x10, {"0x402000 (prog)work", "0x402004 (prog)work"}},
        {"too near its end", stack.at(FakeStack::words - 1),
         {"0x402000 (prog)work", "0x402004 (prog)work"}},
    };
    for (const auto &c : cases) {
        FakeStack damaged;
        damaged.frame(0, damaged.at(4), 0x402000, {});
        damaged.frame(4, c.link, 0x402004, {});
        EXPECT_EQ(damaged.walk(), c.walked) << c.name;
    }
    // The frame lies beyond the bounds, so the step returns placeholders without reading it; these
    // small addresses are not memory the test owns.
    const mt_stack_step outside = stack_walk_step(0x1000, 0x2000, 0x3000, "", nullptr);
    EXPECT_EQ(outside.address, 0u);
    EXPECT_EQ(outside.symbol, "***unknown***");
    EXPECT_FALSE(outside.more);
}

} // namespace

// Walks damaged stacks and looks their words up in damaged symbol tables. A fault is a crash or a
// hang (the test's time-out).
//
// An input is a stack of 128 words, then a table: its kind, count, lowest and highest address, a
// next link, and symbol addresses. A stack word whose top byte is 0xAB stands for the address of
// the stack's word given by its low byte, so that inputs can hold frame links.
#include "belib/tests/stack_fixture.h"
#include "testsupport/fuzz.h"

namespace
{

constexpr uint32_t link_mark = 0xAB000000;
constexpr uint32_t most_symbols = 64;

struct Fixture {
    const test::Installation site;
    test::SimulatedServer server;
    mt_symbol_table *table;
    mt_symbol *symbols;

    Fixture()
    {
        std::vector<SymbolEntry> entries;
        for (uint32_t i = 0; i < most_symbols; i++)
            entries.push_back({i, i % 7 == 0 ? "_NT_excpt_" + std::to_string(i)
                                             : "s" + std::to_string(i)});
        table = add_symbol_table(server, "module", 0, 0, entries);
        symbols = shm_at<mt_symbol>(table->symbols);
    }
};

std::string word_bytes(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    size_t at = 0;
    const auto next_word = [&] {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++, at++)
            value = value << 8 | (at < size ? data[at] : 0);
        return value;
    };
    FakeStack stack;
    for (uint32_t &word : stack.memory) {
        word = next_word();
        if ((word & 0xFF000000) == link_mark)
            word = stack.at(word & 0xFF) + (word >> 8 & 3);
    }
    mt_symbol_table &table = *fixture.table;
    table.kind = next_word() & 3;
    table.count = next_word();
    if (table.count > most_symbols && table.count < 0x100000)
        table.count = most_symbols; // keep most runs inside the array; the rest test the bound
    table.lowest = next_word();
    table.highest = next_word();
    table.base_index = next_word();
    table.next = next_word() & 1 ? shm_addr_of(&table) : 0;
    for (uint32_t i = 0; i < most_symbols; i++)
        fixture.symbols[i].address = next_word();

    std::vector<std::string> walked = stack.walk();
    for (uint32_t word : stack.memory)
        symbol_lookup(word, nullptr);
    return walked.size() > FakeStack::words ? 1 : 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    // A chain of frames from word 0 towards the base, one of them a dispatch frame, and a table
    // that covers the return addresses.
    std::vector<uint32_t> words(FakeStack::words, 0);
    const auto frame = [&](uint32_t index, uint32_t link, uint32_t address) {
        words[index] = link ? link_mark | link : 0;
        words[index + 1] = address;
    };
    frame(0, 8, 0x0700);
    frame(8, 0, 0x0800);
    words[10] = link_mark | 20;
    words[12] = link_mark | 30;
    words[23] = 0x1000;
    words[30 + 0xB4 / 4] = link_mark | 100;
    frame(100, 110, 0x2000);
    frame(110, 0, 0x3000);
    std::string stack_bytes;
    for (uint32_t word : words)
        stack_bytes += word_bytes(word);
    std::string table = word_bytes(0) + word_bytes(most_symbols) + word_bytes(0) +
                        word_bytes(0xFFFF) + word_bytes(0) + word_bytes(0);
    for (uint32_t i = 0; i < most_symbols; i++)
        table += word_bytes(i * 0x100);
    std::string looping = stack_bytes;
    looping.replace(8 * 4, 4, word_bytes(link_mark | 0));
    return {stack_bytes + table, looping + table, stack_bytes};
}

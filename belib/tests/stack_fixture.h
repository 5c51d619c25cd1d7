// Symbol tables in a simulated server of this process, and stacks of frames in a buffer, for the
// tests and the fuzz target of the stack walk.
#pragma once

#include "belib/belib.h"
#include "testsupport/simserver/server_process.h"

#include <cstdio>
#include <string>
#include <vector>

struct SymbolEntry {
    uint32_t address;
    std::string name;
};

// Adds a table in front of the control block's list.
inline mt_symbol_table *add_symbol_table(test::SimulatedServer &server, const std::string &module,
                                         uint32_t lowest, uint32_t highest,
                                         const std::vector<SymbolEntry> &symbols)
{
    auto *table = static_cast<mt_symbol_table *>(
        mt_shm_malloc(&server.global_pool(), sizeof(mt_symbol_table), 3));
    *table = {};
    table->count = symbols.size();
    table->module = server.store(module);
    table->lowest = lowest;
    table->highest = highest;
    auto *array = static_cast<mt_symbol *>(
        mt_shm_malloc(&server.global_pool(), sizeof(mt_symbol) * (symbols.size() + 1), 3));
    for (size_t i = 0; i < symbols.size(); i++)
        array[i] = {symbols[i].address, server.store(symbols[i].name)};
    table->symbols = shm_addr_of(array);
    table->present = 1;
    table->next = mcb->symbol_tables;
    mcb->symbol_tables = shm_addr_of(table);
    return table;
}

// A stack of 128 words; frames are given by word index.
struct FakeStack {
    static constexpr uint32_t words = 128;
    uint32_t memory[words] = {};

    uint32_t at(uint32_t index) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&memory[index]));
    }
    void word(uint32_t index, uint32_t value) { memory[index] = value; }
    void frame(uint32_t index, uint32_t link, uint32_t return_address,
               const std::vector<uint32_t> &arguments)
    {
        memory[index] = link;
        memory[index + 1] = return_address;
        for (size_t i = 0; i < arguments.size(); i++)
            memory[index + 2 + i] = arguments[i];
    }
    // "ADDRESS SYMBOL" for each step from word 0, at most as many as the stack could hold.
    std::vector<std::string> walk(uint32_t first = 0) const
    {
        std::vector<std::string> steps;
        std::string symbol;
        uint32_t frame = at(first);
        for (uint32_t i = 0; i <= words / 2; i++) {
            const mt_stack_step step = stack_walk_step(at(0), at(0) + sizeof memory, frame, symbol,
                                                       nullptr);
            char text[200];
            std::snprintf(text, sizeof text, "0x%x %s", step.address, step.symbol.c_str());
            steps.push_back(text);
            if (!step.more)
                break;
            symbol = step.symbol;
            frame = step.next;
        }
        return steps;
    }
};

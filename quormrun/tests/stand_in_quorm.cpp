// Stands in for libquorm.dll. Pointers are logged as labels in the order first seen (V1, V2 for
// argument vectors, N for name vectors, B for state blocks), so that a test can tell whether the
// program passed the same one on; a block is also marked when it lies on the calling thread's
// stack.
#include "quormrun/quormrun.h"
#include "quormrun/tests/script.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

std::string label(char kind, const void *pointer)
{
    static std::map<char, std::vector<const void *>> seen;
    auto &pointers = seen[kind];
    size_t i = 0;
    while (i < pointers.size() && pointers[i] != pointer)
        i++;
    if (i == pointers.size())
        pointers.push_back(pointer);
    return kind + std::to_string(i + 1);
}

std::string entry_text(const char *entry)
{
    return entry ? entry : stand_in::null_text;
}

// The entries up to the terminating null.
std::string argument_vector(char **argv)
{
    std::string text = label('V', argv) + "[";
    for (size_t i = 0; argv && argv[i] && i < 64; i++)
        text += (i ? "," : "") + entry_text(argv[i]);
    return text + "]";
}

// The stack is one allocation, so a block on it shares the allocation of a local variable.
const void *allocation_of(const void *address)
{
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(address, &region, sizeof region);
    return region.AllocationBase;
}

std::string state_block(const ar_state *state)
{
    const bool on_stack = allocation_of(state) == allocation_of(&state);
    std::string text = label('B', state) + (on_stack ? " stack {" : " heap {");
    for (size_t i = 0; i < sizeof state->bytes; i++) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02x", i ? " " : "", state->bytes[i]);
        text += byte;
    }
    return text + "}";
}

// Scripted texts live until the process ends, since the program keeps the pointers.
char *kept_text(const std::string &text)
{
    if (text == stand_in::null_text)
        return nullptr;
    static std::vector<std::string *> texts;
    texts.push_back(new std::string(text));
    return texts.back()->data();
}

} // namespace

int asm_setup(int *argc, char **argv)
{
    stand_in::record("asm_setup argc=" + std::to_string(*argc) + " " + argument_vector(argv));
    // Replaces the entries as a parser that consumed its options would; the vector has no room
    // for more entries than it had.
    if (const auto words = stand_in::scripted_words("asm_setup.argv")) {
        const size_t count = std::min<size_t>(words->size(), *argc);
        for (size_t i = 0; i < count; i++)
            argv[i] = kept_text((*words)[i]);
        argv[count] = nullptr;
        *argc = count;
    }
    return stand_in::scripted_number("asm_setup", 1);
}

const char *getMode()
{
    stand_in::record("getMode");
    return kept_text(stand_in::scripted("getMode").value_or("r"));
}

void asm_usage()
{
    stand_in::record("asm_usage");
}

char *asm_myname()
{
    stand_in::record("asm_myname");
    return kept_text(stand_in::scripted("asm_myname").value_or("quorm"));
}

int ar_init(ar_state *state, char **names, int flags)
{
    stand_in::record("ar_init " + state_block(state) + " " + label('N', names) + "[" +
                     entry_text(names[0]) + "," + entry_text(names[1]) + "] " +
                     std::to_string(flags));
    if (const auto bytes = stand_in::scripted_words("ar_init.state"))
        for (size_t i = 0; i < bytes->size() && i < sizeof state->bytes; i++)
            state->bytes[i] = std::stoi((*bytes)[i], nullptr, 16);
    return stand_in::scripted_number("ar_init", 1);
}

int asm_run(ar_state *state, char **argv)
{
    stand_in::record("asm_run " + state_block(state) + " " + argument_vector(argv));
    return stand_in::scripted_number("asm_run", 0);
}

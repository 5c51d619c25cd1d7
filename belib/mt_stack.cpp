// Stack traces for af files: the walk along the frame-pointer links of a thread's stack, and the
// symbol tables that name the return addresses.
//
// Stacks and tables may be damaged: every link is checked against the stack's bounds and must move
// towards the stack's base, and every table address against the shared memory, so a walk ends
// with "***unknown***" instead of looping or reading astray.
#include "belib/mt_report.h"

#include "belib/mt_control.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr char unknown[] = "***unknown***";
constexpr size_t module_shown = 23;
constexpr int exception_record_address = 12; // of the faulting instruction
constexpr int context_ebp = 0xB4;

// A text of the shared memory, cut where its mapping ends.
std::string shm_text(shm_addr address)
{
    const uint32_t extent = address ? mt_shm_extent(address) : 0;
    if (!extent)
        return "";
    const char *text = shm_at<const char>(address);
    return std::string(text, ::strnlen(text, std::min<uint32_t>(extent, 256)));
}

template <typename T> const T *shm_object(shm_addr address, uint32_t count = 1)
{
    return address && uint64_t{mt_shm_extent(address)} >= uint64_t{sizeof(T)} * count
               ? shm_at<const T>(address)
               : nullptr;
}

// The word at the address when the four bytes lie inside [low, high).
bool stack_word(uint32_t low, uint32_t high, uint32_t address, uint32_t *word)
{
    if (address < low || address > high || high - address < 4)
        return false;
    std::memcpy(word, reinterpret_cast<const void *>(uintptr_t{address}), 4);
    return true;
}

} // namespace

const char *symbol_lookup(uint32_t address, const mt_tcb *thread)
{
    thread_local char text[128];
    const uint32_t limit = mt_shm_walk_limit();
    const mt_symbol_table *table = mcb ? shm_object<mt_symbol_table>(mcb->symbol_tables) : nullptr;
    for (uint32_t seen = 0; table && seen < limit;
         seen++, table = shm_object<mt_symbol_table>(table->next)) {
        uint32_t base = 0;
        if (table->kind == 1) {
            const mt_vp *vp = thread && thread->bound_vp ? thread->bound_vp : mt_current_vp();
            if (!vp || table->base_index >= MT_MAX_MODULES)
                continue;
            base = vp->module_bases[table->base_index][0];
        }
        // Relative addresses are taken as the VP's base less the stored value.
        const auto placed = [&](uint32_t stored) { return table->kind == 1 ? base - stored : stored; };
        if (address < placed(table->lowest) || address > placed(table->highest))
            continue;
        std::string module = shm_text(table->module);
        if (module.size() > module_shown + 1)
            module = module.substr(module.size() - module_shown);
        const mt_symbol *symbols =
            table->present ? shm_object<mt_symbol>(table->symbols, table->count) : nullptr;
        if (symbols && table->count > 0) {
            // The last symbol whose address is at most the one looked for, with one after it, or
            // the last symbol itself when the address is exactly its own.
            uint32_t low = 0, high = table->count; // the answer lies in [low, high)
            while (high - low > 1) {
                const uint32_t middle = low + (high - low) / 2;
                if (placed(symbols[middle].address) <= address)
                    low = middle;
                else
                    high = middle;
            }
            const bool inside = placed(symbols[low].address) <= address &&
                                (low + 1 < table->count || placed(symbols[low].address) == address);
            if (inside) {
                std::snprintf(text, sizeof text, "(%s)%s", module.c_str(),
                              shm_text(symbols[low].name).c_str());
                return text;
            }
        }
        std::snprintf(text, sizeof text, "(%s)0x%x", module.c_str(), address);
        return text;
    }
    std::snprintf(text, sizeof text, "(***nosymtab***)0x%x", address);
    return text;
}

mt_stack_step stack_walk_step(uint32_t low, uint32_t high, uint32_t frame,
                              const std::string &previous_symbol, const mt_tcb *thread)
{
    mt_stack_step step{0, unknown, 0, {}, 0, false};
    uint32_t link, address;
    if (!stack_word(low, high, frame, &link) || !stack_word(low, high, frame + 4, &address))
        return step;
    if (previous_symbol.find("_NT_excpt_") != std::string::npos) {
        // A handler's frame: its arguments are the exception record and the context.
        uint32_t record, context;
        if (!stack_word(low, high, frame + 8, &record) ||
            !stack_word(low, high, frame + 16, &context) ||
            !stack_word(low, high, record + exception_record_address, &address) ||
            !stack_word(low, high, context + context_ebp, &link))
            return step;
    }
    step.address = address;
    step.symbol = symbol_lookup(address, thread);
    step.next = link;
    // A link that does not lead towards the base would walk in circles.
    if (link <= frame || link < low || link > high || high - link < 8)
        return step;
    step.more = true;
    step.argument_count = 4;
    for (int i = 0; i < 4; i++)
        if (!stack_word(low, high, frame + 8 + 4 * i, &step.arguments[i]))
            step.arguments[i] = 0;
    return step;
}

void stack_dump(mt_tcb *thread)
{
    if (!thread || !thread->context)
        return;
    if (thread == mt_current_thread())
        mt_context_swap(thread->context, thread->context);
    char line[200];
    std::snprintf(line, sizeof line, "Stack for thread: %d %s", static_cast<int>(thread->id),
                  thread->name ? thread->name : "noname");
    af_print_line(line);
    static const char *const states[] = {"running", "ready",   "mutex wait", "3",
                                         "cond wait", "5",     "finished",   "sleeping"};
    std::string text;
    int stacks = 0;
    for (const mt_context *context = thread->context; context && stacks < 16;
         context = context->older, stacks++) {
        if (stacks)
            text += "----\n";
        const uint32_t high = context->stack_base;
        const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context->stack_low));
        const int state = thread->state;
        std::snprintf(line, sizeof line,
                      "\n base: 0x%0*lx\n  len:   %ld\n   pc: 0x%0*lx\n  tos: 0x%0*lx\nstate: %s\n"
                      "   vp: %d\n\n",
                      8, static_cast<unsigned long>(high), static_cast<long>(context->stack_length),
                      8, static_cast<unsigned long>(context->eip), 8,
                      static_cast<unsigned long>(context->esp),
                      state >= 0 && state < 8 ? states[state] : "unknown",
                      static_cast<int>(thread->vp_id));
        text += line;
        std::string symbol;
        uint32_t frame = context->ebp;
        for (uint32_t steps = 0; steps <= (high - low) / 8; steps++) {
            const mt_stack_step step = stack_walk_step(low, high, frame, symbol, thread);
            std::snprintf(line, sizeof line, "0x%0*x %-16s", 8, step.address, step.symbol.c_str());
            text += line;
            if (step.argument_count) {
                std::snprintf(line, sizeof line, "(0x%x, 0x%x, 0x%x, 0x%x)", step.arguments[0],
                              step.arguments[1], step.arguments[2], step.arguments[3]);
                text += line;
            }
            text += '\n';
            if (!step.more)
                break;
            symbol = step.symbol;
            frame = step.next;
        }
    }
    text += "\n\n";
    af_write_lines(text);
}

// Every write is a plain store into the live server's memory, which the server picks up at its next
// trace event.
#include "vortle/trace_commands.h"

#include "oslib/oslib.h"
#include "vortle/server_memory.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{

constexpr int first_operand = 2;
constexpr long smallest_size = 5;

// The components or the features that a level command names.
struct id_list {
    const char *noun;
    const trace_name *table;
    size_t capacity; // the matrix's extent in this direction
    std::vector<int> ids = {};

    void add(const char *name)
    {
        const int id = trace_name_lookup(name, table);
        if (id == -1) {
            std::fprintf(stderr, "vortle: unknown %s: %s\n", noun, name);
            nt_exit(1);
        }
        if (ids.size() == capacity)
            print_usage();
        ids.push_back(id);
    }

    void default_to_all()
    {
        if (!ids.empty())
            return;
        ids.resize(capacity);
        std::iota(ids.begin(), ids.end(), 0);
    }
};

// Only administrators have the server's memory mapped for writing.
volatile trace_control_area &writable_control()
{
    volatile trace_control_area *control = server_trace_control();
    if (!nt_shm_writable(const_cast<trace_control_area *>(control))) {
        std::fputs("vortle: incorrect permissions\n", stderr);
        nt_exit(1);
    }
    return *control;
}

void show_level(uint32_t level, const char *component, const char *feature)
{
    if (level < TRACE_NAMED_LEVELS)
        std::printf("vortle %s -c %s -f %s\n", trace_level_names[level], component, feature);
    else
        std::printf("vortle %d -c %s -f %s\n", level, component, feature);
}

} // namespace

void print_usage()
{
    std::fputs("usage: vortle {on|off|empty}\n"
               "usage: vortle [-t] {view|fview|info} [shfile]\n"
               "             where shfile is a dumpfile of shared mem\n"
               "             use -t to tail output as it is generated\n"
               "       vortle [-t] {rview|frview} [shfile]\n"
               "             view in skelm compatible format\n"
               "       vortle size rrr\n"
               "             where rrr is the desired # of records\n"
               "       vortle session [ggg.lll]\n"
               "             where ggg is cosrvr part, lll is id \n"
               "             missing ggg.lll deactivates filter\n"
               "       vortle level [-c comp list] [-f feat list]\n"
               "             where level is off, lite, med, or heavy\n"
               "       vortle -V\n"
               "             print version number and exit\n",
               stderr);
    nt_exit(1);
}

void set_tracing(bool on)
{
    writable_control().on = on;
}

void empty_trace_buffer()
{
    if (auto *header = server_object<volatile trace_buffer_header>(writable_control().buffer)) {
        header->tail = 0;
        header->head = 0;
    }
}

void set_trace_levels(trace_level level, int argc, const char *const *argv)
{
    id_list components{"component", trace_components, TRACE_COMPONENTS};
    id_list features{"feature", trace_features, TRACE_FEATURES};
    id_list *current = nullptr;
    for (int i = first_operand; i < argc; i++) {
        const std::string_view word = argv[i];
        if (word == "-c")
            current = &components;
        else if (word == "-f")
            current = &features;
        else if (current)
            current->add(argv[i]);
        else
            print_usage();
    }
    components.default_to_all();
    features.default_to_all();

    auto &levels = writable_control().levels;
    for (const int component : components.ids)
        for (const int feature : features.ids)
            levels[component][feature] = (levels[component][feature] & ~TRACE_LEVEL_MASK) | level;
}

void set_session_filter(int argc, const char *const *argv)
{
    if (argc <= first_operand) {
        writable_control().session_filter = 0;
        return;
    }
    uint32_t id = 0;
    for (const char digit : std::string_view(argv[first_operand])) {
        if (digit < '0' || digit > '9')
            print_usage();
        id = id * 10 + (digit - '0');
    }
    // The id goes first, so that the server never filters by a stale one.
    auto &control = writable_control();
    control.session_id = id;
    control.session_filter = 1;
}

void set_trace_size(int argc, const char *const *argv)
{
    const long size = argc > first_operand ? std::strtol(argv[first_operand], nullptr, 10) : 0;
    if (size < smallest_size)
        print_usage();
    writable_control().next_size = size;
}

void show_trace_info()
{
    const auto &control = *server_trace_control();
    const int size = control.size, next_size = control.next_size;
    if (size == next_size) {
        std::printf("vortle size %d\n", size);
    } else {
        std::printf("vortle current size               : %d\n", size);
        std::printf("vortle size after next trace event: %d\n", next_size);
    }
    if (control.session_filter)
        std::printf("vortle session %d\n", control.session_id);

    for (const trace_name *component = trace_components; component->name; component++)
        for (const trace_name *feature = trace_features; feature->name; feature++)
            if (const uint32_t level =
                    control.levels[component->id][feature->id] & TRACE_LEVEL_MASK)
                show_level(level, component->name, feature->name);

    std::puts(control.on ? "vortle on" : "vortle off");
}

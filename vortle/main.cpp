// The command line. The server's memory is attached before the command word is looked at, so a
// server that is not running is reported ahead of a mistyped command.
#include "oslib/oslib.h"
#include "vortle/vortle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

constexpr int server_up = 1;

struct view_word {
    const char *word;
    bool plain;
    bool full;
};
constexpr view_word view_words[] = {
    {"view", true, false},
    {"fview", true, true},
    {"rview", false, false},
    {"frview", false, true},
};

struct view_request {
    const view_word *view = nullptr; // null for every other command, "info" included
    bool tail = false;
    const char *dump_file = nullptr;
};

// A word is accepted all in lower case or all in upper case.
bool is_word(std::string_view argument, std::string_view word)
{
    return argument == word ||
           std::ranges::equal(argument, word, [](char a, char w) { return a == std::toupper(w); });
}

view_request select_view(int argc, char **argv)
{
    const bool tail = argc > 2 && std::string_view(argv[1]) == "-t";
    const int word_at = tail ? 2 : 1;

    view_request request{.tail = tail};
    for (const view_word &candidate : view_words)
        if (is_word(argv[word_at], candidate.word))
            request.view = &candidate;
    if ((request.view || is_word(argv[word_at], "info")) && argc == word_at + 2)
        request.dump_file = argv[word_at + 1];
    return request;
}

void load_dump(const char *path)
{
    dump_signals_install();
    if (rinfile(path, 0) != 0) {
        std::fprintf(stderr, "vortle: Can't read shared memory file %s\n", path);
        nt_exit(1);
    }
}

void attach_server(const char *server_name)
{
    const int result = server_shm_attach(server_up);
    if (result == 0)
        return;
    if (result == NT_EACCES)
        std::fputs("vortle: incorrect permissions\n", stderr);
    else if (result == SERVER_NOT_FOUND)
        std::fprintf(stderr, "vortle: server %s not found\n", server_name ? server_name : "");
    else
        std::fprintf(stderr, "vortle: couldn't attach to shmem, code = %d\n", result);
    nt_exit(0); // a server that cannot be reached is not an error of the command
}

void run_command(const view_request &request, int argc, char **argv)
{
    const std::string_view command = argv[1];
    if (is_word(command, "on"))
        return set_tracing(true);
    if (is_word(command, "empty"))
        return empty_trace_buffer();
    if (is_word(command, "off") && argc == 2)
        return set_tracing(false);
    for (const trace_level level : {TRACE_OFF, TRACE_LITE, TRACE_MED, TRACE_HEAVY})
        if (is_word(command, trace_level_names[level]))
            return set_trace_levels(level, argc, argv);
    if (request.view)
        return view_trace(request.view->plain, request.view->full, request.tail);
    if (is_word(command, "info"))
        return show_trace_info();
    if (is_word(command, "session"))
        return set_session_filter(argc, argv);
    if (is_word(command, "size"))
        return set_trace_size(argc, argv);
    print_usage();
}

void run(int argc, char **argv)
{
    const char *server_name = std::getenv("DELVANTASERVER");
    if (nt_security_init(0) != 0) {
        std::puts("Could not initialize the security subsystem. Please ensure that this account "
                  "has the necessary privileges.");
        nt_exit(1);
    }
    nt_install_ctrl_handler();

    if (argc < 2)
        print_usage();
    if (std::string_view(argv[1]) == "-V") {
        std::puts("Delvanta Pellum Version 7.30.T    ");
        nt_exit(0);
    }

    const view_request request = select_view(argc, argv);
    if (request.dump_file)
        load_dump(request.dump_file);
    else
        attach_server(server_name);

    const auto *control = server_trace_control();
    if (!control || control->allocation_error) {
        std::fputs("Unavailable: server memory allocation error\n", stderr);
        nt_exit(1);
    }
    run_command(request, argc, argv);

    if (request.dump_file)
        dump_segments_remove();
    else
        server_shm_detach();
}

} // namespace

// Nothing that a dump or the server's memory holds may end the program with an uncaught exception:
// the command stops with a message and the error status instead.
int main(int argc, char **argv)
{
    try {
        run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("vortle: out of memory\n", stderr);
        dump_segments_remove();
        nt_exit(1);
    }
    nt_exit(0);
}

// The log file is opened for each line and never held, so several processes can share it.
#include "locale/zm_debug_log.h"

#include "locale/zm_crt_file.h"
#include "locale/zm_hooks.h"
#include "locale/zm_text.h"

#include <ctime>

static bool initialised;
static bool log_to_file;
static bool log_to_stdout;

static bool switched_on(const char *variable)
{
    return zm_ascii_equal_nocase(zm_view(_zm_ext_getenv(variable)).substr(0, 2), "on");
}

static zm_crt_file open_log()
{
    return zm_crt_file(log_to_file ? zm_crt_fopen("zmt.log", "a") : nullptr);
}

static void start_log()
{
    initialised = true; // first, because a host's getenv hook may call back into the library
    log_to_file = switched_on("ZMTLOG");
    log_to_stdout = switched_on("ZMTDEBUG");
    if (const zm_crt_file log = open_log()) {
        const std::time_t now = std::time(nullptr);
        std::fprintf(log.get(), "----\nZMT log started %s----\n", std::ctime(&now));
    }
}

void zm_debug_log(const char *text)
{
    if (!initialised)
        start_log();
    if (const zm_crt_file log = open_log())
        std::fprintf(log.get(), "%s\n", text);
    if (log_to_stdout)
        std::printf("ZMT: %s\n", text);
}

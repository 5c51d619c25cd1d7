// The debug dump chosen by REZEVIRUVIRAZI: letters choose categories and flags, and a ':' may be
// followed by the dump file's path. Only the file's header is ever written.
#include "asf/asf.h"

#include "clientrt/environment.h"

#include <cstdio>
#include <ctime>

namespace
{

// The standard 26-character time text: "Wed Jun 30 21:49:08 1993\n".
void time_text(char (&out)[64])
{
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const time_t now = time(nullptr);
    tm local{};
    if (const tm *found = localtime(&now))
        local = *found;
    snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days + 3 * (local.tm_wday % 7),
             months + 3 * (local.tm_mon % 12), local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec, 1900 + local.tm_year % 10000);
}

} // namespace

int asf_dbg_init()
{
    asf_global_block *global = asf_global;
    if (!global)
        return -1;
    global->debug_categories = 0;
    global->debug_flags = 0;
    global->debug_stream = stderr;
    const char *value = env_get("REZEVIRUVIRAZI");
    if (!value)
        return 0;

    uint32_t categories = 0, flags = 0;
    const char *path = nullptr;
    for (const char *at = value; *at && !path; ++at) {
        switch (*at) {
        case 'A':
            categories |= 0x17;
            break;
        case 'C':
            categories |= 2;
            break;
        case 'E':
            categories |= 1;
            break;
        case 'O':
            categories |= 4;
            break;
        case 'S':
            categories |= 0x10;
            break;
        case 'l':
            flags |= 2;
            break;
        case 't':
            flags |= 4;
            break;
        case ':':
            path = at + 1;
            break;
        default:
            fprintf(stderr, "Error: invalid option or category - %c \n", *at);
            return -1;
        }
    }

    FILE *stream = stderr;
    if (path && *path) {
        stream = fopen(path, "w");
        if (!stream) {
            fprintf(stderr, "Error: can't open file - %s\n", path);
            return -1;
        }
        char now[64];
        time_text(now);
        fprintf(stream, "%s  %s\n", "ASF Debug Dump", "version 6.0");
        fprintf(stream, "Dump created on: %s", now);
        fprintf(stream, "REZEVIRUVIRAZI = %s\n\n", value);
        fflush(stream);
    }
    global->debug_categories = categories;
    global->debug_flags = flags;
    global->debug_stream = stream;
    return 0;
}

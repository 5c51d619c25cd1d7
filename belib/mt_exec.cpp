// The command runners. Starting without waiting is a stand-in of the OS layer that starts nothing.
#include "belib/mt_exec.h"

#include "belib/mt_exec_seam.h"

#include "oslib/oslib.h"

#include <windows.h>

#include <cstring>

namespace
{
constexpr size_t joined_size = 1024;
constexpr uint32_t wait_step_ms = 4000;
constexpr int wait_timed_out = 258;
} // namespace

int mt_exec_nowait(const char *const *words, int flag, int *result, int *error)
{
    char joined[joined_size];
    size_t length = 0;
    for (; words && *words; words++) {
        const size_t word = std::strlen(*words);
        if (word + 1 >= joined_size - length) { // the blank and the terminator
            *result = *error = -1;
            return -1;
        }
        std::memcpy(joined + length, *words, word);
        length += word;
        joined[length++] = ' ';
    }
    joined[length] = '\0';

    if (mt_exec_nowait_start(joined, flag) == -1) {
        *result = -1;
        *error = static_cast<int>(GetLastError());
        return -1;
    }
    *result = *error = 0;
    return 0;
}

int mt_exec_wait(const char *command_line)
{
    void *process = nt_spawn_cmd(command_line, nullptr, 1);
    if (!process)
        return 0;
    int waited;
    do
        waited = nt_wait_object(process, wait_step_ms);
    while (waited == wait_timed_out);
    nt_close_handle(process);
    return waited;
}

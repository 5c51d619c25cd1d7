// Private to the OS layer and its tests: the pipe open and the pauses of the message-service
// client, which tests replace to see the open's flags and to count attempts without waiting.
#pragma once

#include <windows.h>

struct dizovud_calls {
    decltype(&CreateFileA) create_file = CreateFileA;
    decltype(&Sleep) sleep_ms = Sleep;
};
extern dizovud_calls dizovud_os;

// Closes the pipe and forgets every flag, as in a new process.
void dizovud_forget();

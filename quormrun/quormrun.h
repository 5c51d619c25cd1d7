// quormrun.exe: a console front end whose work lies in two outside libraries, libquorm.dll and
// libsarn.dll, linked at load time. The program fixes only the order of the calls, their arguments
// and what is made of their results; these are the functions as it calls them (plain C names, the
// C calling convention).
#pragma once

#include <cstdint>

// Filled by ar_init and handed on to asm_run; its contents are the outside library's.
struct ar_state {
    uint8_t bytes[12]; // opaque to the program
};
static_assert(sizeof(ar_state) == 12);

extern "C" {

// libsarn.dll
int lginit();
int RunningAsAdministrator(); // 0: not an administrator

// libquorm.dll
int asm_setup(int *argc, char **argv); // may change argc and the entries; 0: show the usage
const char *getMode();                 // the mode character, or null
void asm_usage();
char *asm_myname();
int ar_init(ar_state *state, char **names, int flags); // 0: failed
int asm_run(ar_state *state, char **argv);             // the program's exit status
}

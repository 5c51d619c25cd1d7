// The commands that change or show the trace control area, which must exist. Argument vectors are
// main's: the command word is argv[1]. A command that is refused ends the program with status 1
// before it has written anything.
#pragma once

#include "vortle/trace_names.h"

[[noreturn]] void print_usage();

void set_tracing(bool on);
void empty_trace_buffer();
void set_trace_levels(trace_level level, int argc, const char *const *argv);
void set_session_filter(int argc, const char *const *argv);
void set_trace_size(int argc, const char *const *argv);
void show_trace_info();

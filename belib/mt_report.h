// Small forms of the assertion reports, af output and alarms that the pools raise. Each writes its
// text to the message log; the full reports, af files and alarm programs replace them.
#pragma once

#include "belib/mt_messages.h"

#include <cstdint>

void af_print_line(const char *text);
// The title line, then the bytes in lines of 16: address, hex in groups of four, characters.
void af_hex_dump(const char *title, const void *address, uint32_t length);
// The catalogue message and the details (either may be null), then where it was found.
void assert_warn(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line);
// The same, for a failure: the operation goes on after the report.
void assert_fail(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line);
void invoke_alarm(int alarm_class, const char *name, int severity, mt_message message,
                  const char *detail, int wait);

// The simulated server's commands for the runtime's failure paths. Reports and panics run on a
// user-level thread; an alarm acts as a thread of its own, whose memory of alarms starts afresh.
//
//   alarm CLASS SEVERITY NAME "MESSAGE" ["DETAIL"]
//                  NAME a number, or a quoted text; ok and the text handed to the start call
//                  that starts nothing, or "ok" when none was handed over
//   report-flags WARN FAIL MCBFLAGS [COUNTER]
//                  the global header's report flags and those of the control block, and the
//                  counter of kind-1 reports
//   assert KIND "TEXT"
//                  a report of kind 1, 2 (warning) or 3 (failure) from "simserver.c" line 42;
//                  ok once it returned or its thread is suspended
//   panic "TEXT"   the process ends with status 1
//   notify KIND VALUE
//                  tells the other VPs (kind 1: of the segment being added); ok and the result,
//                  0 or -1
//   aio-fail SPAN REQUESTS
//                  the kernel I/O failure of a combined read whose span is below its requests
//   profile        profiling of the VP switched on or off
//   callback 2 PATH
//   callback 3     an abort callback that removes the file, or that appends a line to the file
//                  LOG.callback next to the message log
//
// Texts are written as in the pool commands (C escapes \" \\ \n).
#pragma once

#include "testsupport/simserver/simulated_server.h"

#include <functional>
#include <optional>
#include <string>

namespace test
{

// Takes the options of the failure paths out of the arguments: --alarm-program TEXT, --device
// TEXT, --af-dir DIR, --dump-dir DIR and --report-program TEXT. Returns whether arguments[*at] was
// one of them, moving *at past its value.
bool failure_option(const std::vector<std::string> &arguments, size_t *at);

// Puts the options into the server's control block.
void apply_failure_options(SimulatedServer &server);

// Runs the body on a user-level thread and returns once it has returned, or its thread is
// suspended.
using thread_runner = std::function<void(std::function<void()> body)>;

// The reply's value, or nothing when the command is not one of these.
std::optional<std::string> failure_command(SimulatedServer &server, const thread_runner &on_thread,
                                           const std::string &command,
                                           const std::string &operands);

// The operands: words, and texts in double quotes with C escapes, each one operand.
std::vector<std::string> split_operands(const std::string &operands);

} // namespace test

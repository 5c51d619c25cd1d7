// The simulated server's commands for the runtime's failure paths. Each acts as a thread of its
// own: what a thread remembers of its alarms starts afresh with every command.
//
//   alarm CLASS SEVERITY NAME "MESSAGE" ["DETAIL"]
//                  NAME a number, or a quoted text; ok and the text handed to the start call
//                  that starts nothing, or "ok" when none was handed over
//
// Texts are written as in the pool commands (C escapes \" \\ \n).
#pragma once

#include "testsupport/simserver/simulated_server.h"

#include <optional>
#include <string>

namespace test
{

// Takes the options of the failure paths out of the arguments: --alarm-program TEXT and
// --device TEXT. Returns whether arguments[*at] was one of them, moving *at past its value.
bool failure_option(const std::vector<std::string> &arguments, size_t *at);

// The reply's value, or nothing when the command is not one of these.
std::optional<std::string> failure_command(SimulatedServer &server, const std::string &command,
                                           const std::string &operands);

// The operands: words, and texts in double quotes with C escapes, each one operand.
std::vector<std::string> split_operands(const std::string &operands);

} // namespace test

// The simulated server's commands for its pools and its message log.
//
//   log "TEXT"                      a line of the message log (C escapes \" \\ \n)
//   pool NAME KIND                  a pool that grows from segments of that kind; ok ADDRESS
//   alloc NAME SIZE ID              ok ADDRESS, 0x0 when refused
//   realloc NAME ADDRESS SIZE ID    ok ADDRESS, 0x0 when refused
//   free NAME ADDRESS               check NAME
//   poke ADDRESS VALUE              store a 32-bit word
//   pool-flags VALUE                the control block's pool debugging flags
#pragma once

#include "testsupport/simserver/simulated_server.h"

#include <optional>
#include <string>

namespace test
{

// The reply's value ("" for a plain "ok"), or nothing when the command is not one of these.
std::optional<std::string> pool_command(SimulatedServer &server, const std::string &command,
                                        const std::string &operands);

// The text of a double-quoted operand with C escapes.
std::string quoted_operand(const std::string &operands);

} // namespace test

// The simulated server's commands for user-level threads. Each waits until its threads have ended
// (and been freed), then answers.
//
//   workers COUNT ROUNDS   COUNT threads over the VPs of class 0 that each ROUNDS times lock one
//                          mutex, raise a shared counter, yield and unlock; ok TOTAL
//   pingpong ROUNDS        two threads that hand a turn to each other through a condition;
//                          ok ROUNDS
//   sleep SECONDS          a thread that sleeps with a deadline; ok once it is woken
//   dedicated COUNT        COUNT threads that each claim a VP of the dedicated class, sleep a
//                          second and release it; ok VPS MOST FAILED (distinct VPs used, most
//                          threads on them at once, claims refused)
//   exceptions             on each VP of class 0, a thread that takes an access violation in a
//                          handler on its own stack and throws and catches a C++ exception;
//                          ok HANDLED (2 for each VP)
//   frames COUNT           COUNT threads that throw through nested exception frames across VPs
//                          and the dedicated class, then once with no frame; ok INNER REBOUND
//                          RETURNED (catches by the inner frame, outer catches back in class 0,
//                          uncaught throws that returned)
//   hold / release         threads left sleeping (state 7), waiting for a mutex (2) and waiting
//                          on a condition (4), and their end
//   used                   ok BYTES: the global pool's used bytes
//   mcb                    ok ADDRESS of the control block, in decimal
//   wakes VP               ok COUNT: packets the VP took off its completion port
//   known ADDRESS          ok COUNT: the VPs whose threads can follow the address (it lies in a
//                          segment that the VP's own list holds)
#pragma once

#include "testsupport/simserver/vp_runtime.h"

#include <optional>
#include <string>

namespace test
{

// The reply's value ("" for a plain "ok"), or nothing when the command is not one of these.
std::optional<std::string> thread_command(VpRuntime &runtime, const std::string &command,
                                          const std::string &operands);

} // namespace test

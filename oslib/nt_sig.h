// Unix signals on Win32: a signal is a thread message, and its handler runs when the receiving
// thread asks for delivery. Console events go to the handler of NT_SIGINT, on a thread of their
// own.
#pragma once

#include <cstdint>

enum : int { NT_SIGHUP = 1, NT_SIGINT = 2, NT_SIGQUIT = 3, NT_SIGTERM = 15, NT_NSIG = 50 };

using nt_signal_handler = void (*)(int signal);
#define NT_SIG_DFL reinterpret_cast<nt_signal_handler>(0)
#define NT_SIG_IGN reinterpret_cast<nt_signal_handler>(1)
#define NT_SIG_ERR reinterpret_cast<nt_signal_handler>(-1)

// Signal 0 is never delivered: it tests whether the thread still exists.
int nt_kill(uint32_t thread_id, int signal);

// Returns the previous setting; NT_SIG_ERR for a number outside the table.
nt_signal_handler nt_signal(int signal, nt_signal_handler handler);

// Runs the handlers of the signals posted to the calling thread.
void nt_signal_dispatch();

void nt_install_ctrl_handler();
#ifdef _WIN32 // portable code includes this header too
int __stdcall nt_ctrl_handler(unsigned long console_event); // non-zero when handled
#endif

// Raises a non-continuable operating-system exception with two parameters; the handlers of the
// thread's chain take it over, so it comes back only if one of them wrongly continues.
void nt_raise_noncontinuable(uint32_t code, uintptr_t first, uintptr_t second);

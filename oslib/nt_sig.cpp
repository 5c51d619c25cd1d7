// The signal table and its two sources of signals: thread messages and the console.
// The message calls come from user32, loaded on first use: most runs of a program never post or
// read a signal, and loading user32 is a large part of a process start under Wine.
#include "oslib/nt_sig.h"

#include "oslib/nt_api.h"

#include <windows.h>

#include <atomic>

namespace
{

// An empty entry has never been set, which the console handler tells apart from "default".
std::atomic<nt_signal_handler> signal_table[NT_NSIG];

struct message_calls {
    decltype(&PostThreadMessageA) post;
    decltype(&PeekMessageA) peek;
};

template <typename Call>
Call user32_call(HMODULE user32, const char *name)
{
    return user32 ? reinterpret_cast<Call>(reinterpret_cast<void *>(GetProcAddress(user32, name)))
                  : nullptr;
}

const message_calls &user32()
{
    static const message_calls calls = [] {
        const HMODULE user32 = LoadLibraryA("user32.dll"); // a known DLL: always the system's
        return message_calls{user32_call<decltype(&PostThreadMessageA)>(user32, "PostThreadMessageA"),
                             user32_call<decltype(&PeekMessageA)>(user32, "PeekMessageA")};
    }();
    return calls;
}

void default_action(int) {}
void ignore_action(int) {}

bool run_handler(WPARAM signal)
{
    const nt_signal_handler handler = signal < NT_NSIG ? signal_table[signal].load() : nullptr;
    if (handler)
        handler(signal);
    return handler != nullptr;
}

} // namespace

int nt_kill(uint32_t thread_id, int signal)
{
    // A message for thread 0 would go to the caller itself.
    const auto post = user32().post;
    return thread_id && post && post(thread_id, WM_USER, signal, 0) ? 0 : nt_fail(NT_ESRCH);
}

nt_signal_handler nt_signal(int signal, nt_signal_handler handler)
{
    if (signal < 0 || signal >= NT_NSIG) {
        nt_fail(NT_EINVAL);
        return NT_SIG_ERR;
    }
    if (handler == NT_SIG_DFL)
        handler = default_action;
    else if (handler == NT_SIG_IGN)
        handler = ignore_action;

    const nt_signal_handler previous = signal_table[signal].exchange(handler);
    if (previous == default_action)
        return NT_SIG_DFL;
    return previous == ignore_action ? NT_SIG_IGN : previous;
}

void nt_signal_dispatch()
{
    const HWND thread_messages_only = reinterpret_cast<HWND>(-1);
    const auto peek = user32().peek;
    MSG message;
    while (peek && peek(&message, thread_messages_only, WM_USER, WM_USER, PM_REMOVE))
        if (message.message == WM_USER && message.wParam != 0)
            run_handler(message.wParam);
}

void nt_install_ctrl_handler()
{
    if (!SetConsoleCtrlHandler(nt_ctrl_handler, TRUE)) {
        NT_REPORT("Could not set control handler\n", GetLastError());
        nt_exit(1);
    }
}

int __stdcall nt_ctrl_handler(unsigned long console_event)
{
    switch (console_event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        Beep(1000, 500);
        return run_handler(NT_SIGINT);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Beep(1000, 1000);
        NT_REPORT("Control Shutdown Event Handler Called\n", GetLastError());
        return FALSE;
    default:
        return FALSE;
    }
}

void nt_raise_noncontinuable(uint32_t code, uintptr_t first, uintptr_t second)
{
    const ULONG_PTR parameters[2] = {first, second};
    RaiseException(code, EXCEPTION_NONCONTINUABLE, 2, parameters);
}

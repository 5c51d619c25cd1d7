// The help system, which the browse dialog's Help button also opens.
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <windows.h>

#include <cstdlib>

namespace
{

constexpr size_t context_digits = 99; // of the context text, at most
}

int __stdcall DLLHelp(HWND window, const char *help_file, const char *context)
{
    if (or_empty(context)[0] == '\0')
        return WinHelpA(window, help_file, HELP_CONTENTS, 0);
    char number[context_digits + 1];
    copy_text(number, context);
    return WinHelpA(window, help_file, HELP_CONTEXT, std::atol(number));
}

int __stdcall DLLHelpClose(HWND window)
{
    return WinHelpA(window, nullptr, HELP_QUIT, 0);
}

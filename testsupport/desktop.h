// Lets a test run windowed programs without a display, and answer their dialogs.
#pragma once

#include "testsupport/process.h"

#include <string>

namespace test
{

// Moves the test to a desktop of its own, which the programs that it starts inherit. Call it before
// anything else that concerns windows.
void use_hidden_desktop();

// Waits until a dialog or message box with this caption shows; null when the program ends first.
HWND wait_for_dialog(const Process &program, const char *caption);

// Presses OK, waits until the dialog is gone, and returns the text that it showed.
std::string answer_dialog(HWND dialog);

} // namespace test

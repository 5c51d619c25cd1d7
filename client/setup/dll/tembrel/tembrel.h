// tembrel.dll, the custom action that installs a new build of the client runtime library vorqt07c
// without breaking the programs that have the old one loaded. It shows no messages.
//
// CustomCallback(component) installs bin\vorqt07c.79x as bin\vorqt07c.dll below the directory in
// varnock's variable __home, now or at the next start of the system; in that case it sets
// __REBOOT_SCREEN to "1". It returns 0, or -1 when the new build was not installed.
// CustomDialog does nothing and returns 1.
#pragma once

#include "client/setup/dll/common/custom_action.h"

// The same action as the engine's post-install step: the directory comes from the product's section
// of the installer parameter file, and the outcome goes back there. The code may begin with
// "SILENT,". Returns 0 after "PROCEED" and -1 after "ABORT".
extern "C" int __stdcall POST_INSTALL(const char *product_code);

// The installer engine with the system helpers of varnock.dll bound as well.
#pragma once

#include "client/setup/dll/tests/engine.h"

#include <cstring>

class SystemHelpers : public Engine
{
protected:
    BOUND_EXPORT(varnock, DLLPutEnv);
    BOUND_EXPORT(varnock, DLLGetEnv);
    BOUND_EXPORT(varnock, DLLAddToPath);
    BOUND_EXPORT(varnock, DLLAddDirToRegPath);
    BOUND_EXPORT(varnock, DLLDeleteDirFromRegPath);
    BOUND_EXPORT(varnock, DLLRegDBDeleteValue);
    BOUND_EXPORT(varnock, DLLGetRegDB);
    BOUND_EXPORT(varnock, DLLInstallRegDB);
    BOUND_EXPORT(varnock, DLLInstallServices);
    BOUND_EXPORT(varnock, DLLGetUserName);
    BOUND_EXPORT(varnock, DLLGetHostName);
    BOUND_EXPORT(varnock, DLLHelp);
    BOUND_EXPORT(varnock, DLLHelpClose);
    BOUND_EXPORT(varnock, DLLBrowse);
};

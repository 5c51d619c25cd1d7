// The installer engine with the system helpers of varnock.dll bound as well.
#pragma once

#include "client/setup/dll/tests/engine.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Points one of the library's imports of the C runtime (which ImportHook cannot take, being for
// the platform's calling convention) elsewhere until the end of the scope.
class ScopedImport
{
public:
    ScopedImport(const char *module, const char *function, void *replacement)
        : slot_(test::import_slot(module, function)), previous_(std::exchange(*slot_, replacement))
    {
    }
    ScopedImport(const ScopedImport &) = delete;
    ScopedImport &operator=(const ScopedImport &) = delete;
    ~ScopedImport() { *slot_ = previous_; }

private:
    void **slot_;
    void *previous_;
};

class SystemHelpers : public Engine
{
protected:
    // Calls a helper that fills three buffers of system_text_size and returns its result, then the
    // buffers; "?" marks one left as it was.
    template <typename Helper> static std::vector<std::string> with_three_buffers(Helper helper)
    {
        char first[system_text_size] = "?", second[system_text_size] = "?",
             third[system_text_size] = "?";
        const int result = helper(first, second, third);
        return {std::to_string(result), first, second, third};
    }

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

// A seam that needs nothing of the code under test: one loaded DLL's calls to a system function are
// diverted through its import table. The test's own calls still reach the system.
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace test
{

// The entry of the loaded module's import table through which it calls the function.
inline void **import_slot(const char *module, std::string_view function)
{
    auto *base = reinterpret_cast<char *>(GetModuleHandleA(module));
    const auto *headers = reinterpret_cast<IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *library =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         library->Name; library++) {
        const auto *names = reinterpret_cast<DWORD *>(base + library->OriginalFirstThunk);
        for (size_t i = 0; names[i]; i++)
            if (!IMAGE_SNAP_BY_ORDINAL(names[i]) && function == base + names[i] + sizeof(WORD))
                return reinterpret_cast<void **>(base + library->FirstThunk) + i;
    }
    throw std::runtime_error(module + (" does not import " + std::string(function)));
}

template <auto Function> class ImportHook;

// Diverts the calls until the end of the scope. Hooks on one function nest: the latest one is
// called.
template <typename Result, typename... Arguments, Result(WINAPI *Function)(Arguments...)>
class ImportHook<Function>
{
public:
    using Handler = std::function<Result(Arguments...)>;

    ImportHook(const char *module, const char *function, Handler handler)
        : slot_(import_slot(module, function)), previous_target_(*slot_),
          previous_handler_(std::exchange(handler_, std::move(handler)))
    {
        point_at(reinterpret_cast<void *>(&call_handler));
    }
    ImportHook(const ImportHook &) = delete;
    ImportHook &operator=(const ImportHook &) = delete;
    ~ImportHook()
    {
        point_at(previous_target_);
        handler_ = std::move(previous_handler_);
    }

private:
    static Result WINAPI call_handler(Arguments... arguments) { return handler_(arguments...); }

    void point_at(void *target)
    {
        DWORD protection;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
        *slot_ = target;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    }

    static inline Handler handler_;
    void **slot_;
    void *previous_target_;
    Handler previous_handler_;
};

} // namespace test

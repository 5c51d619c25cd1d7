// Replacement hooks for the locale library's tests. Each is installed for the length of a scope.
#pragma once

#include "locale/zm_hooks.h"

#include <functional>
#include <string>

class ScopedHook
{
public:
    template <typename Function> ScopedHook(int slot, Function *function) : slot_(slot)
    {
        zm_setextfunc(nullptr, slot, reinterpret_cast<zm_hook_function>(function));
    }
    ScopedHook(const ScopedHook &) = delete;
    ~ScopedHook() { zm_setextfunc(nullptr, slot_, nullptr); }

private:
    int slot_;
};

// Fails the test when the library frees what it did not allocate, or leaves anything allocated.
class CountingAllocator
{
public:
    CountingAllocator();
    ~CountingAllocator();

    size_t live_blocks() const;
    size_t allocations() const; // made since the start of the process

    // Runs `attempt` with its first allocation refused, then its second, and so on until it needs
    // no more. It must return false exactly when one was refused, and keep nothing allocated.
    void refuse_each_allocation(const std::function<bool()> &attempt);

private:
    ScopedHook malloc_;
    ScopedHook free_;
};

// A stream that is no FILE: the character hooks read it from memory. One at a time.
class MemoryStream
{
public:
    explicit MemoryStream(std::string text);

    operator zm_stream() { return this; }
    std::string rest() const { return text_.substr(position_); }

private:
    static int ZM_API get(zm_stream stream);
    static int ZM_API unget(int character, zm_stream stream);

    std::string text_;
    size_t position_ = 0;
    bool pushed_back_ = false;
    ScopedHook fgetc_{ZM_HOOK_FGETC, get};
    ScopedHook getc_{ZM_HOOK_GETC, get};
    ScopedHook ungetc_{ZM_HOOK_UNGETC, unget};
};

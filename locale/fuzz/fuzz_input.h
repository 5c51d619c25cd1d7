// The input of a fuzz target as the stream that the library's readers read through its hooks.
#pragma once

#include "locale/zm_hooks.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

// The hooks are process-wide, so only one object at a time can be the source, and the destructor
// sets the three slots back to null. The stream handle is the object's own address. The bytes are
// only viewed and must outlive it.
class FuzzInput
{
public:
    explicit FuzzInput(std::string_view bytes) : bytes_(bytes)
    {
        for (const int slot : {ZM_HOOK_FGETC, ZM_HOOK_GETC})
            zm_setextfunc(nullptr, slot, reinterpret_cast<zm_hook_function>(get));
        zm_setextfunc(nullptr, ZM_HOOK_UNGETC, reinterpret_cast<zm_hook_function>(unget));
    }
    FuzzInput(const FuzzInput &) = delete;
    ~FuzzInput()
    {
        for (const int slot : {ZM_HOOK_FGETC, ZM_HOOK_GETC, ZM_HOOK_UNGETC})
            zm_setextfunc(nullptr, slot, nullptr);
    }

    operator zm_stream() { return this; }

private:
    static int ZM_API get(zm_stream stream)
    {
        auto &self = *static_cast<FuzzInput *>(stream);
        // Going through uint8_t makes byte 0xFF read as 255, which stays distinct from EOF.
        return self.at_ < self.bytes_.size() ? static_cast<uint8_t>(self.bytes_[self.at_++]) : EOF;
    }
    static int ZM_API unget(int c, zm_stream stream)
    {
        auto &self = *static_cast<FuzzInput *>(stream);
        // Only the position moves, so the next read gives the input's own byte and not c.
        if (c != EOF && self.at_ > 0)
            self.at_--;
        return c;
    }

    std::string_view bytes_;
    size_t at_ = 0;
};

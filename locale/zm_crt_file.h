// Files that are opened with the C runtime itself, by the default fopen hook and by the few readers
// that do not use the hooks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

inline constexpr size_t ZM_MAX_PATH_LENGTH = 1023;

// fopen for the library's paths, which have backslashes whatever the platform's separator is.
std::FILE *zm_crt_fopen(const char *path, const char *mode);

struct zm_crt_file_closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using zm_crt_file = std::unique_ptr<std::FILE, zm_crt_file_closer>;

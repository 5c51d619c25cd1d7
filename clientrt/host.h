// What the portable part of the client runtime needs from the operating system.
#pragma once

#include <string>

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// 0 when the file can be used in the Unix access `mode`, else -1.
int cvt_access(const char *path, int mode);

// Changes the working directory; 0 or -1.
int cvt_chdir(const char *path);

// Empty when the user or their home directory is not known.
std::string user_home_dir();

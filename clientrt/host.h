// What the portable part of the client runtime needs from the system and libraries below it.
#pragma once

#include <string>

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// 0 when the file can be used in the Unix access `mode`, else -1.
int cvt_access(const char *path, int mode);

// Empty when the user or their home directory is not known.
std::string user_home_dir();

// The directory of a locale's catalogues, such as "en_us\0333"; false when the name is no locale's.
constexpr int MESSAGE_DIR_SIZE = 11;
bool locale_message_dir(const char *locale, char (&dir)[MESSAGE_DIR_SIZE]);

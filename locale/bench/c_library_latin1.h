// The C library's own ISO 8859-1 US locale, which the benchmarks measure the library against.
#pragma once

#include "testsupport/files.h"

#include <clocale>
#include <cstdlib>
#include <string>

// Generates the locale with localedef into the directory and sets the category to it; false when
// the system cannot make it.
inline bool use_c_library_latin1(const test::TempDir &dir, int category)
{
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1") +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(category, "en_US.ISO-8859-1") != nullptr;
}

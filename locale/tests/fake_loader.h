// A loader that reads no file. It fills every field of every category with its own allocation, so
// that a counting allocator sees whatever the locale object fails to free, or frees twice.
#pragma once

#include "locale/zm_locale.h"

#include <string>
#include <vector>

struct FakeLoader {
    bool with_data = true;          // otherwise it allocates nothing and only sets the names
    int32_t error = 0;              // to fail with, after it has loaded
    int32_t derive_error = 0;       // for zm_derive_locale to fail with
    std::vector<std::string> loads; // the names of each load, and " in " its directory
};

extern FakeLoader fake_loader;

// For fuzz targets of file readers: the input written to a scratch file of the process.
#pragma once

#include "testsupport/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string fuzz_file(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    const std::string path = dir / "input";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    return path;
}

// What the fuzz targets of the codecs share: the check that what was read writes back the same way
// twice (the written form is canonical, so reading it back must give records that write the same
// bytes again).
#pragma once

#include "asf/tests/codec_fixtures.h"

#include <cstdlib>
#include <vector>

namespace codec_fuzz
{

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

using Records = codec_test::ReadRecords;

// A reader's records, written again, must read back to records that write the same bytes.
template <typename Read, typename Write> void check_rewrites(const std::vector<uint8_t> &input, Read read, Write write)
{
    Records first;
    if (!read(input, first))
        return;
    const std::vector<uint8_t> written = write(first);
    Records second;
    check(read(written, second));
    check(write(second) == written);
}

} // namespace codec_fuzz

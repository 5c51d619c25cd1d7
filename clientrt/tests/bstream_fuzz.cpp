// Fuzz target: lines and words of any file, and words of the same bytes as a string.
#include "clientrt/bstream.h"
#include "clientrt/tests/fuzz_file.h"
#include "testsupport/fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bstream *reader = bstream_open(fuzz_file(data, size).c_str(), "rb", size % 2);
    if (!reader)
        return 0;
    char buffer[129];
    for (int round = 0, length = 0; length >= 0; round++) {
        const int max = round % 3 == 0 ? 128 : round % 3 == 1 ? 1 : 40;
        length = round % 2 ? bstream_read_word(reader, buffer, max)
                           : bstream_read_line(reader, buffer, max);
    }
    bstream_close(reader);

    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *cursor = text.c_str();
    while (bstream_string_word(&cursor, buffer, 128) >= 0) {
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {std::string(4092, 'x') + " across the\r\nline\ttwo\r\n\xff\xfe end",
            std::string(200, 'L') + "\n  next", " one\ttwo-words  ", ""};
}

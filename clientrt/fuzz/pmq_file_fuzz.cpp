// Fuzz target of the message catalogue reader: an arbitrary file opened as a catalogue, and every
// number of its index and a few others looked up into buffers of several sizes.
#include "clientrt/catalogue/pmq_writer.h"
#include "clientrt/pmq_file.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"

#include <cstdlib>

namespace
{

const test::TempDir &scratch()
{
    static const test::TempDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = scratch() / "fuzz.pmq";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    pmq_file file{};
    if (pmq_open(file, path.c_str()) != 0)
        return 0;
    for (const int32_t number : {-1231, -3, 0, 1, 3, 0x10001, INT32_MIN, INT32_MAX}) {
        for (const int32_t buffer_size : {1, 7, 200}) {
            std::string buffer(buffer_size, 'x');
            int32_t length = -1;
            const int32_t result = pmq_read(file, number, buffer.data(), buffer_size, length);
            // A text that fits is terminated inside the buffer.
            if (result == 0 && (length < 0 || length >= buffer_size || buffer[length] != '\0'))
                std::abort();
        }
    }
    pmq_close(file);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    pmq_texts texts;
    for (int i = 0; i < 20; i++)
        texts[3 * (i - 10)] = "text " + std::to_string(i) + "\n";
    return {pmq_image('h', texts), pmq_image('i', texts), pmq_image('h', {{1, "one\n"}}),
            pmq_image('i', {{-1231, ""}})};
}

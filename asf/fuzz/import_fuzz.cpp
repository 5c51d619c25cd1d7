// The 28-byte driver-state record and the 16-byte socket record that an association imports
// from another process, on any bytes.
#include "asf/asf.h"
#include "asf/transports.h"
#include "testsupport/asf_memory_count.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool sockets = soc_init(nullptr, nullptr, 1, "soctcp") == 0;
    (void)sockets;
    // Input beyond 64 bytes is cut off; the zeroed, aligned image lets a record be read as whole
    // words.
    alignas(4) uint8_t image[64] = {};
    memcpy(image, data, size < sizeof image ? size : sizeof image);
    test::AsfMemoryCount memory;
    {
        asf_call_context context{};
        // The association must be current in the context before the request is attached and the
        // state imported, as both calls receive only the context.
        asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        context.current = association;
        asf_assoc_attach_request(&context, 0, "mw", "soctcp");
        // The buffer gives the input's real length, not the padded one, so a short record is seen
        // as short.
        asf_marshal_buffer buffer{0, 0, image, int32_t(size < sizeof image ? size : sizeof image),
                                  0};
        asf_drv_import_state(&context, &buffer);
        // An import that was refused may leave no driver state, and then there is nothing to
        // close.
        if (association->driver_state)
            asf_drv_close(&context, 0x100); // the socket, if any, belongs to someone else
        asf_assoc_detach_request(association);
        asf_assoc_destroy(association);
    }
    if (memory.outstanding() != 0)
        abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const auto record = [](std::initializer_list<int32_t> words) {
        std::string bytes;
        for (const int32_t word : words)
            bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
        return bytes;
    };
    // Eleven words make 44 bytes, the 28-byte record followed by the 16-byte one; seven words are
    // the first record alone.
    return {record({2, 6, 1, 1, 1, 0, 1, 0, 0, 0, 13}), record({2, 6, 2, 1, 13, 0, 1, 5, 0, 0, 15}),
            record({0x11, 2, 0, 0x40, 16, 0, 1}), record({2, 6, 1, 1, 1, 0, 0}),
            record({2, 6, 7, 1, 1, 0, 1})};
}

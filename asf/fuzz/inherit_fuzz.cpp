// Fuzzes the hand-over readers over pipe records: the first byte picks the global record or an
// association kind, the rest is the pipe's content. Only the records are read (the transport's
// part has a target of its own); whatever is adopted is freed again.
#include "asf/tests/inherit_fixture.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        asf_inherit_os.export_state = nullptr;
        asf_inherit_os.import_state = nullptr;
        asf_inherit_os.close_exported = nullptr;
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 4 * ASF_INHERIT_SIZE)
        return 0;
    inherit_test::Global global;
    const int32_t kind = data[0] % 4;
    asf_call_context context{};
    if (kind == 0) {
        asf_inherit_adopt_global(&context, data + 1, int32_t(size - 1));
    } else {
        uint8_t status = 0;
        asf_inherit_slot slot{&status, nullptr};
        asf_inherit_adopt(kind, &context, &slot, data + 1, int32_t(size - 1));
    }
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    asf_inherit_parse_handle(text.c_str());
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    asf_inherit_os.export_state = nullptr;
    asf_inherit_os.import_state = nullptr;
    std::vector<std::string> seeds;
    inherit_test::Global global;
    for (int32_t kind : {ASF_KIND_CLIENT, ASF_KIND_SERVER, ASF_KIND_LISTENER}) {
        const std::vector<uint8_t> record = inherit_test::record_of(inherit_test::make_association(kind));
        seeds.push_back(std::string(1, char(kind)) + std::string(record.begin(), record.end()));
    }
    asf_inherit_global record{ASF_INHERIT_GLOBAL_SIZE, {1, 2}, 0, {3, 4}, 0};
    seeds.push_back(std::string(1, '\0') + std::string(reinterpret_cast<char *>(&record), sizeof record));
    return seeds;
}

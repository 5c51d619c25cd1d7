// Fuzzes the reader of the tagged attribute list. What it reads is written again, read back and
// written once more: both writes must be the same bytes.
#include "asf/tests/codec_fixtures.h"
#include "asf/tests/codec_fuzz.h"
#include "testsupport/fuzz.h"

using codec_fuzz::check;
using codec_fuzz::Records;

namespace
{

// Gives exactly the bytes written: the area starts at 1 MiB and is cut to the codec's count, so
// that two writes can be compared whole.
std::vector<uint8_t> write(Records &records)
{
    std::vector<uint8_t> area(1 << 20);
    uint8_t *position = area.data();
    int32_t count = 0;
    asf_call_context context{};
    check(connreq_attr_list_codec(&context, CONNREQ_WRITE, &position, &count, int32_t(area.size()),
                                  &records.address, &records.env, &records.identity) == 0);
    area.resize(size_t(count));
    return area;
}

bool read(const std::vector<uint8_t> &bytes, Records &records)
{
    // The codec takes a writable pointer, so it works on a copy and the input stays as it was for
    // the comparison.
    std::vector<uint8_t> copy(bytes);
    uint8_t *position = copy.data();
    int32_t left = int32_t(copy.size());
    asf_call_context context{};
    const int result = connreq_attr_list_codec(&context, CONNREQ_READ, &position, &left, 0, &records.address,
                                               &records.env, &records.identity);
    // A refused list must leave a negative code and no records behind.
    check(result == 0 || (context.code < 0 && !records.address && !records.env && !records.identity.host_name));
    // Holds on failure too: the bytes passed and the bytes left add up to the input. With 30 bytes
    // and 10 read, 20 must be left.
    check(left >= 0 && position - copy.data() + left == ptrdiff_t(copy.size()));
    return result == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    codec_fuzz::check_rewrites(std::vector<uint8_t>(data, data + size), read, write);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace codec_test;
    std::vector<std::string> seeds;
    // One seed for each item string, so that mutations can start from each form alone; the last
    // seed joins several in one list.
    for (const char *item : {ITEM_102, ITEM_103, ITEM_104, ITEM_105, ITEM_106, ITEMS_107_116})
        seeds.push_back(bytes_text(hex(item) + hex("007f")));
    seeds.push_back(bytes_text(hex(ITEM_104) + hex(ITEM_106) + hex(ITEMS_107_116) + hex("00c8 0002 abcd 007f")));
    return seeds;
}

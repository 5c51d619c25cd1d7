// Fuzz target of the text form of zm_table: an arbitrary text read as a table of 2-byte elements,
// then multibyte and wide look-ups through what was read.
#include "locale/locale.h"
#include "locale/zm_tokens.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_data.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Fills the element byte by byte, each from two hex digits. A failing token ends it at once, with
// the bytes before it already stored.
bool read_element(zm_stream stream, void *element, int size)
{
    for (int i = 0; i < size; i++) {
        const auto byte = zm_tok_checked_hex(stream, 2);
        // Tests whether a value was read, not the value itself, so 00 is an ordinary byte.
        if (!byte)
            return false;
        static_cast<uint8_t *>(element)[i] = static_cast<uint8_t>(*byte);
    }
    return true;
}

// The element of a character is its low 16 bits as four hex digits: 0x8FA1A1A2 gives A1A2.
std::string low_bytes(uint32_t value)
{
    return test::hex(value & 0xFFFF, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "table";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    std::FILE *stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        return 0;
    zm_table *table = zm_table_create(2, 0, "\0\0");
    // The look-ups run only on a table that was read successfully; a refused text goes straight to
    // the clean-up.
    if (table && zm_table_read(stream, table, 4, read_element) == 0) {
        // Each text has at least four bytes, the count given to the look-up below, even where it
        // starts with 0.
        for (const char *bytes :
             {"\x20...", "\x82\x7E..", "\x8F\xA1\xA1\xA2", "\xFF\x81..", "\0..."}) {
            int32_t error = 0;
            // No character may be longer than the table's longest; the floor of 1 allows a single
            // byte when that maximum is 0.
            if (zm_table_mbs_charlen(bytes, table, &error) > std::max(zm_table_max_bytes(table), 1))
                std::abort();
            int length = 0;
            zm_table_lookup_mbsn(bytes, table, 4, &length, &error);
            zm_table_lookup_2byte(bytes, table, 2, &error);
        }
        for (const zm_wchar value : {0x20u, 0x8FA1A1A2u, 0xFFFFFFFFu, 0u})
            zm_table_lookup_wc(nullptr, value, table);
    }
    zm_table_free(table);
    std::fclose(stream);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const test::TableDescription small = {
        "D0D0", {{"20-22", low_bytes}, {"81-82 40-7E", test::always("1234")}, {"8F A1 A1 A1-A2"}}};
    const test::TableDescription mixed = {"D0D0",
                                          {{"00-7F"},
                                           {"41-5A", low_bytes},
                                           {"81-FE 40-FE"},
                                           {"FF A1-A2 A1-A3", low_bytes},
                                           {"FF 30 81 30-39", low_bytes}}};
    std::vector<std::string> seeds;
    for (const auto form : {test::TableForm::tree, test::TableForm::paged})
        for (const auto *table : {&small, &mixed})
            seeds.push_back(test::table_text(*table, form));
    // A hand-written text beside the four that come from two tables in two forms.
    seeds.push_back("1 1 1 ffff 1 1 200020030400 3000100004 00000000"
                    "22002002aaaabbbb 00000000");
    return seeds;
}

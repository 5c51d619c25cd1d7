// The export probe on a small library file made by hand, whole and damaged.
#include "client/setup/dll/tembrel/export_probe.h"

#include "testsupport/mutator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr size_t export_directory_entry = 0xB8;

void put(std::string &file, size_t offset, uint32_t word)
{
    std::memcpy(&file[offset], &word, sizeof word);
}

// One section, at 0x100 in the file and 0x1000 in memory, that exports "First" and "Second".
std::string library_file()
{
    std::string file = "MZ" + std::string(0x12E, '\0') + std::string("First\0Second\0", 13);
    const std::pair<size_t, uint32_t> words[] = {
        {0x3C, 0x40},   {0x40, 0x4550},  {0x46, 1},       {0x54, 0x68},    // file header
        {0x58, 0x10B},  {0xB4, 1},       {0xB8, 0x1000},                   // optional header
        {0xCC, 0x1000}, {0xD0, 0x3D},    {0xD4, 0x100},                    // section header
        {0x118, 2},     {0x120, 0x1028}, {0x128, 0x1030}, {0x12C, 0x1036}, // exports
    };
    for (const auto &[offset, word] : words)
        put(file, offset, word);
    return file;
}

// From a block of the exact size, so that the sanitizer sees a read behind its end.
export_probe probe(const std::string &file, std::string_view name)
{
    const std::vector<char> bytes(file.begin(), file.end());
    return probe_export({bytes.data(), bytes.size()}, name);
}

TEST(ExportProbe, FindsWholeNamesOnly)
{
    std::string file = library_file();
    EXPECT_EQ(probe(file, "First"), export_probe::found);
    EXPECT_EQ(probe(file, "Second"), export_probe::found);
    EXPECT_EQ(probe(file, "Sec"), export_probe::missing);
    EXPECT_EQ(probe(file, "second"), export_probe::missing);

    put(file, export_directory_entry, 0);
    EXPECT_EQ(probe(file, "First"), export_probe::missing);
}

TEST(ExportProbe, SurvivesDamagedFiles)
{
    const std::string file = library_file();
    for (size_t size = 0; size < file.size(); size++)
        EXPECT_NE(probe(file.substr(0, size), "Second"), export_probe::found) << size;
    EXPECT_EQ(probe("ZM" + file.substr(2), "First"), export_probe::not_a_library);

    test::Mutator mutator;
    for (int round = test::fuzz_rounds(3000); round > 0; round--)
        probe(mutator.mutate(file), "Second");
}

} // namespace

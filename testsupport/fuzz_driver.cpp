// Seeded driver for fuzz targets, for builds without libFuzzer: runs every seed, every saved case
// and a fixed sequence of mutations of the seeds, so a failure repeats. Also writes the seeds as a
// corpus directory for libFuzzer.
//
//     target [--write-corpus DIR] [CASE_FILE_OR_DIR...]
#include "testsupport/fuzz.h"
#include "testsupport/mutator.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

void run(const std::string &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int replay(const std::filesystem::path &path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file())
                run(read_file(entry.path())), count++;
        return count;
    }
    if (std::filesystem::is_regular_file(path, error))
        return run(read_file(path)), 1;
    return 0; // a target without saved cases names a directory that does not exist
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> seeds = test::fuzz_seeds();
    if (argc == 3 && std::strcmp(argv[1], "--write-corpus") == 0) {
        std::filesystem::create_directories(argv[2]);
        for (size_t i = 0; i < seeds.size(); i++) {
            std::ofstream out(std::filesystem::path(argv[2]) / ("seed" + std::to_string(i)),
                              std::ios::binary);
            out << seeds[i];
        }
        return 0;
    }
    int cases = 0;
    for (int i = 1; i < argc; i++)
        cases += replay(argv[i]);
    for (const std::string &seed : seeds)
        run(seed);
    const int rounds = seeds.empty() ? 0 : test::fuzz_rounds(2000);
    test::Mutator mutator;
    for (int i = 0; i < rounds; i++) {
        std::string input = seeds[mutator.below(seeds.size())];
        for (size_t depth = 1 + mutator.below(3); depth > 0; depth--)
            input = mutator.mutate(std::move(input));
        run(input);
    }
    std::printf("%zu seeds, %d saved cases, %d mutations\n", seeds.size(), cases, rounds);
    return 0;
}

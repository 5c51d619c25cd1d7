// Speed of the bill-of-materials lists on a generated file of 100,000 lines (1,000 with --smoke):
// prefix lookups in the sorted file against a lower-bound search over a sorted vector of the
// same lines, and deleting every line by its identifier against reading the file.
#include "client/setup/dll/common/bind_export.h"
#include "client/setup/dll/tests/record_files.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"
#include "testsupport/files.h"
#include "testsupport/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

double nanoseconds_each(size_t count, auto work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / count;
}

void row(const char *name, double ours, double base)
{
    std::printf("ROW %s ours_ns %.1f base_ns %.1f ratio %.3f\n", name, ours, base, base / ours);
}

std::vector<std::string> lines_of(const std::string &file)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < file.size();) {
        const size_t end = file.find('\n', start) + 1;
        lines.push_back(file.substr(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t count = argc > 1 && std::strcmp(argv[1], "--smoke") == 0 ? 1000 : 100000;
    const module_handle varnock(LoadLibraryA(test::built_file("varnock.dll").c_str()));
    const auto file_sort = BIND_EXPORT(varnock.get(), DLLFileSort);
    const auto find_row = BIND_EXPORT(varnock.get(), DLLFindRow);
    const auto read_bom = BIND_EXPORT(varnock.get(), DLLReadBomFile);
    const auto delete_line = BIND_EXPORT(varnock.get(), DLLDeleteBomLine);
    const auto clean = BIND_EXPORT(varnock.get(), DLLCleanBomFileBuffer);
    if (!file_sort || !find_row || !read_bom || !delete_line || !clean) {
        std::fprintf(stderr, "cannot load varnock.dll\n");
        return 1;
    }

    const test::TempDir temp;
    const std::string path = temp / "files.bom";
    const std::string contents = test::generated_bom(count);
    test::write_file(path, contents);

    // Every line's first 30 bytes, and as many that miss.
    std::vector<std::string> sorted = lines_of(contents), prefixes;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string &line : sorted) {
        prefixes.push_back(line.substr(0, 30));
        prefixes.push_back(line.substr(0, 29) + "~");
    }
    std::shuffle(prefixes.begin(), prefixes.end(), std::mt19937{});
    file_sort(path.c_str());
    size_t found = 0, expected = 0;
    const double ours = nanoseconds_each(prefixes.size(), [&] {
        for (const std::string &prefix : prefixes)
            found += find_row(prefix.c_str());
    });
    const double base = nanoseconds_each(prefixes.size(), [&] {
        for (const std::string &prefix : prefixes) {
            const auto at = std::lower_bound(sorted.begin(), sorted.end(), prefix);
            expected += at != sorted.end() && at->starts_with(prefix);
        }
    });
    if (found != expected) {
        std::fprintf(stderr, "DLLFindRow found %zu prefixes, the search %zu\n", found, expected);
        return 1;
    }
    row("find_row", ours, base);

    std::vector<std::string> identifiers;
    for (size_t i = 1; i <= count; i++)
        identifiers.push_back(std::to_string(i));
    const double reading = nanoseconds_each(count, [&] { read_bom(path.c_str(), 1); });
    const double deleting = nanoseconds_each(count, [&] {
        for (const std::string &identifier : identifiers)
            delete_line(identifier.c_str());
    });
    clean();
    row("delete_by_identifier", deleting, reading);
    return 0;
}

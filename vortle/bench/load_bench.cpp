// `vortle info` on dumps of 16, 64 and 256 MB against a program that reads the same file in 1 MB
// ReadFile blocks (this program, run with --read), with the view's peak working set; then whether
// a dump of 1 GB (16 segments of 64 MB) loads. The dumps are the simulated server's with segments
// of zeros added.
//
//     vortle_load_bench [--smoke] | --read FILE | --read-fresh FILE
#include "testsupport/simserver/server_process.h"
#include "vortle/bench/bench_support.h"

#include <cstring>

namespace
{

// Into one block again and again; or, with `fresh`, into new page-file memory of the file's size,
// as the loader must.
int read_blocks(const char *path, bool fresh)
{
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    constexpr DWORD block = 1 << 20;
    static char reused[block];
    char *memory = reused;
    if (fresh) {
        const DWORD size = GetFileSize(file, nullptr);
        const HANDLE mapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
        memory = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size));
        if (!memory)
            return 1;
    }
    for (DWORD got, at = 0; ReadFile(file, memory + at, block, &got, nullptr) && got > 0;)
        at += fresh ? got : 0;
    CloseHandle(file);
    return 0;
}

// Appends segments of `size` bytes after the last one of a two-segment dump; their contents are
// zeros, left to the file system to fill.
void add_segments(const std::string &path, int count, uint32_t size)
{
    std::string dump = test::read_file(path);
    auto &first = *reinterpret_cast<segment_t *>(dump.data());
    auto &global = *reinterpret_cast<mt_shm_header *>(dump.data() + mt_shm_global_offset(first));
    segment_t last = *reinterpret_cast<const segment_t *>(dump.data() + first.size);
    global.segment_count = static_cast<int16_t>(global.segment_count + count);
    test::write_file(path, dump);

    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(dump.size());
    for (int i = 0; i < count; i++) {
        segment_t added = last;
        added.address = last.address + last.size;
        added.size = size;
        added.bitmap_bytes = mt_shm_bitmap_bytes(size);
        added.header_length = mt_shm_header_length(size, false);
        DWORD written;
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        WriteFile(file, &added, sizeof added, &written, nullptr);
        end.QuadPart += size;
        last = added;
    }
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

std::string write_dump(const std::string &dir, const std::string &name,
                       const std::vector<uint32_t> &segments, int added, uint32_t added_size)
{
    const std::string path = dir + "\\" + name;
    {
        test::SimulatedServer server(segments);
        server.write_numbered(50);
        server.dump(path);
    }
    add_segments(path, added, added_size);
    return path;
}

void measure_load(const std::string &dir, uint32_t megabytes)
{
    const uint32_t size = megabytes << 20, small = test::SimulatedServer::default_segment_size;
    const std::string path = write_dump(dir, "load.dump", {small, small}, 1, size - 2 * small);
    const bench::child_run ours = bench::median_child("vortle.exe", {"info", path});
    const size_t peak =
        bench::run_child("vortle.exe", {"info", path}, "NUL", true).peak_working_set;
    const bench::child_run raw = bench::median_child("vortle_load_bench.exe", {"--read", path});
    const std::string name = "vortle_info_" + std::to_string(megabytes) + "MB";
    bench::row(name, ours.ns / megabytes, raw.ns / megabytes, megabytes == 256 ? 0.5 : 0, "ns/MB");
    // What reading into memory that has never been touched costs: the floor of any loader.
    const bench::child_run fresh =
        bench::median_child("vortle_load_bench.exe", {"--read-fresh", path});
    bench::row(name + "_fresh_memory", ours.ns / megabytes, fresh.ns / megabytes, 0, "ns/MB");
    // The working set may be the dump's size and 16 MB more.
    bench::row(name + "_peak_working_set", double(peak), double(size + (16u << 20)),
               megabytes == 256 ? 1 : 0, "bytes");
    std::printf("PEAK %s status %lu peak_working_set %zu dump %u\n", name.c_str(), ours.status,
                peak, size);
}

void measure_large(const std::string &dir)
{
    const uint32_t segment = 64u << 20;
    const std::string path = write_dump(dir, "large.dump", {segment, segment}, 14, segment);
    const bench::child_run ours = bench::run_child("vortle.exe", {"info", path});
    const bench::child_run raw = bench::run_child("vortle_load_bench.exe", {"--read", path});
    std::printf("LARGE 1GB dump of 16 segments: vortle info exit status %lu\n", ours.status);
    bench::row("vortle_info_1GB", ours.status == 0 ? ours.ns / 1024 : 0, raw.ns / 1024, 0, "ns/MB");
    DeleteFileA(path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return read_blocks(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--read-fresh") == 0)
        return read_blocks(argv[2], true);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const test::Installation site;
    for (const uint32_t megabytes :
         smoke ? std::vector<uint32_t>{2} : std::vector<uint32_t>{16, 64, 256})
        measure_load(site.dir.path(), megabytes);
    if (!smoke)
        measure_large(site.dir.path());
    return 0;
}

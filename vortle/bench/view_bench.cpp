// `vortle view` and `vortle fview` on dumps of many records, against two baselines on the same
// records: printf-style formatting of them from memory, and writing the same output bytes with no
// formatting at all (the floor). Each is timed to a file; the view's time includes its start and
// the loading of the dump, which is small beside the formatting.
//
//     vortle_view_bench [--smoke | RECORDS...]
//     vortle_view_bench --write-dump PATH RECORDS     the dump alone, for a profiler
#include "testsupport/simserver/server_process.h"
#include "testsupport/simserver/trace_reference.h"
#include "vortle/bench/bench_support.h"

#include <cstring>

namespace
{

double last_text_floor_ns;

std::string read_all(const std::string &path)
{
    return test::read_file(path);
}

void write_floor(const std::string &bytes, const std::string &path)
{
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    constexpr size_t block = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += block) {
        DWORD written;
        WriteFile(file, bytes.data() + at, std::min(block, bytes.size() - at), &written, nullptr);
    }
    CloseHandle(file);
}

struct mixed_dump {
    explicit mixed_dump(uint32_t count)
        : server({test::SimulatedServer::default_segment_size, segment_bytes(count)})
    {
        server.resize_buffer(count + 22); // the writer clear of the margin: every record shows
        records = test::mixed_records(server, count);
        server.write(records);
    }
    static uint32_t segment_bytes(uint32_t count)
    {
        return ((count + 22) * sizeof(trace_record) + (1 << 20) + 0xFFFF) & ~0xFFFFu;
    }

    test::SimulatedServer server;
    std::vector<trace_record> records;
};

// The same bytes through the C runtime's text mode, which turns each newline into CR LF as the
// view's standard output does: how much of the view's time that conversion takes.
void write_text_floor(const std::string &bytes, const std::string &path)
{
    std::string lines;
    lines.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        if (bytes.compare(i, 2, "\r\n") != 0)
            lines += bytes[i];
    std::FILE *file = std::fopen(path.c_str(), "w");
    const uint64_t start = bench::now_ns();
    for (size_t at = 0; at < lines.size(); at += 65536)
        std::fwrite(lines.data() + at, 1, std::min<size_t>(65536, lines.size() - at), file);
    std::fclose(file);
    last_text_floor_ns = static_cast<double>(bench::now_ns() - start);
}

void measure(const test::TempDir &dir, uint32_t count, bool at_target_size)
{
    mixed_dump source(count);
    const auto &server = source.server;
    const auto &records = source.records;
    const std::string dump = dir / "view.dump", ours = dir / "ours.txt", base = dir / "base.txt";
    server.dump(dump);

    for (const auto &[word, full] : {std::pair{"view", false}, {"fview", true}}) {
        const bench::child_run view = bench::median_child("vortle.exe", {word, dump}, ours);
        const double printf_ns = bench::median_ns([&] {
            std::FILE *file = std::fopen(base.c_str(), "w"); // text mode, as the view's output
            test::reference_view(file, records, server.buffer().stamp, true, full);
            std::fclose(file);
        });
        const std::string output = read_all(ours);
        if (view.status != 0 || output != read_all(base))
            std::printf("MISMATCH %s %u: status %lu, %zu bytes against %zu\n", word, count,
                        view.status, output.size(), read_all(base).size());
        const double floor_ns = bench::median_ns([&] { write_floor(output, base); });

        const std::string name = std::string("vortle_") + word + "_" + std::to_string(count);
        bench::row(name, view.ns / count, floor_ns / count, at_target_size ? 0.2 : 0, "ns/record");
        bench::row(name + "_printf", view.ns / count, printf_ns / count, 0, "ns/record");
        std::vector<double> text_floor;
        for (int i = 0; i < bench::runs; i++)
            write_text_floor(output, base), text_floor.push_back(last_text_floor_ns);
        bench::row(name + "_text_floor", view.ns / count, bench::median(text_floor) / count, 0,
                   "ns/record");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-dump") == 0) {
        mixed_dump(std::atol(argv[3])).server.dump(argv[2]);
        return 0;
    }
    std::vector<uint32_t> counts = {10000, 100000, 1000000};
    if (argc > 1 && std::strcmp(argv[1], "--smoke") == 0)
        counts = {1000};
    else if (argc > 1)
        counts.assign(argc - 1, 0), std::transform(argv + 1, argv + argc, counts.begin(), atol);
    const test::Installation site;
    for (const uint32_t count : counts)
        measure(site.dir, count, count == 1000000);
    return 0;
}

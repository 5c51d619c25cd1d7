// Fuzz target of the dump file reader: the header, the segment table, the segments' data and the
// checks before a segment is created. What loads is shown in every layout and then removed.
#include "testsupport/files.h"
#include "testsupport/fuzz.h"
#include "testsupport/simserver/server_process.h"
#include "testsupport/simserver/trace_reference.h"
#include "vortle/fuzz/quiet_output.h"
#include "vortle/vortle.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "dump";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    const quiet_output quiet;
    if (rinfile(path.c_str(), 0) != 0)
        return 0;
    if (server_trace_control()) {
        for (int layout = 0; layout < 4; layout++)
            view_trace(layout < 2, layout % 2, false);
        show_trace_info();
    }
    dump_segments_remove();
    if (mt_shm_extent(SERVER_DEFAULT_ADDRESS) != 0)
        std::abort(); // a segment was left behind
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const test::Installation site; // the server's name and product directory
    const test::TempDir dir;
    std::vector<std::string> seeds;
    for (const uint32_t records : {3u, 40u}) {
        test::SimulatedServer server;
        if (records > 3)
            server.write(test::mixed_records(server, records));
        else
            server.write_numbered(records);
        server.dump(dir / "seed");
        seeds.push_back(test::read_file(dir / "seed"));
    }
    {
        test::SimulatedServer server({0x40000, 0x20000, 0x30000});
        server.write_numbered(5);
        server.dump(dir / "seed");
        seeds.push_back(test::read_file(dir / "seed"));
    }
    return seeds;
}

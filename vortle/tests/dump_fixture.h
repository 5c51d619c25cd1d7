// Dumps written by the simulated server, and ways to damage them.
#pragma once

#include "oslib/oslib.h"
#include "vortle/tests/vortle_fixture.h"

struct DumpFile : testing::Test {
    static constexpr uint32_t segment_size = test::SimulatedServer::default_segment_size;

    // Two segments with three records. The server is gone afterwards, so its addresses are free.
    DumpFile()
    {
        test::SimulatedServer server;
        server.write_numbered(3);
        server.dump(path);
        dump = test::read_file(path);
    }
    ~DumpFile() override { nt_shm_max_size = UINT32_MAX; }

    static segment_t &segment(std::string &dump, int index)
    {
        return *reinterpret_cast<segment_t *>(&dump[index * segment_size]);
    }
    static mt_shm_header &global(std::string &dump)
    {
        return *reinterpret_cast<mt_shm_header *>(&dump[mt_shm_global_offset(segment(dump, 0))]);
    }

    test::Installation site;
    const std::string path = site.dir / "dump";
    std::string dump;
};

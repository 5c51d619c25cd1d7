// Fuzz target of the facade loader's input: a dump arriving on standard input, loaded under a valid
// root key; every facade segment is removed afterwards.
#include "oslib/oslib.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"
#include "testsupport/simserver/server_process.h"
#include "vortle/fuzz/quiet_output.h"
#include "vortle/vortle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "input";
    std::freopen("NUL", "r", stdin);
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    std::freopen(path.c_str(), "r", stdin);
    {
        const quiet_output quiet;
        facade_load_stdin(FACADE_FIRST_KEY);
    }
    for (int number = 0; number < FACADE_KEYS; number++)
        nt_shmctl(FACADE_FIRST_KEY + number, NT_IPC_RMID, nullptr);
    std::freopen("NUL", "r", stdin);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const test::Installation site; // the server's name and product directory
    const test::TempDir dir;
    std::vector<std::string> seeds;
    for (const std::vector<uint32_t> &segments :
         {std::vector<uint32_t>{0x40000, 0x40000},
          std::vector<uint32_t>{0x40000, 0x20000, 0x20000}}) {
        test::SimulatedServer server(segments);
        server.write_numbered(3);
        server.dump(dir / "seed");
        seeds.push_back(test::read_file(dir / "seed"));
    }
    return seeds;
}

// Fuzz target of the environment files: an arbitrary file read as etc/delvanta.rc. Every setting
// has a name without blanks and a value without a line break.
#include "clientrt/env_file.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "delvanta.rc";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});
    for (const env_setting &setting : env_file_read(path))
        if (setting.name.find_first_of(" \t\n") != std::string::npos ||
            setting.value.find('\n') != std::string::npos)
            std::abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"DBTEMP product\nDBDATE MDY4/\n", "# comment\nDBPATH  .;/x  \n\nNO_VALUE\n",
            "DBTEMP first\r\nDBTEMP user", "ENVIGNORE DBTEMP:DBPATH\n\tDBLANG x\n",
            std::string(5000, 'N') + " " + std::string(5000, 'v') + "\n"};
}

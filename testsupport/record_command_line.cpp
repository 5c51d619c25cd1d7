// A child program for spawn tests: appends its own path and the command line it received, one per
// line, to the file that RECORD_COMMAND_LINE_TO names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    const char *record = std::getenv("RECORD_COMMAND_LINE_TO");
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    FILE *file = record ? std::fopen(record, "ab") : nullptr;
    if (!file)
        return 1;
    std::fprintf(file, "%s\n%s\n", path, GetCommandLineA());
    std::fclose(file);
    return 0;
}

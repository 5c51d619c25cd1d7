// The tests' alarm program: appends the arguments it received, one a line, to the file that
// RECORD_ARGUMENTS_TO names, followed by a line "--".
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const char *record = std::getenv("RECORD_ARGUMENTS_TO");
    FILE *file = record ? std::fopen(record, "ab") : nullptr;
    if (!file)
        return 1;
    for (int i = 1; i < argc; i++)
        std::fprintf(file, "%s\n", argv[i]);
    std::fprintf(file, "--\n");
    std::fclose(file);
    return 0;
}

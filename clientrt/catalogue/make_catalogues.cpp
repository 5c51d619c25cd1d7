// make_catalogues SOURCE DIRECTORY
//
// Runs on the build machine and writes every catalogue file of the range table. The head of
// en_us.txt describes the source's syntax.
#include "clientrt/catalogue/pmq_writer.h"
#include "clientrt/msg_ranges.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{

using catalogue_set = std::map<std::string, pmq_texts>; // by file name

// From just after the opening quote; the closing one must end the line.
bool unquote(const char *quoted, std::string &text)
{
    static constexpr char escapes[] = "nt\\\"";
    static constexpr char meanings[] = "\n\t\\\"";
    for (; *quoted && *quoted != '"'; quoted++) {
        if (*quoted != '\\') {
            text += *quoted;
            continue;
        }
        const char *escape = std::strchr(escapes, *++quoted);
        if (!escape || !*escape)
            return false;
        text += meanings[escape - escapes];
    }
    return std::strcmp(quoted, "\"") == 0;
}

// What is wrong with the line, or null.
const char *add_message(const std::string &line, catalogue_set &catalogues)
{
    int number;
    int text_start = 0;
    std::string text;
    std::sscanf(line.c_str(), "%9d \"%n", &number, &text_start);
    if (text_start == 0 || !unquote(&line[text_start], text))
        return "expected a number and a quoted text";
    if (text.size() >= INT16_MAX)
        return "the text is too long";
    const msg_file_range *range = msg_range_of(number);
    if (!range)
        return "no catalogue holds this number";
    if (!catalogues[range->file].emplace(number, text + '\n').second)
        return "this number already has a text";
    return nullptr;
}

int fail(const std::string &place, const char *problem)
{
    std::fprintf(stderr, "%s: %s\n", place.c_str(), problem);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage", "make_catalogues SOURCE DIRECTORY");
    std::ifstream source(argv[1]);
    if (!source)
        return fail(argv[1], "cannot be read");

    catalogue_set catalogues;
    for (const msg_file_range &range : msg_file_ranges)
        catalogues.try_emplace(range.file);

    std::string line;
    for (int line_number = 1; std::getline(source, line); line_number++) {
        if (line.empty() || line[0] == '#')
            continue;
        if (const char *problem = add_message(line, catalogues))
            return fail(argv[1] + (':' + std::to_string(line_number)), problem);
    }

    for (const auto &[file, texts] : catalogues) {
        const std::string path = argv[2] + ('/' + file);
        if (!(std::ofstream(path, std::ios::binary)
              << pmq_image(PMQ_FORMAT_LONG, texts) << std::flush))
            return fail(path, "cannot be written");
    }
    return 0;
}

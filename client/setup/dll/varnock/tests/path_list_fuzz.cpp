// Fuzzes the editing of search-path values. An input is a directory, a line feed and a value; each
// result must be the rebuild that the entries of the input call for, none lost and none invented.
#include "client/setup/dll/varnock/path_list.h"
#include "testsupport/fuzz.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

std::vector<std::string> entries(std::string_view value)
{
    std::vector<std::string> split(1);
    for (const char c : value)
        if (c == ';')
            split.emplace_back();
        else
            split.back().push_back(c);
    return split;
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
    return text;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t line_end = std::min(input.find('\n'), input.size());
    const std::string_view directory = input.substr(0, line_end);
    const std::string_view value = input.substr(std::min(line_end + 1, input.size()));

    std::vector<std::string> kept;
    bool present = false;
    for (const std::string &entry : entries(value)) {
        const bool same = upper(entry) == upper(std::string(directory));
        present = present || same;
        if (!entry.empty() && !same)
            kept.push_back(entry);
    }
    check(path_list::contains(value, directory) == present);

    const std::string removed = path_list::without(value, directory);
    check(kept.empty() ? removed.empty() : entries(removed) == kept);

    if (directory.find(';') == directory.npos) {
        std::vector<std::string> added{std::string(directory)};
        if (!value.empty())
            for (const std::string &entry : entries(value))
                added.push_back(entry);
        check(entries(path_list::with_added(value, directory)) == added);
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const std::string long_value = [] {
        std::string value;
        for (int i = 0; value.size() < 4000; i++)
            value += "C:\\Program Files\\Tool " + std::to_string(i) + "\\bin;";
        return value;
    }();
    return {
        "C:\\tools\\bin\nC:\\TOOLS\\BIN;D:\\x",
        "tools\\bin\nC:\\tools\\bin;D:\\tools\\bin",
        "c:\\bexmoor\\bin\n%SystemRoot%\\system32;;c:\\BEXMOOR\\bin;;%USERPROFILE%\\bin;",
        "d\n;;;d;;",
        "\na;;b",
        "C:\\Program Files\\Tool 7\\bin\n" + long_value,
        "x\n",
    };
}

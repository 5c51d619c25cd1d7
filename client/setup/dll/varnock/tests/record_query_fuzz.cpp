// The record matcher over damaged input: the first three lines are the template, the defaults and
// the query, the rest is the record file.
#include "client/setup/dll/tests/record_files.h"
#include "client/setup/dll/varnock/record_query.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

struct Lines {
    std::string_view left;
};

const char *next_line(char *buffer, size_t room, void *context)
{
    std::string_view &left = static_cast<Lines *>(context)->left;
    if (left.empty())
        return nullptr;
    const size_t end = std::min(left.find('\n'), left.size() - 1) + 1;
    qgrep_copy_line(buffer, room, left.substr(0, end));
    left.remove_prefix(end);
    return buffer;
}

std::string_view take_line(std::string_view &input)
{
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string template_text(take_line(input)), defaults(take_line(input)),
        query(take_line(input));
    Lines lines{input};
    qgrep_collect_unknown_fields(true);
    const QgrepSources sources{next_line,
                               [](const char *filled, void *) {
                                   if (std::strlen(filled) >= qgrep_filled_size)
                                       std::abort();
                               },
                               [] { return std::string("core|tools"); }, &lines};
    qgrep_run(sources, template_text.c_str(), defaults.c_str(), query.c_str());
    if (std::strlen(qgrep_unknown_fields()) >= qgrep_unknown_size)
        std::abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const std::string records = record_file(
        {
            {"# a comment"},
            {"type=com", "name=core", "description=d", "size=12", "vendor=acme"},
            {"type=sub", "name=docs", "a=!x|y", "b=x|y"},
            {""},
            {"type=subsub", "name=tools", "size=" + std::string(20, '9')},
        },
        {"\r\n", 2});
    return {
        "{type},{name},{size}\ndescription=<none>,size=0\n\n" + records,
        "{name}:{missing}{$input$}\nmissing\na=1,b=2,or,not,c=3,and,name=$TAGS$\n" + records,
        "{name\n\nx,a=!1,or\n" + records,
    };
}

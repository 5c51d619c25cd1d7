// Bills of materials: the process-wide list of loaded lines, the record queries over it and the
// result lists that they fill.
//
// A line read with identifiers carries ",pointer=<n>", where n counts the lines loaded since the
// list was last cleaned. The table from n to the line makes a deletion a lookup: the number never
// stands for an address, and a number that names no loaded line is simply not found.
#include "client/setup/dll/varnock/bom.h"
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/varnock/component_line.h"
#include "client/setup/dll/varnock/components.h"
#include "client/setup/dll/varnock/list_file.h"
#include "client/setup/dll/varnock/record_query.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/text_line.h"
#include "client/setup/dll/varnock/varnock.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{

DLink *bom_lines;
std::vector<TextLine *> by_identifier; // entry n - 1 holds line n, or null once it is deleted

const char *bom_line_source(char *buffer, size_t room, void *)
{
    const auto *line = static_cast<const TextLine *>(dlink_next(bom_lines));
    return line ? qgrep_copy_line(buffer, room, line->text()) : nullptr;
}

void result_sink(const char *filled, void *results)
{
    TextLine *line = new_text_line(filled);
    if (!line)
        return setup_error_box("SETUP_DLL_MEM_RL");
    dlink_append(static_cast<DLink *>(results), line);
}

// Every query reads all lines from the first, whatever walk or deletion came before it.
void bom_query(const char *defaults, const char *query, const char *template_text, qgrep_sink sink,
               void *context)
{
    if (!bom_lines)
        return;
    dlink_rewind(bom_lines);
    qgrep_run({bom_line_source, sink, comp_selected_tag_list, context}, template_text, defaults,
              query);
}

void trim_end(std::string &line)
{
    line.erase(line.find_last_not_of(" \t\n\r\v\f") + 1);
}

// Appends the line; false when it cannot be allocated.
bool take_line(std::string &line, bool identifiers)
{
    if (identifiers) {
        trim_end(line);
        by_identifier.push_back(nullptr); // grown first: nothing throws once the line is in
        line += ",pointer=" + std::to_string(by_identifier.size());
    }
    TextLine *entry = new_text_line(line);
    if (!entry) {
        if (identifiers)
            by_identifier.pop_back();
        return false;
    }
    dlink_append(bom_lines, entry);
    if (identifiers)
        by_identifier.back() = entry;
    return true;
}

} // namespace

int64_t bom_component_size(std::string_view component)
{
    int64_t total = 0;
    if (component.empty())
        return total; // the query would name every line
    const std::string query = "component=" + std::string(component);
    bom_query(
        "component=<none>,size=0", query.c_str(), "{size}",
        [](const char *size, void *sum) {
            auto &total = *static_cast<int64_t *>(sum);
            total = std::min<int64_t>(total + leading_decimal(size, INT32_MAX), INT32_MAX);
        },
        &total);
    return total;
}

int __stdcall DLLReadBomFile(const char *path, int identifiers)
{
    return read_list_file(bom_lines, path,
                          [&](std::string &line) { return take_line(line, identifiers != 0); });
}

int __stdcall DLLDeleteBomLine(const char *identifier)
{
    const std::string_view digits = or_empty(identifier);
    if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos)
        return 1;
    const auto number = static_cast<uint64_t>(leading_decimal(digits, INT64_MAX));
    if (number == 0 || number > by_identifier.size() || !by_identifier[number - 1])
        return 1;
    dlink_delete(bom_lines, std::exchange(by_identifier[number - 1], nullptr), true, nullptr);
    return 1;
}

int __stdcall DLLCleanBomFileBuffer()
{
    dlink_destroy(std::exchange(bom_lines, nullptr), nullptr);
    std::vector<TextLine *>().swap(by_identifier);
    return 1;
}

DLink *__stdcall DLLQueryBomData(const char *defaults, const char *query, const char *template_text)
{
    DLink *results = DLLStartResults();
    if (results) {
        bom_query(defaults, query, template_text, result_sink, results);
        dlink_rewind(results);
    }
    return results;
}

DLink *__stdcall DLLStartResults()
{
    DLink *results = nullptr;
    if (!dlink_ensure<TextLine>(results))
        setup_error_box("SETUP_DLL_MEM_LL");
    return results;
}

int __stdcall DLLFirstResult(DLink *list)
{
    if (!list)
        return 0;
    dlink_rewind(list);
    return 1;
}

int __stdcall DLLGetNextResult(DLink *list, char *buffer, int size)
{
    const auto *line = list ? static_cast<const TextLine *>(dlink_next(list)) : nullptr;
    copy_text(buffer, size, line ? line->c_str() : "");
    return line != nullptr;
}

int __stdcall DLLDestroyResults(DLink *list)
{
    dlink_destroy(list, nullptr);
    return 1;
}

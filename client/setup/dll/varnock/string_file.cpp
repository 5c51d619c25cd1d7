// The string list: message texts by token, from string files, with the library's own resources
// behind them.
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/common/c_src/memory/cmem.h"
#include "client/setup/dll/varnock/resource_ids.h"
#include "client/setup/dll/varnock/resources.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/string_parser.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <utility>

namespace
{

constexpr int stored_terminators = 3; // zero bytes behind a stored text
constexpr int cut_terminators = 2;    // behind a text that was cut to fit

struct StringEntry {
    StringEntry *prev;
    StringEntry *next;
    char token[string_token_size];
    int count; // bytes of text behind the record, zero bytes included

    char *text() { return reinterpret_cast<char *>(this + 1); }
};
static_assert(string_parser::max_token_length + 1 == string_token_size);

constexpr struct {
    const char *token;
    unsigned resource;
} fallbacks[] = {
    {"SETUP_STR_NOOPEN", IDS_NOOPEN},
    {"SETUP_DLL_MEM_CF", IDS_MEM_COMPONENT_FILE},
    {"SETUP_DLL_MEM_CL", IDS_MEM_COMPONENT_LIST},
    {"SETUP_DLL_MEM_SL", IDS_MEM_STRING_LIST},
    {"SETUP_DLL_MEM_FL", IDS_MEM_FILE_LIST},
    {"SETUP_DLL_MEM_LL", IDS_MEM_LINE_LIST},
    {"SETUP_DLL_MEM_RL", IDS_MEM_RESULT_LIST},
    {"SETUP_DLL_MEM_VL", IDS_MEM_VARIABLE_LIST},
};

DLink *strings; // null until a file is read

bool report_no_memory()
{
    support_error_box("Out of memory for string list.");
    return false;
}

bool append_entry(const char *token, std::string_view text)
{
    const size_t count = text.size() + stored_terminators;
    auto *entry = cmem_new<StringEntry>(count);
    if (!entry)
        return false;
    copy_text(entry->token, token);
    entry->count = count;
    text.copy(entry->text(), text.size());
    dlink_append(strings, entry);
    return true;
}

bool read_entries(ScannerInfo *scanner, const char *path)
{
    if (!scan_open_file(scanner, path)) {
        support_error_box("Cannot open support file %s.", path);
        return false;
    }
    string_parser parser(scanner);
    while (parser.next_entry())
        if (!append_entry(parser.token(), parser.text()))
            return report_no_memory();
    if (parser.format_error())
        support_error_box(
            "Error reading file %s.  The line format for the file must be as follows:\n"
            "<token>=##<string>##\nFor example:\nHELP_TEXT=##This is help.##",
            path);
    return !parser.format_error();
}

int copy_entry_text(StringEntry &entry, char *buffer, int size)
{
    if (entry.count < size) {
        std::memcpy(buffer, entry.text(), entry.count);
        return entry.count;
    }
    const int copied = size - cut_terminators;
    std::memcpy(buffer, entry.text(), copied);
    std::memset(buffer + copied, 0, cut_terminators);
    return copied;
}

bool copy_fallback_text(const char *token, char *buffer, int size)
{
    for (const auto &fallback : fallbacks)
        if (same_text(fallback.token, token))
            return load_resource_string(fallback.resource, buffer, size - 1);
    return false;
}

} // namespace

int __stdcall DLLReadStringFile(const char *path)
{
    if (!dlink_ensure<StringEntry>(strings))
        return report_no_memory();
    ScannerInfo scanner;
    scan_init(&scanner, nullptr, nullptr);
    const bool read = read_entries(&scanner, or_empty(path));
    scan_close(&scanner);
    return read;
}

int __stdcall DLLGetTagString(const char *token, char *buffer, int size)
{
    if (!buffer || size <= cut_terminators)
        return copy_text(buffer, size, "");
    const auto has_token = [&](const StringEntry &entry) { return same_text(entry.token, token); };
    if (auto *entry = dlink_find<StringEntry>(strings, has_token))
        return copy_entry_text(*entry, buffer, size);
    if (copy_fallback_text(token, buffer, size))
        return 0;
    copy_text(buffer, size, token);
    return string_not_found;
}

int __stdcall DLLGetNextTagAndString(char *token, char *text, int first)
{
    if (!strings)
        return 0;
    if (first)
        dlink_rewind(strings);
    auto *entry = static_cast<StringEntry *>(first ? strings->head : dlink_next(strings));
    copy_text(token, string_token_size, entry ? entry->token : "");
    copy_text(text, string_buffer_size, entry ? entry->text() : "");
    return entry != nullptr;
}

int __stdcall DLLCloseStringFile()
{
    dlink_destroy(std::exchange(strings, nullptr), nullptr);
    return 1;
}

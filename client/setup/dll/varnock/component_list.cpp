// The component list: one process-wide list in the order of the component file, read through the
// record matcher with the file's fixed layout. The engine holds its entries as handles.
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/common/c_src/memory/cmem.h"
#include "client/setup/dll/varnock/bom.h"
#include "client/setup/dll/varnock/component_line.h"
#include "client/setup/dll/varnock/components.h"
#include "client/setup/dll/varnock/line_reader.h"
#include "client/setup/dll/varnock/record_query.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

namespace
{

constexpr char layout_template[] = "{type},{name},{description},{compact},{custom},{typical},"
                                   "{include_size},{size},{special_flags},{comment},{hidden}";
constexpr char layout_defaults[] = "description=<none>,compact=true,custom=true,typical=true,"
                                   "include_size=true,size=0,special_flags=<none>,"
                                   "comment=<none>,hidden=false";

DLink *components;
// The names of the values that follow the fixed layout in a filled line, by commas.
char extra_names[unknown_fields_size];

bool create_list()
{
    if (dlink_ensure<ComponentEntry>(components))
        return true;
    setup_error_box("SETUP_DLL_MEM_CL");
    return false;
}

// A new pass of the selected walk; false when there is no list.
bool start_pass()
{
    if (!components)
        return false;
    dlink_rewind(components);
    for (auto *entry = static_cast<ComponentEntry *>(components->head); entry; entry = entry->next)
        entry->returned = false;
    return true;
}

ComponentEntry *next_entry()
{
    return components ? static_cast<ComponentEntry *>(dlink_next(components)) : nullptr;
}

ComponentEntry *next_entry_that(auto wanted)
{
    ComponentEntry *entry;
    while ((entry = next_entry()) && !wanted(*entry)) {
    }
    return entry;
}

void for_each_selected(auto visit)
{
    start_pass();
    while (ComponentEntry *entry = DLLGetNextSelectedComponent())
        visit(*entry);
}

bool read_component_file(const char *path, const std::string &extra_template,
                         const std::string &extra_defaults)
{
    if (!create_list())
        return false;
    BufferedFile reader;
    if (!bfile_new(&reader, or_empty(path))) {
        setup_error_box("SETUP_STR_NOOPEN", or_empty(path));
        return false;
    }
    bool read = false;
    try {
        const QgrepSources sources{reader_line_source,
                                   [](const char *line, void *) { DLLComponentPuts(line); },
                                   nullptr, &reader};
        read = qgrep_run(sources, (layout_template + extra_template).c_str(),
                         (layout_defaults + extra_defaults).c_str(), "");
    } catch (const std::bad_alloc &) {
    }
    bfile_close(&reader);
    if (!read)
        setup_error_box("SETUP_DLL_MEM_CF");
    return read;
}

template <size_t Size>
int copy_field(const ComponentEntry *entry, char *buffer, int size,
               const char (ComponentEntry::*field)[Size])
{
    copy_text(buffer, size, entry ? entry->*field : "");
    return entry != nullptr;
}

int two_pass_failure(int step)
{
    qgrep_collect_unknown_fields(false);
    return step;
}

} // namespace

std::string comp_selected_tag_list()
{
    std::string tags;
    bool first = true;
    for_each_selected([&](const ComponentEntry &entry) {
        if (!std::exchange(first, false))
            tags += '|';
        tags += entry.name;
    });
    return tags;
}

int __stdcall DLLCreateComponentList()
{
    return create_list();
}

int __stdcall DLLReadComponentFile(const char *path)
{
    extra_names[0] = '\0';
    return read_component_file(path, "", "");
}

int __stdcall DLLReadTessorkitComponentFile(const char *path)
try {
    if (!DLLSetBuildListOfUnknownFieldsFlag(1))
        return two_pass_failure(step_collect_on);
    if (!DLLCloseComponentFile())
        return two_pass_failure(step_first_close);
    if (!DLLReadComponentFile(path))
        return two_pass_failure(step_first_read);
    char names[unknown_fields_size];
    if (!DLLGetListOfUnknownFields(names))
        return two_pass_failure(step_fetch_fields);
    if (!DLLSetBuildListOfUnknownFieldsFlag(0))
        return step_collect_off;
    if (!DLLCloseComponentFile())
        return step_second_close;

    std::string extra_template, extra_defaults;
    const std::string_view list = names;
    for (size_t n = 1; !list_item(list, n).empty(); n++) {
        const std::string name(list_item(list, n));
        extra_template += ",{" + name + "}";
        extra_defaults += "," + name + "=<none>";
    }
    copy_text(extra_names, names);
    return read_component_file(path, extra_template, extra_defaults) ? 0 : step_second_read;
} catch (const std::bad_alloc &) {
    setup_error_box("SETUP_DLL_MEM_CF");
    return two_pass_failure(step_second_read);
}

void __stdcall DLLComponentPuts(const char *filled_line)
{
    if (!create_list())
        return;
    auto *entry = cmem_new<ComponentEntry>();
    if (!entry)
        return setup_error_box("SETUP_DLL_MEM_CF");
    entry->selected = true;
    parse_component_line(*entry, or_empty(filled_line), extra_names);
    dlink_append(components, entry);
}

int __stdcall DLLCloseComponentFile()
{
    dlink_destroy(std::exchange(components, nullptr), nullptr);
    return 1;
}

int __stdcall DLLFirstComponent()
{
    if (start_pass())
        return 1;
    setup_error_box("SETUP_DLL_NO_COMPONENTS");
    return 0;
}

ComponentEntry *__stdcall DLLGetNextComponent()
{
    return next_entry();
}

ComponentEntry *__stdcall DLLGetNextVisibleComponent()
{
    return next_entry_that([](const ComponentEntry &entry) { return entry.visible; });
}

ComponentEntry *__stdcall DLLGetNextSelectedComponent()
{
    ComponentEntry *found = next_entry_that(
        [](const ComponentEntry &entry) { return entry.selected && !entry.returned; });
    // A component in several branches is reported once a pass.
    for (ComponentEntry *later = found ? found->next : nullptr; later; later = later->next)
        if (same_text(later->name, found->name))
            later->returned = true;
    return found;
}

int __stdcall DLLGetComponentSize(const ComponentEntry *entry)
{
    return entry ? entry->size : 0;
}

int __stdcall DLLGetComponentType(const ComponentEntry *entry)
{
    return entry ? entry->level : 0;
}

int __stdcall DLLGetComponentSelected(const ComponentEntry *entry)
{
    return entry && entry->selected;
}

int __stdcall DLLGetComponentHidden(const ComponentEntry *entry)
{
    return entry && !entry->visible;
}

int __stdcall DLLCheckComponentFlags(const ComponentEntry *entry, int mask)
{
    return entry && (entry->flags & static_cast<uint32_t>(mask)) != 0;
}

int __stdcall DLLSetComponentSelected(ComponentEntry *entry, int selected)
{
    if (!entry)
        return 0;
    for (ComponentEntry *branch = entry;
         branch && (branch == entry || branch->level > entry->level); branch = branch->next)
        branch->selected = selected != 0;
    return 1;
}

int __stdcall DLLGetComponentTag(const ComponentEntry *entry, char *buffer, int size)
{
    return copy_field(entry, buffer, size, &ComponentEntry::name);
}

int __stdcall DLLGetComponentDescTag(const ComponentEntry *entry, char *buffer, int size)
{
    return copy_field(entry, buffer, size, &ComponentEntry::description);
}

int __stdcall DLLGetComponentCommentTag(const ComponentEntry *entry, char *buffer, int size)
{
    return copy_field(entry, buffer, size, &ComponentEntry::comment);
}

int __stdcall DLLGetComponentSpecialFlags(const ComponentEntry *entry, char *buffer, int size)
{
    return copy_field(entry, buffer, size, &ComponentEntry::special_flags);
}

int __stdcall DLLGetComponentUnknownData(const ComponentEntry *entry, char *buffer, int size)
{
    return copy_field(entry, buffer, size, &ComponentEntry::extra);
}

int __stdcall DLLGetComponentNameDesc(const ComponentEntry *entry, char *name, char *description,
                                      int size)
{
    copy_text(name, size, "");
    copy_text(description, size, "");
    if (!entry)
        return 0;
    if (name)
        DLLGetTagString(entry->name, name, size);
    if (description && entry->description[0] != '\0')
        DLLGetTagString(entry->description, description, size);
    return 1;
}

int __stdcall DLLGetSelectedTags(char *buffer)
{
    bool any = false;
    for_each_selected([&](const ComponentEntry &) { any = true; });
    if (buffer)
        std::strcpy(buffer, any ? "$TAGS$" : "");
    return 1;
}

int __stdcall DLLGetSelectedSpecialFlags(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    size_t length = 0;
    bool fits = true;
    buffer[0] = '\0';
    for_each_selected([&](const ComponentEntry &entry) {
        const std::string_view flags = entry.special_flags;
        const size_t separator = length > 0;
        if (!fits || flags.empty())
            return;
        if (length + separator + flags.size() + 1 > static_cast<size_t>(size)) {
            fits = false;
            return;
        }
        if (separator)
            buffer[length++] = '|';
        length += flags.copy(buffer + length, flags.size());
        buffer[length] = '\0';
    });
    return fits;
}

int __stdcall DLLCalculateComponentSize(ComponentEntry *entry)
{
    if (!entry)
        return 0;
    int64_t total = bom_component_size(entry->name);
    for (ComponentEntry *child = entry->next; child && child->level > entry->level;
         child = child->next)
        if (child->level == entry->level + 1 && !child->visible &&
            (child->flags & flag_include_size))
            total += DLLCalculateComponentSize(child);
    entry->size = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return entry->size;
}

int __stdcall DLLExtractNameOfUnknownFld(char *buffer, int n, const char *names)
{
    const std::string_view name = n > 0 ? list_item(or_empty(names), n) : "";
    if (buffer)
        buffer[name.copy(buffer, extracted_name_size - 1)] = '\0';
    return 1;
}

// The dialog sequence, and the custom actions that its entries bind from other libraries.
#include "client/setup/dll/common/bind_export.h"
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/common/c_src/memory/cmem.h"
#include "client/setup/dll/common/custom_action.h"
#include "client/setup/dll/varnock/components.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <new>
#include <string>

struct DialogEntry {
    DialogEntry *prev;
    DialogEntry *next;
    int type;                                  // a dialog_type, or whatever the engine passed
    char tag_filter[dialog_tag_size];          // the component that makes the dialog apply
    char name[dialog_name_size];               // need not be unique
    dialog_phase phase;                        // in which the walks return it
    bool enabled;                              // kept for the engine
    char library_path[dialog_library_size];    // as the engine gave it
    HMODULE library;                           // of the custom types
    char first_text[dialog_first_text_size];   // the engine's own data
    char second_text[dialog_second_text_size]; // likewise
    decltype(&CustomCallback) callback;        // of dialog_custom_callback
    decltype(&CustomDialog) dialog;            // of dialog_custom_dialog
};

namespace
{

constexpr int any_type = 0;

DLink *dialogs;

int report_no_memory()
{
    setup_error_box("SETUP_STR_NOMEM_DLG");
    return 0;
}

dialog_phase parse_phase(const char *text)
{
    static constexpr struct {
        const char *text;
        dialog_phase phase;
    } phases[] = {{"init", phase_init},
                  {"exit", phase_exit},
                  {"before_copy", phase_before_copy},
                  {"after_copy", phase_after_copy}};

    for (const auto &known : phases)
        if (same_text(known.text, text))
            return known.phase;
    return phase_unknown;
}

void free_dialog(void *element)
{
    if (const HMODULE library = static_cast<DialogEntry *>(element)->library)
        FreeLibrary(library);
    cmem_free(element);
}

// Returns the token of the failure, or null when the entry has all that its type needs.
const char *bind_custom_action(DialogEntry &entry, const char *library_path)
{
    if (entry.type != dialog_custom_dialog && entry.type != dialog_custom_callback)
        return nullptr;
    // A path that was cut would name some other file.
    if (same_text(entry.library_path, library_path))
        entry.library = LoadLibraryA(entry.library_path);
    if (!entry.library)
        return "SETUP_STR_NOCUSTOMLOAD";

    if (entry.type == dialog_custom_dialog) {
        entry.dialog = BIND_EXPORT(entry.library, CustomDialog);
        return entry.dialog ? nullptr : "SETUP_STR_NOCUSTOMDLG";
    }
    entry.callback = BIND_EXPORT(entry.library, CustomCallback);
    return entry.callback ? nullptr : "SETUP_STR_NOCUSTOMCALLBACK";
}

DialogEntry *find_dialog_by_name(const char *name)
{
    if (!dlink_ensure<DialogEntry>(dialogs))
        report_no_memory();
    return dlink_find<DialogEntry>(
        dialogs, [&](const DialogEntry &entry) { return same_text(entry.name, name); });
}

int set_enabled(const char *name, bool enabled)
{
    DialogEntry *entry = find_dialog_by_name(name);
    if (entry)
        entry->enabled = enabled;
    return entry != nullptr;
}

std::string framed(const std::string &tags)
{
    return '|' + tags + '|';
}

bool applies(const DialogEntry &entry, int phase, const std::string &tags)
{
    return entry.phase == phase && (phase == phase_init || phase == phase_exit ||
                                    tags.find(framed(entry.tag_filter)) != tags.npos);
}

// The first entry that applies, from `entry` on along the given link.
DialogEntry *walk(DialogEntry *entry, DialogEntry *DialogEntry::*link, int type, int phase,
                  const char *tag_list)
try {
    const std::string tags =
        same_text(tag_list, "$TAGS$") ? framed(comp_selected_tag_list()) : or_empty(tag_list);
    for (; entry; entry = entry->*link)
        if ((type == any_type || entry->type == type) && applies(*entry, phase, tags))
            return entry;
    return nullptr;
} catch (const std::bad_alloc &) {
    report_no_memory();
    return nullptr;
}

} // namespace

int __stdcall DLLAddDialog(int type, const char *name, const char *phase, const char *enabled,
                           const char *library_path, const char *first_text,
                           const char *second_text, const char *tag_filter)
{
    auto *entry = dlink_ensure<DialogEntry>(dialogs) ? cmem_new<DialogEntry>() : nullptr;
    if (!entry)
        return report_no_memory();
    entry->type = type;
    entry->phase = parse_phase(phase);
    entry->enabled = same_text(enabled, "true");
    copy_text(entry->name, name);
    copy_text(entry->library_path, library_path);
    copy_text(entry->first_text, first_text);
    copy_text(entry->second_text, second_text);
    copy_text(entry->tag_filter, tag_filter);

    if (const char *failure = bind_custom_action(*entry, library_path)) {
        free_dialog(entry);
        setup_error_box(failure, or_empty(library_path));
        return 0;
    }
    dlink_append(dialogs, entry);
    return 1;
}

int __stdcall DLLRemoveDialogs()
{
    dlink_free_all(dialogs, free_dialog);
    return 1;
}

int __stdcall DLLEnableDialog(const char *name)
{
    return set_enabled(name, true);
}

int __stdcall DLLDisableDialog(const char *name)
{
    return set_enabled(name, false);
}

int __stdcall DLLGetDialogName(const DialogEntry *entry, int *type, char *name, char *library_path,
                               char *first_text, char *second_text)
{
    static constexpr DialogEntry blank{};
    const DialogEntry &fields = entry ? *entry : blank;
    if (type)
        *type = fields.type;
    copy_text(name, dialog_name_size, fields.name);
    copy_text(library_path, dialog_library_size, fields.library_path);
    copy_text(first_text, dialog_first_text_size, fields.first_text);
    copy_text(second_text, dialog_second_text_size, fields.second_text);
    return entry != nullptr;
}

DialogEntry *__stdcall DLLNextDialog(DialogEntry *entry, int phase, const char *tags)
{
    if (!dialogs)
        return entry;
    auto *start = entry ? entry->next : static_cast<DialogEntry *>(dialogs->head);
    return walk(start, &DialogEntry::next, any_type, phase, tags);
}

DialogEntry *__stdcall DLLPrevDialog(int type_filter, DialogEntry *entry, int phase,
                                     const char *tags)
{
    if (!dialogs)
        return entry;
    auto *start = entry ? entry->prev : static_cast<DialogEntry *>(dialogs->tail);
    return walk(start, &DialogEntry::prev, type_filter, phase, tags);
}

int __stdcall DLLCallFunction(const DialogEntry *entry)
{
    return entry && entry->callback ? entry->callback(entry->name) : custom_action_not_bound;
}

int __stdcall DLLCallDialog(const DialogEntry *entry, int32_t value1, int32_t value2,
                            int32_t value3, int32_t value4)
{
    return entry && entry->dialog ? entry->dialog(entry->name, value1, value2, value3, value4)
                                  : custom_action_not_bound;
}

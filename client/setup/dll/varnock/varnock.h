// varnock.dll, the setup helper library that the installer engine drives.
//
// The functions are exported under their plain names. They keep process-wide state without locks:
// call them from one thread. Unless noted, a result is 1 for success and 0 for failure, and a
// failure that concerns the user has been shown in a message box. A null text counts as empty, and
// a text longer than its field or buffer is cut and terminated.
#pragma once

#include <cstddef>
#include <cstdint>

// Field sizes, terminator included. A buffer that is passed without a size must be this large.
inline constexpr size_t string_token_size = 256;
inline constexpr size_t string_buffer_size = 2048;
inline constexpr size_t variable_name_size = 32;
inline constexpr size_t variable_value_size = 256;
inline constexpr size_t dialog_name_size = 64;
inline constexpr size_t dialog_tag_size = 64;
inline constexpr size_t dialog_library_size = 128;
inline constexpr size_t dialog_first_text_size = 30;
inline constexpr size_t dialog_second_text_size = 66;

enum dialog_type {
    dialog_plain = 0,           // the engine's own; so is any unknown type
    dialog_custom_dialog = 1,   // a library's CustomDialog
    dialog_custom_callback = 2, // a library's CustomCallback
};

enum dialog_phase {
    phase_unknown = 0,
    phase_init = 1,
    phase_exit = 2,
    phase_before_copy = 3,
    phase_after_copy = 4,
};

// Results besides 1 and 0.
inline constexpr int string_not_found = -1;
inline constexpr int variable_not_found = -1;
inline constexpr int custom_action_not_bound = -2;

struct DialogEntry; // valid until DLLRemoveDialogs

extern "C" {

// String files

// Adds the file's TOKEN=##text## entries behind those read before. A failure keeps what was read.
int __stdcall DLLReadStringFile(const char *path);

// Copies the token's earliest text with three zero bytes and returns the number of bytes copied.
// Failing that it copies the library's own text for the token and returns 0, or the token itself
// and returns string_not_found. A size below 3 gives no text and 0.
int __stdcall DLLGetTagString(const char *token, char *buffer, int size);

// Lists the entries; 0 after the last. `first` rewinds and copies the first entry without stepping
// over it, so the next call copies it again.
int __stdcall DLLGetNextTagAndString(char *token, char *text, int first);

int __stdcall DLLCloseStringFile();

// Variables, whose names are case-sensitive

int __stdcall DLLSetVariable(const char *name, const char *value);

// Returns the length copied, or variable_not_found.
int __stdcall DLLGetVariable(const char *name, char *buffer, int size);

int __stdcall DLLDeleteVariable(const char *name);

// Replaces variable names in the text by their values, also within values; where names overlap,
// the variable set first wins. The text never grows beyond string_buffer_size, and values that
// lead round in a circle are followed a limited number of times.
int __stdcall DLLReplaceVariables(char *text);

// The dialog sequence

// Appends an entry. For the custom types it loads the library and binds its function; a path that
// does not fit into dialog_library_size is refused.
int __stdcall DLLAddDialog(int type, const char *name, const char *phase, const char *enabled,
                           const char *library_path, const char *first_text,
                           const char *second_text, const char *tag_filter);

int __stdcall DLLRemoveDialogs();

// The flag is kept for the engine: the walks return disabled entries too.
int __stdcall DLLEnableDialog(const char *name);
int __stdcall DLLDisableDialog(const char *name);

int __stdcall DLLGetDialogName(const DialogEntry *entry, int *type, char *name, char *library_path,
                               char *first_text, char *second_text);

// The nearest entry of the phase after or before `entry` (null: from that end of the sequence), or
// null. Outside the init and exit phases its tag filter must be in `tags`, a list of the form
// "|tag|tag|", or "$TAGS$" for the selected components. A type filter of 0 accepts every type.
DialogEntry *__stdcall DLLNextDialog(DialogEntry *entry, int phase, const char *tags);
DialogEntry *__stdcall DLLPrevDialog(int type_filter, DialogEntry *entry, int phase,
                                     const char *tags);

// The result of the entry's custom action, or custom_action_not_bound.
int __stdcall DLLCallFunction(const DialogEntry *entry);
int __stdcall DLLCallDialog(const DialogEntry *entry, int32_t value1, int32_t value2,
                            int32_t value3, int32_t value4);
}

// System helpers. The handles are the platform's window and registry key handles, declared here so
// that this header needs no platform header.
struct HWND__;
struct HKEY__;

// Buffers that the system helpers fill without a size argument.
inline constexpr size_t system_text_size = 256;

// Results of the two Path helpers.
inline constexpr int path_done = 0; // also when there was nothing to do
inline constexpr int path_failed = 1;

extern "C" {

// The process environment. DLLPutEnv takes "name=value" and returns 0, or -1 on failure.
int __stdcall DLLPutEnv(const char *assignment);
const char *__stdcall DLLGetEnv(const char *name); // null when unset
// Sets PATH to the current path, ";" and the directory; 0, or -1.
int __stdcall DLLAddToPath(const char *directory, const char *current_path);

// The current user's Path value. A directory is present when it equals one of the entries,
// regardless of letter case. The value keeps its type; a new one is a plain string.
int __stdcall DLLAddDirToRegPath(const char *directory);      // in front, unless present
int __stdcall DLLDeleteDirFromRegPath(const char *directory); // with the empty entries

// The Win32 error code of opening the subkey or of deleting the value; 0 on success.
int __stdcall DLLRegDBDeleteValue(HKEY__ *root, const char *subkey, const char *value_name);

// The product values of HKLM\SOFTWARE\Bexmoor\Bexmoor ORDBMS, in buffers of system_text_size.
// A value that is not a string or does not fit counts as missing. Returns 1 when the parameter
// file was read; the other two have defaults. Without the key all three are left as they are.
int __stdcall DLLGetRegDB(char *parameter_file, char *client_home, char *server);
// Writes the non-empty arguments that differ from the stored values; 1, or 0 on a failure.
int __stdcall DLLInstallRegDB(const char *parameter_file, const char *client_home,
                              const char *server);

// Installs or reconfigures the service "Bexmoor <name>" for a product directory, or removes it
// for "remove". 0, or 1 with the reason in the error buffer (system_text_size).
int __stdcall DLLInstallServices(const char *name, const char *directory, const char *,
                                 const char *, const char *parameter_file, const char *,
                                 const char *, char *error);

// Names, in buffers of system_text_size. DLLGetUserName returns non-zero on success; the size is
// that of the buffer on the way in and what the platform reports on the way out.
int __stdcall DLLGetUserName(char *buffer, unsigned long *size);
// 1, or 0 with the reason in the error buffer.
int __stdcall DLLGetHostName(char *host_name, char *full_name, char *error);

// The help system; each returns the help call's result. An empty context opens the contents.
int __stdcall DLLHelp(HWND__ *window, const char *help_file, const char *context);
int __stdcall DLLHelpClose(HWND__ *window);

// The open-file dialog, whose Help button opens the help file at the context. The owner and title
// are those of the first call; later calls start in the directory of `directory`, taken as a path.
// 1 with the chosen path in the buffer (system_text_size), or 0 when cancelled.
int __stdcall DLLBrowse(HWND__ *owner, const char *title, char *path, const char *directory,
                        const char *file_name, const char *help_file, const char *help_context);
}

// Components, bills of materials and record queries

inline constexpr size_t unknown_fields_size = 2048; // DLLGetListOfUnknownFields
inline constexpr size_t extracted_name_size = 256;  // DLLExtractNameOfUnknownFld

// Results of DLLReadTessorkitComponentFile besides 0: the step that failed.
enum two_pass_step {
    step_collect_on = -1,
    step_first_close = -2,
    step_first_read = -3,
    step_fetch_fields = -4,
    step_collect_off = -5,
    step_second_close = -6,
    step_second_read = -7,
};

struct ComponentEntry; // valid until DLLCloseComponentFile
struct DLink;          // a result list, valid until DLLDestroyResults

extern "C" {

// Record queries. While switched on, each query collects the names of the record fields that its
// template does not name; DLLGetListOfUnknownFields copies them as a comma-separated list.
int __stdcall DLLSetBuildListOfUnknownFieldsFlag(int on);
int __stdcall DLLGetListOfUnknownFields(char *buffer);

// The component list, one for the process, in the order of the component file. Its walks and
// accessors take a missing list for an empty one and a null entry for one without fields: a
// number is then 0 and a text empty.
int __stdcall DLLCreateComponentList();
int __stdcall DLLReadComponentFile(const char *path);
// Reads the file twice, the second time keeping the fields that the layout lacks as extra data.
// Returns 0 or a two_pass_step.
int __stdcall DLLReadTessorkitComponentFile(const char *path);
void __stdcall DLLComponentPuts(const char *filled_line);
int __stdcall DLLCloseComponentFile();

// Starts a walk and a new pass of DLLGetNextSelectedComponent, which returns a name found in
// several branches once.
int __stdcall DLLFirstComponent();
ComponentEntry *__stdcall DLLGetNextComponent();
ComponentEntry *__stdcall DLLGetNextVisibleComponent();
ComponentEntry *__stdcall DLLGetNextSelectedComponent();

int __stdcall DLLGetComponentSize(const ComponentEntry *entry); // bytes
int __stdcall DLLGetComponentType(const ComponentEntry *entry); // 0 top, 1 sub, 2 sub-sub
int __stdcall DLLGetComponentSelected(const ComponentEntry *entry);
int __stdcall DLLGetComponentHidden(const ComponentEntry *entry);
// 1 compact, 2 custom, 4 typical, 8 include_size.
int __stdcall DLLCheckComponentFlags(const ComponentEntry *entry, int mask);
// Also for the entry's sub- and sub-sub-components.
int __stdcall DLLSetComponentSelected(ComponentEntry *entry, int selected);

int __stdcall DLLGetComponentTag(const ComponentEntry *entry, char *buffer, int size);
int __stdcall DLLGetComponentDescTag(const ComponentEntry *entry, char *buffer, int size);
int __stdcall DLLGetComponentCommentTag(const ComponentEntry *entry, char *buffer, int size);
int __stdcall DLLGetComponentSpecialFlags(const ComponentEntry *entry, char *buffer, int size);
int __stdcall DLLGetComponentUnknownData(const ComponentEntry *entry, char *buffer, int size);
// The texts of the name and description tags, through DLLGetTagString.
int __stdcall DLLGetComponentNameDesc(const ComponentEntry *entry, char *name, char *description,
                                      int size);

// "$TAGS$" when some component is selected, else empty. A walk in progress must start again.
int __stdcall DLLGetSelectedTags(char *buffer);
// The selected components' special flags joined by "|"; 0 when they do not fit.
int __stdcall DLLGetSelectedSpecialFlags(char *buffer, int size);
// The sizes that the bill of materials gives for the component and for its hidden sub-components
// with include_size; stored in the entry. Sizes are held at 2,147,483,647 bytes.
int __stdcall DLLCalculateComponentSize(ComponentEntry *entry);
// The n-th name (from 1) of a comma-separated list, or empty.
int __stdcall DLLExtractNameOfUnknownFld(char *buffer, int n, const char *names);

// Bills of materials, one list of lines for the process. With `identifiers` each line loses its
// trailing white space and gets ",pointer=<identifier>", which DLLDeleteBomLine takes.
int __stdcall DLLReadBomFile(const char *path, int identifiers);
// Text that names no loaded line changes nothing. Always 1.
int __stdcall DLLDeleteBomLine(const char *identifier);
int __stdcall DLLCleanBomFileBuffer();

// Result lists. A query runs over the loaded lines; a null list reads as an empty one.
DLink *__stdcall DLLQueryBomData(const char *defaults, const char *query,
                                 const char *template_text);
DLink *__stdcall DLLStartResults();
int __stdcall DLLFirstResult(DLink *list);
int __stdcall DLLGetNextResult(DLink *list, char *buffer, int size);
int __stdcall DLLDestroyResults(DLink *list);

// A sorted copy of a text file, one for the process, for prefix lookups.
int __stdcall DLLFileSort(const char *path);
int __stdcall DLLFindRow(const char *prefix);

// Credits the files of extension packages in <install dir>\uninstall\uninstall.bom to their
// package, keeping the previous file as uninstall.bom.old. The install directory is the current
// user's DUDODAZAVUD in Software\Delvanta\Environment. On failure the file is as it was.
int __stdcall DLLUpdateBomFile();
}

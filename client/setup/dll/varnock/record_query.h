// The record matcher ("qgrep" in its messages). It reads records of comma-separated name=value
// fields from a line source, keeps those that satisfy a query of AND groups joined by "or", and
// hands a template filled from each kept record to a sink.
//
// Records:   type=com,name=core,size=12      a line; a backslash at its end joins the next one
//            #comment                        skipped, as is an empty record, but counted
// Values:    a=x|y (alternatives), a=!x (negated)
// Query:     a=1, b=2, or, not, c=3          terms; "and" is ignored
// Template:  {name} a field, else its default; {$input$} the whole record
//
// Malformed words and values are shown in "Support DLL Error" boxes and the run goes on. No table
// grows beyond its limit: the excess of a record, of the defaults, of the query and of a filled
// template is dropped. The unknown-field list is process-wide, like the rest of the library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct QgrepItem {
    const char *name;  // into a working copy of the text it came from
    const char *value; // likewise; empty when the word has no "="
    unsigned flags;    // qgrep_ends_group, qgrep_negated
};

inline constexpr unsigned qgrep_ends_group = 1; // a term that an "or" follows
inline constexpr unsigned qgrep_negated = 2;    // a term after "not", a record value after "!"

inline constexpr size_t qgrep_max_defaults = 100;
inline constexpr size_t qgrep_max_terms = 100;
inline constexpr size_t qgrep_max_fields = 200;
inline constexpr size_t qgrep_record_size = 8192;  // terminator included
inline constexpr size_t qgrep_filled_size = 2048;  // likewise
inline constexpr size_t qgrep_unknown_size = 2048; // likewise

// Delivers the next whole line, its end included, into the buffer: at most room - 1 bytes and a
// terminator, the rest of a longer line dropped. Returns null when there is no line left.
using qgrep_line_source = const char *(*)(char *buffer, size_t room, void *context);
using qgrep_sink = void (*)(const char *filled, void *context);
// The tags of the selected components joined by "|", asked for only when the query has "$TAGS$".
using qgrep_tag_source = std::string (*)();

struct QgrepSources {
    qgrep_line_source lines;
    qgrep_sink sink;
    qgrep_tag_source tags; // may be null: nothing is selected
    void *context;         // passed to both callbacks
};

// Copies a line for a line source and returns the buffer. A line that does not fit is cut, but
// keeps its continuation mark: its record goes on, and no part of it becomes a record of its own.
const char *qgrep_copy_line(char *buffer, size_t room, std::string_view line);

// Null texts count as empty. Returns false only when memory ran out before the first record.
bool qgrep_run(const QgrepSources &sources, const char *template_text, const char *defaults,
               const char *query);

// The query with its first "$TAGS$" replaced by the tags.
std::string qgrep_expand_tags(std::string query, const std::string &tags);

// While switched on, every run collects the names of record fields that its template does not
// name; each run starts a new list. The list is empty while collection is off.
void qgrep_collect_unknown_fields(bool on);
const char *qgrep_unknown_fields();

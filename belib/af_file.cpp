// af files: a text file per thread in the af directory, named by the thread's af id, to which
// reports, hex dumps and stack traces append time-stamped lines. Each line opens and closes the
// file, so that a report cut short by a panic leaves every line it wrote. Code that runs without a
// thread (a tool's pool check) has no af file: its lines go to standard error, as when the file
// cannot be opened, rather than nowhere.
#include "belib/mt_report.h"

#include "belib/af_stream.h"
#include "belib/mt_control.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{

// Writes report text to the current thread's af file, or to standard error when there is no thread
// or the file cannot be opened. The file's name joins the directory from shared memory, or the
// current one, with the id that af_id gives the thread on first use. af_print_line and
// af_write_lines each open the stream, write and close it again, and the other writers end in one
// of these two. Hex dumps are first built as a string and then written line by line.
std::string af_directory()
{
    // The stored address is checked before it is followed; if it fails the check, the file goes to
    // the current directory.
    if (mcb && mcb->af_directory && mt_shm_extent(mcb->af_directory))
        return shm_at<const char>(mcb->af_directory + MT_AF_DIRECTORY_TEXT);
    return ".";
}

// The low 16 bits of the thread id stand above the low 16 bits of the time: thread 5 at time
// 0x65A01234 gives 0x51234, hence the file af.51234.
uint32_t fresh_af_id(int32_t thread_id)
{
    return (static_cast<uint32_t>(thread_id) & 0xFFFF) << 16 |
           (static_cast<uint32_t>(mt_time()) & 0xFFFF);
}

} // namespace

// A thread keeps its first id, so all its lines reach one file. Without a thread nothing is kept,
// and the id is made anew on each call.
uint32_t af_id()
{
    mt_tcb *thread = mt_current_thread();
    if (!thread)
        return fresh_af_id(0);
    if (!thread->af_id) {
        thread->af_id = fresh_af_id(thread->id);
        thread->report_count = 0;
    }
    return thread->af_id;
}

// An empty name means that there is no thread, and af_open takes it as a sign to use standard
// error.
std::string af_file_name()
{
    if (!mt_current_thread())
        return {};
    char name[300];
    std::snprintf(name, sizeof name, "%s/af.%x", af_directory().c_str(), af_id());
    return name;
}

int af_open()
{
    const std::string name = af_file_name();
    const int handle = name.empty() ? 0 : af_stream_open(name.c_str(), "a");
    return handle ? handle : AF_STDERR;
}

// Standard error belongs to the process and stays open; only a handle from af_stream_open is
// closed.
void af_close(int stream)
{
    if (stream != AF_STDERR)
        af_stream_close(stream);
}

void af_print_line(const char *text)
{
    const std::time_t now = mt_time();
    // Stays zero when the time cannot be converted, and the line is then stamped 00:00:00.
    std::tm local{};
    if (const std::tm *converted = std::localtime(&now))
        local = *converted;
    const int stream = af_open();
    const char *line = text ? text : "";
    // AF_STDERR is a marker and not a descriptor handle, so this case needs the overload that
    // takes a FILE.
    if (stream == AF_STDERR)
        af_stream_printf(stderr, "%02d:%02d:%02d  %s\n", local.tm_hour, local.tm_min,
                         local.tm_sec, line);
    else
        af_stream_printf(stream, "%02d:%02d:%02d  %s\n", local.tm_hour, local.tm_min,
                         local.tm_sec, line);
    af_close(stream);
}

// Both values are passed as long, so the format has to use long conversions. The finished text
// goes on as an argument, and a percent sign in it is not read again.
void af_printf(const char *format, long first, long second)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, first, second);
    af_print_line(text);
}

void af_printf(const char *format, const char *first, const char *second)
{
    char text[1024];
    // Null for %s is undefined, so a missing string is printed as an empty one.
    std::snprintf(text, sizeof text, format, first ? first : "", second ? second : "");
    af_print_line(text);
}

// Shows 16 bytes a row and folds repeated rows: 64 equal bytes shown at 0x1000 give the full row
// 00001000, one star line at 00001010, and nothing for the two rows after it.
std::string af_hex_lines(const void *address, uint32_t length, uint32_t shown_address)
{
    const auto *bytes = static_cast<const unsigned char *>(address);
    std::string lines, previous_hex;
    bool starred = false;
    for (uint32_t row = 0; row < length; row += 16) {
        char part[24];
        std::string hex, text;
        for (uint32_t i = row; i < row + 16; i++) {
            if (i < length) {
                std::snprintf(part, sizeof part, "%02x", bytes[i]);
                hex += part;
                text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
            } else {
                // Blanks stand in for the bytes past the end, which keeps the text column of a
                // short last row in line.
                hex += "  ";
            }
            if (i % 4 == 3)
                hex += ' ';
            if (i % 8 == 7)
                text += ' ';
        }
        // The padding is part of the comparison, so a short last row is never taken for a repeat
        // of a full one.
        if (row > 0 && hex == previous_hex) {
            if (!starred) {
                std::snprintf(part, sizeof part, "%0*lx  *\n", 8,
                              static_cast<unsigned long>(shown_address + row));
                lines += part;
            }
            starred = true;
            continue;
        }
        // Ends the run, so that a later repeat gets a star line of its own.
        starred = false;
        previous_hex = hex;
        std::snprintf(part, sizeof part, "%0*lx: ", 8,
                      static_cast<unsigned long>(shown_address + row));
        lines += part + hex + "  " + text + "\n";
    }
    return lines;
}

void af_hex_dump(const char *title, const void *address, uint32_t length)
{
    // The title alone gets a time stamp; the rows are written as they are.
    af_print_line(title);
    const std::string lines =
        af_hex_lines(address, length, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
    af_write_lines(lines);
}

void af_write_lines(const std::string &lines)
{
    const int stream = af_open();
    for (size_t at = 0; at < lines.size();) {
        // A last line without a newline ends at the string's end: "ab\ncd" is written as "ab\n"
        // and then "cd".
        const size_t end = std::min(lines.find('\n', at), lines.size() - 1) + 1;
        // Written singly because af_stream_printf cuts what it formats at 511 characters.
        const std::string line = lines.substr(at, end - at);
        if (stream == AF_STDERR)
            af_stream_printf(stderr, "%s", line.c_str());
        else
            af_stream_printf(stream, "%s", line.c_str());
        at = end;
    }
    af_close(stream);
}

// The pool appears only in the form for a thread, and the value only in the form for a VP.
std::string af_describe_context(const mt_pool *pool, int value)
{
    char text[300];
    const mt_tcb *thread = mt_current_thread();
    const mt_vp *vp = mt_current_vp();
    if (thread)
        // Sessions are not kept by this runtime: every thread is described without one.
        std::snprintf(text, sizeof text, "Thread(%d, %s, %lx, %d)", static_cast<int>(thread->id),
                      thread->name ? thread->name : "noname",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pool)),
                      static_cast<int>(thread->vp_id));
    else if (vp)
        std::snprintf(text, sizeof text, "VP(%d, %d)", static_cast<int>(vp->id), value);
    else
        std::snprintf(text, sizeof text, "pid=%d", static_cast<int>(nt_thread_id()));
    return text;
}

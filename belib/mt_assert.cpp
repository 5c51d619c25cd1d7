// Assertion reports: the log and af lines, the report dump, the diagnostic program, suspension and
// the panic that the report flags ask for.
//
// The diagnostic program's command takes the dump directory as one quoted argument, so that a
// blank or a character of the command processor in it neither splits it nor runs anything.
#include "belib/mt_report.h"

#include "belib/msglog.h"
#include "belib/mt_alarm.h"
#include "belib/mt_control.h"
#include "belib/mt_ex.h"
#include "belib/mt_exec.h"
#include "belib/mt_panic.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

#include <cstdio>
#include <cstring>

namespace
{

// Formats a catalogue text, or keeps it when it does not take these values.
template <typename... Values> std::string message(mt_message number, Values... values)
{
    return format_or_text(mt_message_text(number), values...);
}

// A catalogue text with one text in it; without the catalogue the text follows, so that a report
// keeps what it found.
std::string message_with(mt_message number, const char *value)
{
    const char *text = mt_message_text(number);
    if (format_takes_one(text, "s"))
        return format_or_text(text, value);
    return std::string(text) + ' ' + value;
}

// Without a thread the af lines would only repeat the log's on standard error.
void to_both(const std::string &text, bool printing)
{
    if (!printing)
        return;
    msglog_write(text.c_str());
    if (mt_current_thread())
        af_print_line(text.c_str());
}

// Without the server's settings a report is written rather than lost.
uint32_t report_flags(bool failure)
{
    if (!mt_shm_global)
        return MT_REPORT_PRINT | MT_REPORT_NO_PROGRAM;
    return failure ? mt_shm_global->fail_flags : mt_shm_global->warn_flags;
}

// Reads the field with a bound, since a directory that fills it has no terminator. Without the
// control block or a configured directory, dumps go to the current one.
std::string dump_directory()
{
    if (mcb && mcb->dump_directory[0])
        return std::string(mcb->dump_directory,
                           ::strnlen(mcb->dump_directory, sizeof mcb->dump_directory));
    return ".";
}

// A line of -1 changes what the file argument is: no longer a name but the address of an
// mt_exception_record. Callers have to keep the two together, because the cast below is made on
// the strength of the line alone.
std::string where(const char *file, int line)
{
    char text[300];
    if (line != -1) {
        std::snprintf(text, sizeof text, "\n\t\tFile: %s Line: %d", file ? file : "", line);
        return text;
    }
    const auto *record = reinterpret_cast<const mt_exception_record *>(file);
    if (!record || record->kind == 0)
        return "\n\t\tNo Exception information";
    std::snprintf(text, sizeof text,
                  "\n\t\tException at Addr: 0x%lx, TOS: 0x%lx, FP:0x%lx, Exc: %lx",
                  static_cast<unsigned long>(record->address),
                  static_cast<unsigned long>(record->top),
                  static_cast<unsigned long>(record->frame),
                  static_cast<unsigned long>(record->code));
    return text;
}

// Builds the command as program, kind, quoted dump directory, then the fixed tail. For id 26 with
// no pool, no thread and flags 0 the tail is " af.1a 0 0x0 0 0x0 0 0 0 0 0": the id is
// hexadecimal, the flags decimal. The positions matter, so an absent pool or thread is passed as
// zero, not left out.
void run_diagnostic_program(int kind, uint32_t id, const mt_pool *pool, const mt_tcb *thread,
                            uint32_t flags, bool printing)
{
    if (!mcb || !mcb->report_program || !mt_shm_extent(mcb->report_program))
        return;
    char af_name[16];
    std::snprintf(af_name, sizeof af_name, "af.%x", id);
    char tail[200];
    std::snprintf(tail, sizeof tail, " %s %d 0x%lx %d 0x%lx %lu %d %d %d %d", af_name, 0,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pool)),
                  thread ? static_cast<int>(thread->id) : 0,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(thread)),
                  static_cast<unsigned long>(flags), 0, 0, 0, 0);
    const std::string command = std::string(shm_at<const char>(mcb->report_program)) + ' ' +
                                std::to_string(kind) + ' ' +
                                alarm_cmd_argument(dump_directory()) + tail;
    mt_exec_wait(command.c_str());
    if (printing)
        af_print_line(command.c_str());
}

// Outside the server the mark is the process's own; inside, it is in the root record in shared
// memory. With no root record to ask, the answer is no and the report goes ahead.
bool panic_under_way()
{
    if (!mt_server_mode)
        return mt_panic_mark_outside;
    const user_control_block *root =
        mt_shm_global ? shm_at<user_control_block>(mt_shm_global->user_control) : nullptr;
    return root && root->panic_mark;
}

} // namespace

// Kind 2, under the warning flags. Without the control block the suspend check is null, which
// suspend_checked treats like a check that returned 0.
void assert_warn(mt_message number, const char *detail_1, const char *detail_2, const char *file,
                 int line)
{
    assert_report(2, mt_message_text(number), detail_1, detail_2, nullptr, nullptr,
                  report_flags(false), file, line,
                  mcb ? shm_at<int(char *)>(mcb->suspend_check) : nullptr);
}

// Kind 3, under the failure flags; if these lead to a panic, its text also carries the file, line
// and thread.
void assert_fail(mt_message number, const char *detail_1, const char *detail_2, const char *file,
                 int line)
{
    assert_report(3, mt_message_text(number), detail_1, detail_2, nullptr, nullptr,
                  report_flags(true), file, line,
                  mcb ? shm_at<int(char *)>(mcb->suspend_check) : nullptr);
}

// Only kind 3 takes the failure flags; any other kind, 1 included, takes the warning flags.
void assert_text(int kind, const char *text, const char *detail_1, const char *detail_2,
                 const char *file, int line)
{
    assert_report(kind, text, detail_1, detail_2, nullptr, nullptr, report_flags(kind == 3), file,
                  line, mcb ? shm_at<int(char *)>(mcb->suspend_check) : nullptr);
}

// Writes the report first and acts on it last: title, place and details, then the stack trace or
// diagnostic program, the memory dump, suspension and finally panic. What was found is thus
// already written when the thread stops. The second pool is ignored.
void assert_report(int kind, const char *text, const char *detail_1, const char *detail_2,
                   const mt_pool *pool_1, const mt_pool *, uint32_t flags, const char *file,
                   int line, mt_suspend_check check)
{
    bool printing = true;
    const bool dump = mcb && (mcb->report_flags & MT_REPORT_DUMP);
    if (panic_under_way())
        return;

    mt_tcb *thread = mt_current_thread();
    const uint32_t id = af_id();
    // Kept to 16 bits, so a thread's 65536th report is numbered 0 again. The number goes into the
    // dump's name and the closing line; it advances even for a report that the counter below
    // silences.
    const int count = thread ? static_cast<int>(++thread->report_count & 0xFFFF) : 0;

    if (kind == 1 && mt_shm_global && mt_server_mode) {
        // Limits kind 1 reports in the server. Zero sets no limit and -1 silences them. Starting
        // from 3, two reports pass, the third logs the silencing message and is still written in
        // full, and the fourth returns here.
        int32_t &counter = mt_shm_global->report_counter;
        if (counter == -1)
            return;
        if (counter > 0 && --counter == 0) {
            counter = -1;
            msglog_message(MSG_REPORTS_SILENCED);
        }
    }
    // Turns off only the report's text. The stack trace or program, the dump, the suspension and
    // the panic still follow their own flags.
    if (!(flags & MT_REPORT_PRINT))
        printing = false;

    if (printing && thread) {
        af_print_line("");
        af_print_line(MT_VERSION_BANNER);
    }
    if (printing) {
        to_both(message_with(MSG_REPORT_TITLE, text ? text : ""), true);
        msglog_write(MT_VERSION_BANNER);
    }
    if (dump && thread)
        thread->flags |= MT_THREAD_REPORTING;

    to_both(message(MSG_REPORT_WHO) + af_describe_context(pool_1, 0) + where(file, line),
            printing);
    if (detail_1)
        to_both(message_with(MSG_REPORT_DETAIL_1, detail_1), printing);
    if (detail_2)
        to_both(message_with(MSG_REPORT_DETAIL_2, detail_2), printing);

    const std::string af_name = af_file_name();
    // A stack trace takes the place of the diagnostic program, so MT_REPORT_NO_PROGRAM matters
    // only when no trace is asked for.
    if (flags & MT_REPORT_STACK) {
        msglog_printf("stack trace for pid %d written to %s", static_cast<int>(nt_thread_id()),
                      af_name.c_str());
        stack_dump(thread);
    } else if (!(flags & MT_REPORT_NO_PROGRAM)) {
        run_diagnostic_program(kind, id, pool_1, thread, flags, printing);
    }

    char dump_name[300] = "";
    // The dump depends on the control block's report flags, not on the flags argument. Id 26 and
    // count 2 with no configured directory give "./shmem.1a.2".
    const bool dumps = (kind == 2 || kind == 3) && dump;
    if (dumps)
        std::snprintf(dump_name, sizeof dump_name, "%s/shmem.%x.%d", dump_directory().c_str(),
                      id, count);
    std::string see_also = af_name;
    if (dumps) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ", shmem.%x.%d", id, count);
        see_also += suffix;
    }
    // Names the dump before it is made, so the log points to it even if the dump does not finish.
    to_both(message_with(MSG_REPORT_SEE_ALSO, see_also.c_str()), printing);
    if (dumps)
        report_shm_dump(dump_name);
    if (printing && thread) {
        char end[120];
        std::snprintf(end, sizeof end,
                      "\n------------------ End of assertion failure %d -----------------\n",
                      count);
        af_print_line(end);
    }

    if (flags & (MT_REPORT_SUSPEND_END | MT_REPORT_CHECK_SUSPEND | MT_REPORT_CHECK_PANIC |
                 MT_REPORT_CHECK_GO_ON)) {
        // The record may be read only when the line is -1; the test of the line comes first for
        // that reason. An exception whose record is not of kind 3 skips the check and is simply
        // suspended, unless MT_REPORT_SUSPEND_END is set. The outcome is only added to the flags,
        // so a panic already asked for stays.
        const auto *record = reinterpret_cast<const mt_exception_record *>(file);
        if (line != -1 || (flags & MT_REPORT_SUSPEND_END) || (record && record->kind == 3))
            flags |= mt_suspend_checked(flags, check);
        else
            flags |= MT_REPORT_THEN_SUSPEND;
    }
    if (((kind == 2 || kind == 3) && mcb && (mcb->report_flags & MT_REPORT_SUSPEND)) ||
        (flags & MT_REPORT_THEN_SUSPEND)) {
        // Cleared before parking as well as after, so the thread does not carry the mark while it
        // is suspended here.
        if (thread)
            thread->flags &= ~MT_THREAD_REPORTING;
        msglog_message(MSG_REPORT_SUSPENDED, static_cast<int>(nt_thread_id()));
        mt_suspend_self();
    }
    if (thread)
        thread->flags &= ~MT_THREAD_REPORTING;
    // Reached after a suspension too, once mt_suspend_self returns, so a resumed thread can still
    // panic.
    if (!(flags & MT_REPORT_PANIC))
        return;
    if (kind == 3) {
        char panic_text[1200];
        // With a line of -1 the file argument is a record's address, so the name is left empty
        // rather than printed from it.
        std::snprintf(panic_text, sizeof panic_text, "%s, line %d, thread %d, proc id %d, %s.",
                      line == -1 ? "" : file ? file : "", line,
                      thread ? static_cast<int>(thread->id) : 0, static_cast<int>(nt_thread_id()),
                      text ? text : "");
        mt_panic(panic_text);
    } else {
        mt_panic(text ? text : "");
    }
}

namespace
{
uint32_t suspend_checked(uint32_t flags, mt_suspend_check check);
}

// Runs suspend_checked inside an exception frame that catches everything, and returns the flags
// the caller should add.
uint32_t mt_suspend_checked(uint32_t flags, mt_suspend_check check)
{
    // A throw out of the check or the suspension, a report inside a report, cannot be let go on.
    // Without a thread there is no stack to push on.
    mt_ex_frame *volatile entered = nullptr;
    if (mt_current_thread() && MT_EX_ENTER(entered, MT_EX_ANY, 0)) {
        char forced[120];
        std::snprintf(forced, sizeof forced, "%s %s", "Recursion in thread suspension has forced",
                      "engine termination");
        mt_ex_end(MT_EX_ANY);
        // The panic is raised here rather than returned as a flag. With MT_REPORT_CHECK_SUSPEND
        // the thread parks instead, and 0 adds nothing to the caller's flags if it resumes.
        if (!(flags & MT_REPORT_CHECK_SUSPEND)) {
            mt_panic(forced);
            return 0;
        }
        to_both(forced, true);
        mt_suspend_self();
        return 0;
    }
    const uint32_t result = suspend_checked(flags, check);
    if (entered)
        mt_ex_end(MT_EX_ANY);
    return result;
}

namespace
{

// A check that returns non-zero leads to the suspension below. A missing or failing check returns
// early with what the flags choose: panic, suspension by the caller, or 0 to go on. With
// MT_REPORT_SUSPEND_END alone no check is run.
uint32_t suspend_checked(uint32_t flags, mt_suspend_check check)
{
    const mt_tcb *thread = mt_current_thread();
    const int id = thread ? static_cast<int>(thread->id) : -1;
    char text[1100];
    if (flags & (MT_REPORT_CHECK_SUSPEND | MT_REPORT_CHECK_PANIC | MT_REPORT_CHECK_GO_ON)) {
        char found[256] = "No checks specified";
        if (!check || !check(found)) {
            // The check is given the buffer without its size, so the last byte is terminated here
            // before the text is printed. With no check the initial text stands.
            found[sizeof found - 1] = '\0';
            std::snprintf(text, sizeof text, "Thread ID %d : %s", id, found);
            to_both(text, true);
            // Panic wins when both flags are set; MT_REPORT_CHECK_GO_ON alone yields 0.
            if (flags & MT_REPORT_CHECK_PANIC)
                return MT_REPORT_PANIC;
            return flags & MT_REPORT_CHECK_SUSPEND ? uint32_t{MT_REPORT_THEN_SUSPEND} : 0;
        }
    }
    std::snprintf(text, sizeof text, "Thread ID %d will now be suspended.", id);
    to_both(text, true);
    mt_condition *defunct = nullptr;
    // Without a thread of its own there is nothing to wait on a condition: the caller parks.
    if (!thread || mt_create_condition(&defunct, "defunct") != 0) {
        mt_suspend_self();
        return 0;
    }
    // The condition is known only to this call, and nothing here signals it. Should the wait end,
    // 0 leaves the caller with the flags it already had.
    mt_condition_wait(defunct, nullptr);
    return 0;
}

} // namespace

// Both failures are reported even when the report itself is not printed. A dump that was created
// but not fully written gets a different message in the log than in the af file; any other result
// is silent.
void report_shm_dump(const char *path)
{
    int error;
    const int result = mt_shm_dump_file(path, &error);
    if (result == MT_DUMP_NOT_CREATED) {
        to_both(message(MSG_CANNOT_CREATE_FILE, path, error), true);
    } else if (result == MT_DUMP_NOT_WRITTEN) {
        af_print_line(message(MSG_CANNOT_WRITE_FILE, path, error).c_str());
        msglog_message(MSG_CANNOT_WRITE_DUMP, path, error);
    }
}

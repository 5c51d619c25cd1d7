// Event alarms. The command text lives in a block of the server's global pool while it is started,
// as the server keeps it; a tool outside the server builds it in its own memory instead, since its
// views of the server's memory may be read-only and the pool is the server's.
//
// The re-entry guard and the fatal mark belong to the thread that raises the alarm.
#include "belib/mt_alarm.h"

#include "belib/mt_alarm_seam.h"

#include "belib/msglog.h"
#include "belib/mt_control.h"
#include "belib/mt_exec.h"
#include "belib/mt_options.h"
#include "belib/mt_pool.h"
#include "belib/mt_shm.h"
#include "clientrt/environment.h"
#include "oslib/dizovud.h"
#include "oslib/nt_filio.h"
#include "oslib/nt_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

const alarm_row alarm_class_table[ALARM_CLASS_ROWS] = {
    {1, 1595, 4, "Table failure: '%s';"},
    {2, 1596, 4, "Index failure: '%s';"},
    {3, 1597, 4, "Blob failure: '%s';"},
    {4, 1598, 3, "Chunk is off-line %ld."},
    {5, 1599, 4, "DBSpace is off-line: '%s';"},
    {6, 35500, 4, "Internal Subsystem failure: '%s'"},
    {7, 35501, 4, "Morvel Initialization failure;"},
    {8, 35502, 4, "Physical Restore failed;"},
    {9, 35503, 4, "Physical Recovery failed;"},
    {10, 35504, 4, "Logical Recovery failed;"},
    {11, 35505, 4, "Cannot open Chunk: '%s';"},
    {12, 35506, 3, "Cannot open Dbspace: '%s';"},
    {13, 35507, 2, "Performance Improvement possible;"},
    {14, 35508, 4, "Database failure. '%s';"},
    {15, 35509, 4, "Data Replication failure;"},
    {16, 35510, 2, "Archive completed: '%s';"},
    {17, 35511, 3, "Archive aborted: '%s';"},
    {18, 35512, 2, "Log Backup completed: %ld;"},
    {19, 35513, 3, "Log Backup aborted: %ld;"},
    {20, 35514, 3, "Logical Logs are full -- Backup is needed;"},
    {21, 35515, 3, "Morvel resource overflow: '%s';"},
    {22, 35516, 2, "Long Transaction detected;"},
    {23, 16597, 2, "Logical Log %ld Complete;"},
    {24, 16512, 3, "%s: cannot allocate memory;"},
    {25, 35573, 2, "Internal Subsystem started: '%s'"},
    {0, 1590, 1, "init_alarm(): alarmprog = '%s'"},
};

namespace
{

constexpr int product_class_silenced = 23;

struct alarm_thread_state {
    bool inside;       // an alarm of this thread is starting its programs
    bool fatal_raised; // a fatal alarm was raised on this thread
};
thread_local alarm_thread_state this_thread;

using argument_quote = std::string (*)(const std::string &);

// The program, the severity, the class and the three texts, with every "?" blanked.
std::string alarm_command(const std::string &program, int severity, int alarm_class,
                          const std::string &class_text, const char *message, const char *detail,
                          argument_quote quote)
{
    std::string command = program + ' ' + std::to_string(severity) + ' ' +
                          std::to_string(alarm_class) + ' ' + quote(class_text) + ' ' +
                          quote(message ? message : "") + ' ' + quote(detail ? detail : "");
    std::replace(command.begin(), command.end(), '?', ' ');
    return command;
}

// The root record, when it names the global pool that alarms need.
const user_control_block *root_with_pool()
{
    if (!mt_shm_global)
        return nullptr;
    const auto *root = shm_at<user_control_block>(mt_shm_global->user_control);
    return root && root->global_pool ? root : nullptr;
}

// The command text where the server keeps it: a block of its global pool (pool id 10), or the
// process's memory outside the server. Empty when there is no global pool or no block.
class command_block
{
public:
    explicit command_block(const std::string &command)
    {
        const user_control_block *root = root_with_pool();
        if (!root)
            return;
        if (!mt_server_mode) {
            own_ = command;
            text_ = own_.c_str();
            return;
        }
        pool_ = shm_at<mt_pool>(root->global_pool);
        char *block = static_cast<char *>(mt_shm_malloc(pool_, command.size() + 1, 10));
        if (!block)
            return;
        std::memcpy(block, command.c_str(), command.size() + 1);
        text_ = block;
    }
    command_block(const command_block &) = delete;
    command_block &operator=(const command_block &) = delete;
    ~command_block()
    {
        if (pool_ && text_)
            mt_shm_free(pool_, const_cast<char *>(text_));
    }

    const char *text() const { return text_; }

private:
    mt_pool *pool_ = nullptr;
    std::string own_;
    const char *text_ = nullptr;
};

// Starts "SHELL -c COMMAND" without waiting; the flag is that of mt_exec_nowait.
void start_through_shell(const char *shell, const char *command, int flag)
{
    const std::string script = alarm_sh_argument(command);
    const char *words[] = {shell, "-c", script.c_str(), nullptr};
    int result, error;
    mt_exec_nowait(words, flag, &result, &error);
}

char severity_letter(int severity)
{
    return severity >= 4 ? 'E' : severity == 3 ? 'W' : 'I';
}

} // namespace

void alarm_forget_thread()
{
    this_thread = {};
}

const alarm_row &alarm_row_of(int alarm_class)
{
    for (const alarm_row &row : alarm_class_table)
        if (row.number == alarm_class || row.number == 0)
            return row;
    return alarm_class_table[ALARM_CLASS_ROWS - 1];
}

int alarm_text_has_string(const char *format)
{
    const char *conversion = format ? std::strchr(format, '%') : nullptr;
    return conversion && conversion[1] == 's';
}

std::string alarm_class_text(const alarm_row &row, alarm_name name)
{
    const std::string_view text = row.text;
    const size_t at = text.find('%');
    if (at == text.npos)
        return std::string(text);
    const size_t letter = text.find_first_not_of("l", at + 1);
    const std::string value = name.is_text ? name.text : std::to_string(name.number);
    return std::string(text.substr(0, at)) + value + std::string(text.substr(letter + 1));
}

std::string alarm_cmd_argument(const std::string &text)
{
    // The argument rules of the C runtime: a quote inside is preceded by a backslash, and the
    // backslashes before a quote are doubled. The command runner turns slashes into backslashes,
    // so slashes count as backslashes here.
    std::string quoted = "\"";
    size_t slashes = 0;
    for (const char c : text) {
        if (c == '\\' || c == '/') {
            slashes++;
        } else {
            if (c == '"')
                quoted.append(slashes + 1, '\\');
            slashes = 0;
        }
        quoted += c;
    }
    quoted.append(slashes, '\\');
    quoted += '"';
    return nt_cmd_literal(quoted);
}

std::string alarm_sh_argument(const std::string &text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + '\'';
}

void alarm_run_product_program(int alarm_class, alarm_name name, int severity,
                               const char *message, const char *detail, const alarm_row &row)
{
    const char *device = mt_options.device;
    if (alarm_class == product_class_silenced && device &&
        (std::strcmp(device, "nul") == 0 || std::strcmp(device, "/dev/null") == 0))
        return;
    if (!root_with_pool())
        return;
    const char *product = env_get("DUDODAZAVUD");
    if (!product)
        return;
    const std::string path = std::string(product) + "\\bin\\dlvtalrm.exe";
    if (nt_access(path.c_str(), 0) != 0)
        return;
    const command_block command(alarm_command(alarm_sh_argument(path), severity, alarm_class,
                                              alarm_class_text(row, name), message, detail,
                                              alarm_sh_argument));
    if (command.text())
        start_through_shell("sh", command.text(), -1);
}

void invoke_alarm(int alarm_class, alarm_name name, int severity, const char *message,
                  const char *detail, int wait)
{
    const alarm_row &row = alarm_row_of(alarm_class);
    const std::string class_text = alarm_class_text(row, name);
    if (dizovud_handshake_done())
        dizovud_send_fmt(severity_letter(severity), message, "%s", class_text.c_str(), detail);
    msglog_write(message ? message : "");

    if (this_thread.inside)
        return;
    this_thread.inside = true;
    const bool own_row = row.number == alarm_class;
    if (own_row)
        alarm_run_product_program(alarm_class, name, severity, message, detail, row);

    const char *program = mt_options.alarm_program;
    if (own_row && alarm_class > 0 && program && *program) {
        if (severity == ALARM_SEVERITY_DEFAULT)
            severity = row.severity;
        if (severity != ALARM_SEVERITY_NONE && !this_thread.fatal_raised) {
            const bool fatal = severity == ALARM_SEVERITY_FATAL;
            this_thread.fatal_raised = fatal;
            if (fatal) {
                const command_block command(alarm_command(program, severity, alarm_class,
                                                          class_text, message, detail,
                                                          alarm_cmd_argument));
                if (command.text())
                    mt_exec_wait(command.text());
            } else {
                const command_block command(alarm_command(program, severity, alarm_class,
                                                          class_text, message, detail,
                                                          alarm_sh_argument));
                if (command.text())
                    start_through_shell("/bin/sh", command.text(), wait == 1 ? 0 : -1);
            }
        }
    }
    this_thread.inside = false;
}

void invoke_alarm_fmt(int alarm_class, alarm_name name, int severity, const char *format,
                      long first, long second)
{
    if (alarm_class == 0)
        return;
    char message[960];
    std::snprintf(message, sizeof message, format, first, second);
    invoke_alarm(alarm_class, name, severity, message, nullptr, 0);
}

void invoke_alarm_fmt(int alarm_class, alarm_name name, int severity, const char *format,
                      const char *first, const char *second)
{
    if (alarm_class == 0)
        return;
    char message[960];
    std::snprintf(message, sizeof message, format, first ? first : "", second ? second : "");
    invoke_alarm(alarm_class, name, severity, message, nullptr, 0);
}

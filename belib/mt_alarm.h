// Event alarms: the message log, the message service, and the command lines of the product's and
// the configured alarm program.
//
// Every text that comes from an event is one argument of the alarm program: quoted for the
// program's own argument parsing and escaped for the command processor that starts it, or quoted
// for the shell on the lines handed to "/bin/sh -c". Outside the server the command text is built
// in the process's own memory, never in the server's pool.
#pragma once

#include <cstdint>
#include <string>

// The value of a class text's conversion: a number for the classes whose text takes "%ld", a text
// for those that take "%s". Which one it is travels with it, so a mismatch prints the value.
struct alarm_name {
    alarm_name(long value) : number(value) {}
    alarm_name(int value) : number(value) {}
    alarm_name(const char *value) : is_text(true), text(value ? value : "") {}

    bool is_text = false;
    long number = 0;
    const char *text = "";
};

struct alarm_row {
    int number;          // 0 in the end row
    int message;         // catalogue number
    int severity;        // the default
    const char *text;    // one conversion, "%s" or "%ld", for the name
};

constexpr int ALARM_CLASS_ROWS = 26; // with the end row
extern const alarm_row alarm_class_table[ALARM_CLASS_ROWS];

enum : int {
    ALARM_SEVERITY_DEFAULT = 0,
    ALARM_SEVERITY_NONE = 1, // no program is started
    ALARM_SEVERITY_FATAL = 5,
};

// Logs the message, sends it to the message service, and starts the alarm programs. A wait flag of
// 1 lets the start call wait (its second argument 0), any other value not (-1).
void invoke_alarm(int alarm_class, alarm_name name, int severity, const char *message,
                  const char *detail, int wait);
// 1 when the format's first conversion is "%s".
int alarm_text_has_string(const char *format);
// The message formatted with the two values, then the alarm; class 0 does nothing.
void invoke_alarm_fmt(int alarm_class, alarm_name name, int severity, const char *format,
                      long first, long second);
void invoke_alarm_fmt(int alarm_class, alarm_name name, int severity, const char *format,
                      const char *first, const char *second);
// Starts DUDODAZAVUD\bin\dlvtalrm.exe, when it exists, with the alarm's texts.
void alarm_run_product_program(int alarm_class, alarm_name name, int severity,
                               const char *message, const char *detail, const alarm_row &row);

// The row of a class; the end row for one not in the table.
const alarm_row &alarm_row_of(int alarm_class);
// The row's text with the name in place of its conversion.
std::string alarm_class_text(const alarm_row &row, alarm_name name);
// One argument for a program started through the command processor, and one for the shell.
std::string alarm_cmd_argument(const std::string &text);
std::string alarm_sh_argument(const std::string &text);

// Assertion reports and af files.
//
// A report goes to the message log and to the thread's "assertion failure" file (af file), a
// per-thread text file in the af directory; the report flags in the global header decide what else
// happens: a dump of the shared memory, a stack trace, the diagnostic program, suspension of the
// thread, or a panic. Reports never fail. A missing af file sends its lines to standard error.
#pragma once

#include "belib/mt_messages.h"
#include "belib/mt_pool.h"

#include <cstdint>
#include <string>

// Report flags of the global header's warn_flags and fail_flags.
enum : uint32_t {
    MT_REPORT_PRINT = 0x1,         // write the report to the message log and the af file
    MT_REPORT_THEN_SUSPEND = 0x10, // suspend the thread after the report
    MT_REPORT_SUSPEND_END = 0x20,  // suspend until the end, on the "defunct" condition
    MT_REPORT_CHECK_SUSPEND = 0x40,
    MT_REPORT_CHECK_PANIC = 0x80,
    MT_REPORT_CHECK_GO_ON = 0x100,
    MT_REPORT_PANIC = 0x200,       // bring the server down after the report
    MT_REPORT_STACK = 0x400,       // a stack trace of the thread to its af file
    MT_REPORT_NO_PROGRAM = 0x800,  // do not start the diagnostic program
};

constexpr char MT_VERSION_BANNER[] = "Delvanta Pellum Version 7.30.T    ";

// The suspension check: non-zero when the thread may be suspended; fills the text (256 bytes)
// with what it found otherwise.
using mt_suspend_check = int (*)(char *text);

// An exception as a report describes it (line -1): words 4, 12, 16 and 20 are printed.
struct mt_exception_record {
    uint32_t kind;   // 0 none, 1 to report, 3 for a thread that should be suspended
    uint32_t code;   // exception code
    uint32_t reserved;
    uint32_t address;
    uint32_t frame;  // frame pointer
    uint32_t top;    // top of the stack
};
static_assert(sizeof(mt_exception_record) == 24);

void assert_warn(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line);
void assert_fail(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line);
// Kind 1 (counted), 2 warning, 3 failure. With line -1, file is an mt_exception_record.
void assert_report(int kind, const char *message, const char *detail_1, const char *detail_2,
                   const mt_pool *pool_1, const mt_pool *pool_2, uint32_t flags, const char *file,
                   int line, mt_suspend_check check);
// A warning (2) or failure (3) with the caller's own text and the global header's flags.
void assert_text(int kind, const char *text, const char *detail_1, const char *detail_2,
                 const char *file, int line);
// Flag bits to add to a report's flags.
uint32_t mt_suspend_checked(uint32_t flags, mt_suspend_check check);

// The af id of the current thread, assigned on first use; a fresh one without a thread.
uint32_t af_id();
// "DIR/af.ID" for the current thread; empty without one.
std::string af_file_name();
// The current thread's af stream, opened for appending, or standard error (AF_STDERR).
int af_open();
void af_close(int stream);
constexpr int AF_STDERR = 2;
// One time-stamped line to the current thread's af file; to standard error without a thread.
void af_print_line(const char *text);
// The caller's own format, with two values.
void af_printf(const char *format, long first, long second);
void af_printf(const char *format, const char *first, const char *second);
// The title line and the bytes in lines of 16; a run of lines equal to the one before is one
// star line.
void af_hex_dump(const char *title, const void *address, uint32_t length);
// Lines as they are (no time stamps), each ended by a newline, to the af file.
void af_write_lines(const std::string &lines);
// The lines that af_hex_dump writes after its title, each ended by a newline.
std::string af_hex_lines(const void *address, uint32_t length, uint32_t shown_address);
// Who the report is about: a session's thread, a thread, a VP, or the process.
std::string af_describe_context(const mt_pool *pool, int value);

// The report dump of the shared memory; failures are logged.
void report_shm_dump(const char *path);

struct mt_tcb;
// "(MODULE)SYMBOL", "(MODULE)0xADDRESS" or "(***nosymtab***)0xADDRESS".
const char *symbol_lookup(uint32_t address, const mt_tcb *thread);

// A table of the symbol list in mcb::symbol_tables; shared-memory format.
struct mt_symbol {
    shm_addr address;
    shm_addr name;
};
struct mt_symbol_table {
    uint32_t count;      // of symbols
    uint32_t base_index; // into each VP's module bases, for kind 1
    uint32_t kind;       // 1: addresses relative to the VP's base; other values absolute
    shm_addr module;     // its name
    shm_addr highest;    // highest and lowest address of the module
    shm_addr lowest;
    shm_addr symbols;    // mt_symbol[count], sorted by address
    uint32_t present;    // non-zero when the array is there
    uint32_t reserved;
    shm_addr next;
};
static_assert(sizeof(mt_symbol) == 8);
static_assert(offsetof(mt_symbol_table, module) == 12 && offsetof(mt_symbol_table, lowest) == 20);
static_assert(offsetof(mt_symbol_table, symbols) == 24 && offsetof(mt_symbol_table, present) == 28);
static_assert(offsetof(mt_symbol_table, next) == 36);

// One frame of a stack walk between the stack's lowest and highest address.
struct mt_stack_step {
    uint32_t address;       // return address, 0 when the frame is not on the stack
    std::string symbol;     // "***unknown***" then
    int argument_count;     // 4, or 0 at the end of the walk
    uint32_t arguments[4];  // the words above the return address
    uint32_t next;          // the next frame
    bool more;              // whether the walk goes on with next
};
// The previous step's symbol tells an exception dispatch frame ("_NT_excpt_"), whose fault
// address and saved frame pointer are followed instead.
mt_stack_step stack_walk_step(uint32_t low, uint32_t high, uint32_t frame,
                              const std::string &previous_symbol, const mt_tcb *thread);
// The stacks of the thread to its af file.
void stack_dump(mt_tcb *thread);

/*
 * Carries out the commands that provoke alarms, reports, panics and other failures. Options come
 * first: failure_option collects them in file-wide strings, and apply_failure_options copies some
 * of them into the control block once the server exists. After that failure_command splits the
 * operands, converts them by position, and either calls the runtime directly or hands a closure to
 * on_thread. An unknown command gives an empty optional, so the caller can reject it, while
 * malformed operands throw.
 */
#include "testsupport/simserver/failure_commands.h"

#include "belib/mt_alarm_seam.h"
#include "belib/mt_exec_seam.h"
#include "vortle/server_attach.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace test
{

namespace
{

// mt_options keeps raw pointers into alarm_program and device, so these strings must live as long
// as the runtime may read them.
std::string alarm_program, device, af_dir, dump_dir, report_program;
std::string started; // the text handed to the start call during the command

// Takes the place of the start call: it keeps the command text and launches nothing.
int record_start(const char *command, uintptr_t)
{
    started = command;
    return 0;
}

} // namespace

// A text keeps its opening quote as a marker, loses the closing one and has its escapes resolved:
// the operands 3 "a b" become the two strings 3 and "a b. The marker is how failure_command tells
// the text "7" from the number 7.
std::vector<std::string> split_operands(const std::string &operands)
{
    std::vector<std::string> split;
    for (size_t at = 0; at < operands.size();) {
        if (operands[at] == ' ') {
            at++;
            continue;
        }
        std::string word;
        if (operands[at] != '"') {
            // The last word has no blank after it; find then gives npos, which min turns into the
            // end of the operands.
            const size_t end = std::min(operands.find(' ', at), operands.size());
            split.push_back(operands.substr(at, end - at));
            at = end;
            continue;
        }
        for (at++;; at++) {
            if (at >= operands.size())
                throw std::runtime_error("unterminated text: " + operands);
            char c = operands[at];
            if (c == '"')
                break;
            // Skipping the backslash here keeps an escaped quote from ending the text. Only n
            // changes its meaning; other characters stand for themselves.
            if (c == '\\' && at + 1 < operands.size()) {
                c = operands[++at];
                if (c == 'n')
                    c = '\n';
            }
            word += c;
        }
        split.push_back('"' + word);
        at++;
    }
    return split;
}

bool failure_option(const std::vector<std::string> &arguments, size_t *at)
{
    const std::string &option = arguments[*at];
    std::string *value = option == "--alarm-program"    ? &alarm_program
                         : option == "--device"         ? &device
                         : option == "--af-dir"         ? &af_dir
                         : option == "--dump-dir"       ? &dump_dir
                         : option == "--report-program" ? &report_program
                                                        : nullptr;
    // On a false return *at is unchanged, so the caller can try the same argument as something
    // else. An option without a value makes at() throw.
    if (!value)
        return false;
    *value = arguments.at(++*at);
    // Taken again after each option, since assigning to a string can move its characters.
    mt_options.alarm_program = alarm_program.c_str();
    mt_options.device = device.c_str();
    mt_options.shm_key_lookup = infos_get_shm_key;
    return true;
}

void apply_failure_options(SimulatedServer &server)
{
    mt_options.shm_key_lookup = infos_get_shm_key;
    if (!af_dir.empty()) {
        const shm_addr record = server.store(std::string(MT_AF_DIRECTORY_TEXT, '\0') + af_dir);
        mcb->af_directory = record;
    }
    // A path as long as the array is refused too, to leave room for a terminator. copy() writes
    // none, so the rest of the field has to be zero beforehand.
    if (dump_dir.size() >= sizeof mcb->dump_directory)
        throw std::runtime_error("too long a dump directory");
    dump_dir.copy(mcb->dump_directory, dump_dir.size());
    if (!report_program.empty())
        mcb->report_program = server.store(report_program);
}

std::optional<std::string> failure_command(SimulatedServer &server, const thread_runner &on_thread,
                                           const std::string &command,
                                           const std::string &operands)
{
    const std::vector<std::string> words = split_operands(operands);
    // Gives null for an absent operand, which is how an alarm without DETAIL is passed on. The
    // pointer leads into words and is valid only during this call.
    const auto text = [&](size_t i) -> const char * {
        if (i >= words.size())
            return nullptr;
        if (words[i].empty() || words[i][0] != '"')
            throw std::runtime_error("expected a quoted text: " + operands);
        return words[i].c_str() + 1;
    };
    // Base 0 accepts decimal, 0x and octal forms.
    const auto number = [&](size_t i) { return std::stol(words.at(i), nullptr, 0); };

    if (command == "alarm") {
        if (words.size() < 4)
            throw std::runtime_error("alarm CLASS SEVERITY NAME \"MESSAGE\" [\"DETAIL\"]");
        const alarm_name name = words[2][0] == '"' ? alarm_name(text(2)) : alarm_name(number(2));
        // Cleared first, so an alarm that starts nothing does not answer with the text of an
        // earlier one.
        started.clear();
        mt_exec_nowait_start = record_start;
        alarm_forget_thread();
        invoke_alarm(number(0), name, number(1), text(3), text(4), 0);
        return started;
    }
    if (command == "report-flags") {
        mt_shm_global->warn_flags = number(0);
        mt_shm_global->fail_flags = number(1);
        mcb->report_flags = number(2);
        if (words.size() > 3)
            mt_shm_global->report_counter = number(3);
        return "";
    }
    if (command == "assert") {
        const int kind = number(0);
        const std::string message = text(1);
        // Captured by value: a suspended thread keeps its body after this function has returned,
        // so references to locals would dangle.
        on_thread([kind, message] {
            // Kind 3 goes with the failure flags, the others with the warning flags: after
            // "report-flags 1 2 0", kind 3 passes 2 and kind 2 passes 1.
            assert_report(kind, message.c_str(), "Condition failed (test)", nullptr, nullptr,
                          nullptr, kind == 3 ? mt_shm_global->fail_flags : mt_shm_global->warn_flags,
                          "simserver.c", 42, nullptr);
        });
        return "";
    }
    if (command == "panic") {
        const std::string message = text(0);
        on_thread([message] { mt_panic(message.c_str()); });
        // Reached when the process survived the panic, so the command must not answer ok.
        throw std::runtime_error("the panic returned");
    }
    if (command == "notify") {
        // Read as unsigned, because long has 32 bits on Windows and stol would throw for
        // 0x80000000 and above.
        const auto kind = static_cast<uint32_t>(std::stoul(words.at(0), nullptr, 0));
        const auto value = static_cast<uint32_t>(std::stoul(words.at(1), nullptr, 0));
        auto result = std::make_shared<int>(0); // outlives a suspended thread
        on_thread([kind, value, result] { *result = mt_notify_vps(kind, value); });
        // If the thread was suspended inside the call, this is still the initial 0.
        return std::to_string(*result);
    }
    if (command == "aio-fail") {
        const long span = number(0), requests = number(1);
        on_thread([span, requests] {
            kaio_fail("kaio_bb_unpack(): span (%ld) is < ops (%d)", span, requests, 1695);
        });
        return "";
    }
    if (command == "profile") {
        on_thread([] { mt_profile_toggle(); });
        return "";
    }
    if (command == "callback") {
        auto *entry = static_cast<mt_abort_callback *>(
            mt_shm_malloc(&server.global_pool(), sizeof(mt_abort_callback), 3));
        *entry = {};
        entry->kind = static_cast<uint16_t>(number(0));
        if (entry->kind == MT_ABORT_REMOVE)
            entry->target = server.store(words.at(1));
        else
            entry->target = shm_addr_of(reinterpret_cast<void *>(+[] {
                // Runs later as a plain function pointer, which can capture nothing, so the path
                // comes from the control block at that time.
                const std::string marker = std::string(mcb->log_path) + ".callback";
                if (FILE *file = std::fopen(marker.c_str(), "a")) {
                    std::fputs("called\n", file);
                    std::fclose(file);
                }
                return 3;
            }));
        // The entry is complete before it is linked, and the lock covers both steps of the
        // insertion. New entries go to the head, so the latest one comes first.
        const mt_lock_guard guard(mcb->abort_lock);
        entry->next = mcb->abort_callbacks;
        mcb->abort_callbacks = shm_addr_of(entry);
        return "";
    }
    return std::nullopt;
}

} // namespace test

#include "testsupport/simserver/failure_commands.h"

#include "belib/mt_alarm_seam.h"
#include "belib/mt_exec_seam.h"

#include <stdexcept>

namespace test
{

namespace
{

std::string alarm_program, device;
std::string started; // the text handed to the start call during the command

int record_start(const char *command, uintptr_t)
{
    started = command;
    return 0;
}

} // namespace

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
    std::string *value = option == "--alarm-program" ? &alarm_program
                         : option == "--device"      ? &device
                                                     : nullptr;
    if (!value)
        return false;
    *value = arguments.at(++*at);
    mt_options.alarm_program = alarm_program.c_str();
    mt_options.device = device.c_str();
    return true;
}

std::optional<std::string> failure_command(SimulatedServer &, const std::string &command,
                                           const std::string &operands)
{
    const std::vector<std::string> words = split_operands(operands);
    const auto text = [&](size_t i) -> const char * {
        if (i >= words.size())
            return nullptr;
        if (words[i].empty() || words[i][0] != '"')
            throw std::runtime_error("expected a quoted text: " + operands);
        return words[i].c_str() + 1;
    };
    const auto number = [&](size_t i) { return std::stol(words.at(i), nullptr, 0); };

    if (command == "alarm") {
        if (words.size() < 4)
            throw std::runtime_error("alarm CLASS SEVERITY NAME \"MESSAGE\" [\"DETAIL\"]");
        const alarm_name name = words[2][0] == '"' ? alarm_name(text(2)) : alarm_name(number(2));
        started.clear();
        mt_exec_nowait_start = record_start;
        alarm_forget_thread();
        invoke_alarm(number(0), name, number(1), text(3), text(4), 0);
        return started;
    }
    return std::nullopt;
}

} // namespace test

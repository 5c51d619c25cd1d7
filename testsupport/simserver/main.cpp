// simserver: the simulated server as a program of its own.
//
//   simserver [--segments SIZE,SIZE,...] [--piece-limit SIZE] [--log PATH] [--vps N]
//             [--alarm-program TEXT] [--device TEXT] [COMMAND]...
//
// It carries out the commands among its arguments, then those on standard input, one a line, until
// "exit" or the end of the input. It prints "ok" once it is up and after each command.
//
//   write COUNT      write numbered records         move HEAD TAIL   set the buffer's indexes
//   resize SIZE      new records, the same header   replace SIZE     a whole new buffer
//   sample           write the README's sample      dump PATH        write a dump of the memory
//   register         leave the server's security settings in the registry, for tools run later
//
// and the commands of its pools and message log (pool_commands.h), of its threads
// (thread_commands.h) and of its failure paths (failure_commands.h), which may answer "ok VALUE".
// The threads' runtime is set up with the first of their commands, with N VPs in class 0 (default
// 1); with --vps the first segment is at least 8 MB, for the threads' stacks. A segment added while
// VPs run is announced to them.
// Without --log the message log is standard error.
#include "oslib/oslib.h"
#include "testsupport/server_registry.h"
#include "testsupport/simserver/failure_commands.h"
#include "testsupport/simserver/pool_commands.h"
#include "testsupport/simserver/simulated_server.h"
#include "testsupport/simserver/thread_commands.h"
#include "vortle/trace_names.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace
{

void write_sample(test::SimulatedServer &server)
{
    const auto trace = [&](const char *component, const char *feature, const char *file, int line,
                           const char *format, const std::vector<uint32_t> &arguments) {
        trace_record record = server.record(format, arguments);
        record.component = trace_name_lookup(component, trace_components);
        record.feature = trace_name_lookup(feature, trace_features);
        record.file = server.store(file);
        record.line = line;
        server.control().levels[record.component][record.feature] = TRACE_LITE;
        server.write({record});
    };
    server.control().on = 1;
    trace("VRF_ASF", "VRF_MSG", "accept.c", 212, "session %d connected from %s",
          {7, server.store("ledger01")});
    trace("VRF_SQL", "VRF_CALL", "prepare.c", 1480, "prepare: %s",
          {server.store("select total from orders where id = ?")});
    trace("VRF_OPTMZR", "VRF_PLAN", "plan.c", 655, "index path on %s, %d row expected",
          {server.store("orders_pk"), 1});
    trace("VRF_LCK_MGR", "VRF_EVENT", "lock.c", 98, "shared lock on page 0x%x", {0x10004A});
    trace("VRF_BFR_MGR", "VRF_RESULT", "buffer.c", 341, "page 0x%x found, hit rate %d%%",
          {0x10004A, 97});
    trace("VRF_XN_MGR", "VRF_TRANS", "commit.c", 77, "transaction %d committed", {2748});
}

int vps = 1;
// The first segment holds the global pool, and so the threads' stacks.
constexpr uint32_t thread_segment_size = 0x800000;
std::unique_ptr<test::VpRuntime> runtime;

std::optional<std::string> thread_command(test::SimulatedServer &server, const std::string &command,
                                          const std::string &operands)
{
    static const std::set<std::string> commands = {
        "workers", "pingpong", "sleep", "dedicated", "exceptions", "hold",
        "release", "wakes",    "used",  "mcb",       "known"};
    if (!runtime && commands.contains(command))
        runtime = std::make_unique<test::VpRuntime>(server, vps);
    return runtime ? test::thread_command(*runtime, command, operands) : std::nullopt;
}

// Waits for the body's return, or for its thread's suspension.
void on_user_thread(std::function<void()> body)
{
    test::SimulatedServer &server = *test::SimulatedServer::current();
    if (!runtime)
        runtime = std::make_unique<test::VpRuntime>(server, vps);
    auto done = std::make_shared<std::atomic<bool>>(false);
    runtime->spawn("failure", [body, done] {
        body();
        *done = true;
    });
    while (!*done && !(std::atomic_ref(mcb->flags).load() & 0x4000))
        std::this_thread::sleep_for(10ms);
}

// False for "exit".
bool execute(test::SimulatedServer &server, const std::string &line)
{
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string operands = blank == line.npos ? "" : line.substr(blank + 1);
    uint32_t first = 0, second = 0;
    std::istringstream(operands) >> first >> second;

    if (command == "exit")
        return false;
    if (command == "write")
        server.write_numbered(first);
    else if (command == "move")
        server.move(first, second);
    else if (command == "resize")
        server.resize_buffer(first);
    else if (command == "replace")
        server.replace_buffer(first);
    else if (command == "sample")
        write_sample(server);
    else if (command == "dump")
        server.dump(operands);
    else if (command == "register")
        new test::ServerRegistry(std::getenv("DELVANTASERVER")); // destroying it would remove them
    else if (auto value = test::pool_command(server, command, operands);
             value || (value = thread_command(server, command, operands)) ||
             (value = test::failure_command(server, on_user_thread, command, operands))) {
        std::cout << "ok" << (value->empty() ? "" : " " + *value) << std::endl;
        return true;
    } else
        throw std::runtime_error("unknown command: " + line);
    std::cout << "ok" << std::endl;
    return true;
}

// Takes probes off the main thread's message queue while it waits.
std::string next_input_line()
{
    auto reader = std::async(std::launch::async, [] {
        std::string line;
        return std::getline(std::cin, line) ? line : "exit";
    });
    while (reader.wait_for(20ms) != std::future_status::ready)
        nt_signal_dispatch();
    return reader.get();
}

void serve(const std::vector<std::string> &arguments)
{
    std::vector<uint32_t> segment_sizes(2, test::SimulatedServer::default_segment_size);
    std::vector<std::string> commands;
    std::string log_path;
    for (size_t i = 0; i < arguments.size(); i++) {
        if (arguments[i] == "--segments") {
            segment_sizes.clear();
            std::istringstream sizes(arguments.at(++i));
            for (std::string size; std::getline(sizes, size, ',');)
                segment_sizes.push_back(std::stoul(size, nullptr, 0));
        } else if (arguments[i] == "--log") {
            log_path = arguments.at(++i);
        } else if (arguments[i] == "--vps") {
            vps = std::stoi(arguments.at(++i));
            segment_sizes[0] = std::max(segment_sizes[0], thread_segment_size);
        } else if (test::failure_option(arguments, &i)) {
        } else if (arguments[i] == "--piece-limit") {
            nt_shm_max_size = std::stoul(arguments.at(++i), nullptr, 0);
        } else {
            commands.push_back(arguments[i]);
        }
    }

    test::SimulatedServer server(segment_sizes);
    server.set_log_path(log_path);
    mt_options.announce_segment = mt_announce_segment;
    test::apply_failure_options(server);
    std::cout << "ok" << std::endl;
    for (const std::string &command : commands)
        if (!execute(server, command)) {
            runtime.reset();
            return;
        }
    while (execute(server, next_input_line())) {
    }
    runtime.reset();
}

} // namespace

int main(int argc, char **argv)
{
    try {
        serve({argv + 1, argv + argc});
        return 0;
    } catch (const std::exception &failure) {
        std::cerr << "simserver: " << failure.what() << '\n';
        return 1;
    }
}

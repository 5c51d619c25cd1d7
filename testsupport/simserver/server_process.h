// Driving simserver.exe from a test, and the installation that servers and tools share.
#pragma once

#include "testsupport/process.h"
#include "testsupport/server_registry.h"
#include "testsupport/simserver/simulated_server.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace test
{

// A product directory and a registered server, named in the environment for its lifetime.
struct Installation {
    static constexpr char server_name[] = "simulated";

    TempDir dir;
    ScopedEnv product_dir{"DUDODAZAVUD", dir.path()};
    ServerRegistry registry{server_name};

    // The built product's message catalogues and client locale, for tests that read messages.
    void copy_product_data() const
    {
        for (const char *part : {"msg", "zmt"})
            std::filesystem::copy(built_file(std::string("../product/") + part), dir / part,
                                  std::filesystem::copy_options::recursive);
    }
};

class ServerProcess
{
public:
    // Returns once the server is up.
    explicit ServerProcess(const std::vector<std::string> &options = {})
        : process_(built_command("simserver.exe", options))
    {
        await_reply();
    }

    // Returns once the command has been carried out.
    void command(const std::string &line)
    {
        process_.write_input(line + "\n");
        await_reply();
    }

    // Carries the command out and returns the value of its reply ("ok VALUE"), or "".
    std::string ask(const std::string &line)
    {
        command(line);
        std::string out = process_.out();
        std::erase(out, '\r');
        out.pop_back();
        const std::string reply = out.substr(out.rfind('\n') + 1);
        return reply.size() > 3 ? reply.substr(3) : "";
    }

    void exit() { process_.wait(); }
    std::string err() const { return process_.err(); }

    int32_t base_key() const
    {
        return SimulatedServer::base_key_of(GetProcessId(process_.handle()));
    }
    DWORD main_thread_id() const { return process_.main_thread_id(); }

private:
    void await_reply()
    {
        replies_++;
        if (!eventually([&] { return std::ranges::count(process_.out(), '\n') >= replies_; }))
            throw std::runtime_error("the server does not answer: " + process_.err());
    }

    Process process_;
    int replies_ = 0;
};

} // namespace test

// The part of the thread runtime that the server plays: its classes and virtual processors (VPs),
// each an operating-system thread that waits on its completion port while idle, the creation of
// user-level threads, and the clock watch that wakes timed sleepers.
//
//   class 0   kind 1, the VPs given (default 1)
//   class 1   kind 2 (scheduled by mt_switch_other), one VP
//   class 2   kind 1, dedicated: two VPs, each owned by one thread at a time
//
// A thread of its own keeps the server's clock word (mt_clock). VP 1 wakes the sleepers that are
// due every 50 ms; the other VPs sleep on their ports until someone posts. Every VP answers the
// runtime's notices (a new segment) before it goes idle and at its threads' scheduling points.
#pragma once

#include "belib/belib.h"
#include "testsupport/simserver/simulated_server.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test
{

class VpRuntime
{
public:
    static constexpr int kind_2_class = 1;
    static constexpr int dedicated_class = 2;
    static constexpr uint32_t stack_size = 64 * 1024;

    // Sets the runtime up in the server's control block and starts the VPs.
    VpRuntime(SimulatedServer &server, int vps);
    VpRuntime(const VpRuntime &) = delete;
    VpRuntime &operator=(const VpRuntime &) = delete;
    // Stops the VPs; threads still alive are left where they are.
    ~VpRuntime();

    // A thread of the class, bound to the VP of that id (0: placed by the runtime). Its body runs
    // on its own stack; the thread ends when the body returns. Callable from any thread.
    mt_tcb *spawn(const std::string &name, std::function<void()> body, int class_index = 0,
                  int vp_id = 0);
    // Threads spawned and not yet ended.
    int alive() const { return alive_.load(); }
    // Waits until every spawned thread has ended and been freed; false after the time-out.
    bool wait_all(int timeout_ms = 60000) const;

    mt_vp *vp(int id) const;
    int vp_count() const { return static_cast<int>(vps_.size()); }
    // They are VPs 1 to this count.
    int class_0_vps() const { return class_0_vps_; }
    // Packets taken off the VP's completion port.
    int wakes(int id) const { return wakes_[id - 1]->load(); }

private:
    void add_class(int index, int kind, uint32_t flags, int vps);
    void run_vp(mt_vp *vp, int index, std::atomic<int> &started);
    void wake_sleepers();

    SimulatedServer &server_;
    int class_0_vps_;
    std::vector<mt_vp *> vps_;
    std::vector<std::unique_ptr<std::atomic<int>>> wakes_;
    std::vector<std::thread> threads_;
    int32_t *clock_;
    std::thread clock_thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> alive_ = 0;
    std::atomic<int> next_id_ = 1;
};

} // namespace test

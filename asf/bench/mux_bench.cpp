// The multiplexer against raw loopback TCP: N sessions sharing one connection against N raw
// connections moving the same messages (each session or connection on its own thread, echoed by
// the peer program), and set-up times: a connection request with its reply on a new connection,
// and a new session on an existing one, against a raw connect followed by one exchange of the
// same size; and a full connect through the service requests (a literal address, the request, the
// server's login check and response) against the same raw connect and exchange. The best of
// several rounds counts for each side.
#include "asf/bench/bench_peer.h"
#include "asf/mux.h"
#include "testsupport/asf_requests_helpers.h"
#include "testsupport/server_registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

using clock_type = std::chrono::steady_clock;

double since_ns(clock_type::time_point start)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

struct Session {
    Session()
    {
        association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        context.current = association;
        context.mode = 1;
        context.timeout_ms = -1;
        asf_assoc_attach_request(&context, 0, "mw", "soctcp");
    }
    ~Session()
    {
        sl_mux_close(&context, 0, nullptr);
        asf_assoc_detach_request(association);
        asf_assoc_destroy(association);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    asf_call_context context{};
    asf_association *association = nullptr;
};

const std::string request_text(64, 'q'); // a connection request's size

// Every set-up and round trip done; a run in which none is done for a minute has stalled.
std::atomic<unsigned> progress{0};

// Ends a stalled run with a message and a failure instead of a hang, however slow the machine:
// the library's waits have no deadline of their own.
class Watchdog
{
public:
    Watchdog(Peer *mux, Peer *echo) : thread_([this, mux, echo] { watch(mux, echo); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void watch(Peer *mux, Peer *echo)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (unsigned seen = progress;; seen = progress) {
            if (wake_.wait_for(hold, std::chrono::seconds(60), [this] { return done_; }))
                return;
            if (progress != seen)
                continue;
            fprintf(stderr, "multiplexer exchange stalled: nothing done for 60 s\n");
            fflush(stderr);
            TerminateProcess(mux->process, 1);
            TerminateProcess(echo->process, 1);
            ExitProcess(1);
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

bool open_session(Session &session, const std::string &address, Session *existing)
{
    const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, address.c_str()}, 0, 0}, 1};
    uint8_t *text = reinterpret_cast<uint8_t *>(const_cast<char *>(request_text.data()));
    const asf_buffer body{text, int32_t(request_text.size()), 0, 0, 0, 0, text,
                          int32_t(request_text.size()), 0};
    asf_buffer *reply = nullptr;
    const int result = sl_mux_connect(&session.context, 0, &request, SL_MUX_LEVEL, &body, &reply,
                                      existing ? existing->association : nullptr);
    sl_mux_buffer_free(reply);
    ++progress;
    return result == 0;
}

bool round_trip_session(Session &session, const std::string &message)
{
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(session.association, ASF_SLOT_SEND, &buffer) != 0)
        return false;
    memcpy(buffer->data, message.data(), message.size());
    buffer->length = int32_t(message.size());
    if (sl_mux_send(&session.context, buffer) != 0)
        return false;
    for (size_t got = 0; got < message.size();) {
        asf_buffer *in = nullptr;
        if (sl_mux_recv_data(&session.context, &in) != 0)
            return false;
        got += size_t(in->length);
    }
    ++progress;
    return true;
}

// Runs work(i) on n threads at once; the time of the whole.
template <typename Work> double on_threads(int n, Work work)
{
    std::vector<std::thread> threads;
    const auto start = clock_type::now();
    for (int i = 0; i < n; ++i)
        threads.emplace_back(work, i);
    for (std::thread &thread : threads)
        thread.join();
    return since_ns(start);
}

void row(const char *name, double ours, double base)
{
    printf("ROW %s ours_ns %.0f base_ns %.0f ratio %.3f\n", name, ours, base, base / ours);
}

// A client association established by a connect request (the text request line, the server's
// login check and its response), closed by a close request: 0 when it worked, else the code.
int32_t full_connect(const std::string &address)
{
    asf_call_context context = test::asf_sync_context();
    asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    test::AsfConnect connect(ASF_NAME_LITERAL, address, "bench", "bench-pw");
    const int32_t code = connect.run(&context, client) == 0 ? 0 : context.code;
    asf_request r{};
    asf_request_block_init(code == 0 ? ASF_REQ_CLOSE : ASF_REQ_ABORT, &r);
    r.close.flags = code == 0 ? 0 : ASF_CLOSE_HARD;
    context = test::asf_sync_context();
    if (asf_request_dispatch(&context, client, &r) == 0)
        asf_assoc_destroy(client);
    return code;
}

// The time of one full connect, against asfpeer serve checking the user at login (with the
// security start-up of a seeded server, so that a logon registers its user); where the login
// cannot pass on this system, without the check (said on standard error). 0 on failure.
double full_setup_ns(int setups, int rounds)
{
    const test::ServerRegistry registry("asf_bench_full");
    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    const std::string accounts = std::string(directory) + "asf_bench_accounts.txt";
    if (FILE *file = fopen(accounts.c_str(), "w")) {
        fputs("bench:bench-pw\n", file);
        fclose(file);
    }
    double best = 0;
    for (const char *auth : {"0x1000000", "0"}) {
        Peer server;
        if (!start_peer(&server, std::string("serve 127.0.0.1|0|soctcp --auth ") + auth +
                                     " --accounts " + accounts))
            break;
        const std::string address = "127.0.0.1|" + std::to_string(server.port) + "|soctcp";
        const int32_t first = full_connect(address);
        bool ok = first == 0;
        best = 1e300;
        for (int round = 0; ok && round < rounds; ++round) {
            const auto start = clock_type::now();
            for (int i = 0; ok && i < setups; ++i)
                ok = full_connect(address) == 0;
            best = std::min(best, since_ns(start) / setups);
        }
        stop_peer(&server);
        if (ok)
            break;
        best = 0;
        fprintf(stderr, "full set-up with --auth %s failed (%d)%s\n", auth, first,
                strcmp(auth, "0") ? ": measured without the login check" : "");
    }
    remove(accounts.c_str());
    return best;
}

} // namespace

int run_mux_bench(int n, bool smoke)
{
    if (n < 1 || n > 63)
        return fprintf(stderr, "sessions: 1 to 63\n"), 1;
    if (test::asf_start_library().code != 0)
        return fprintf(stderr, "the library did not start\n"), 1;
    Peer mux, echo;
    if (!start_peer(&mux, "mux-serve 127.0.0.1|0|soctcp") || !start_peer(&echo, "echo-server"))
        return fprintf(stderr, "asfpeer.exe did not start\n"), 1;
    const Watchdog watchdog(&mux, &echo);
    const std::string address = "127.0.0.1|" + std::to_string(mux.port) + "|soctcp";
    const int messages = smoke ? 5 : 2000;
    const int rounds = smoke ? 1 : 5;
    const std::string message(1024, 'm');
    bool ok = true;

    // Throughput: the time of all sessions' round trips, against all raw connections'.
    double ours = 1e300, base = 1e300;
    {
        std::vector<std::unique_ptr<Session>> sessions;
        std::vector<SOCKET> raw;
        for (int i = 0; ok && i < n; ++i) {
            sessions.push_back(std::make_unique<Session>());
            ok = open_session(*sessions.back(), address, i ? sessions[0].get() : nullptr);
            raw.push_back(connect_raw(echo.port));
            ok = ok && raw.back() != INVALID_SOCKET;
        }
        for (int round = 0; ok && round < rounds; ++round) {
            std::vector<char> failed(size_t(n), 0);
            ours = std::min(ours, on_threads(n, [&](int i) {
                                for (int m = 0; m < messages && !failed[size_t(i)]; ++m)
                                    failed[size_t(i)] = !round_trip_session(*sessions[size_t(i)],
                                                                            message);
                            }));
            base = std::min(base, on_threads(n, [&](int i) {
                                std::vector<char> in(65536);
                                for (int m = 0; m < messages && !failed[size_t(i)]; ++m, ++progress)
                                    failed[size_t(i)] = !round_trip_raw(raw[size_t(i)], message,
                                                                        in);
                            }));
            ok = std::count(failed.begin(), failed.end(), 1) == 0;
        }
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
            it->reset();
        for (const SOCKET s : raw)
            closesocket(s);
    }
    const double units = double(n) * messages;
    const double throughput_ratio = base / ours; // the library's rate over the raw one's

    // Set-up: a new connection, a new session on an existing one, a raw connect and exchange.
    const int setups = smoke ? 3 : 40;
    double connect_ns = 1e300, session_ns = 1e300, raw_ns = 1e300;
    std::vector<char> in(65536);
    for (int round = 0; ok && round < rounds; ++round) {
        auto start = clock_type::now();
        for (int i = 0; ok && i < setups; ++i) {
            Session session;
            ok = open_session(session, address, nullptr);
        }
        connect_ns = std::min(connect_ns, since_ns(start) / setups);
        {
            Session first;
            ok = ok && open_session(first, address, nullptr);
            std::vector<std::unique_ptr<Session>> more;
            start = clock_type::now();
            for (int i = 0; ok && i < setups; ++i) {
                more.push_back(std::make_unique<Session>());
                ok = open_session(*more.back(), address, &first);
            }
            session_ns = std::min(session_ns, since_ns(start) / setups);
            for (auto it = more.rbegin(); it != more.rend(); ++it)
                it->reset();
        }
        start = clock_type::now();
        for (int i = 0; ok && i < setups; ++i) {
            const SOCKET s = connect_raw(echo.port);
            ok = s != INVALID_SOCKET && round_trip_raw(s, request_text, in);
            closesocket(s);
        }
        raw_ns = std::min(raw_ns, since_ns(start) / setups);
    }
    stop_peer(&mux);
    stop_peer(&echo);
    const double full_ns = ok ? full_setup_ns(setups, rounds) : 0;
    test::asf_end_library();
    if (!ok)
        return fprintf(stderr, "multiplexer exchange failed\n"), 1;
    if (full_ns <= 0)
        return fprintf(stderr, "full set-up failed\n"), 1;
    row("asf_mux_throughput", ours / units, base / units);
    row("asf_mux_setup", connect_ns, raw_ns);
    row("asf_mux_session_setup", session_ns, raw_ns);
    row("asf_full_setup", full_ns, raw_ns);
    printf("throughput_ratio %.3f\n", throughput_ratio);
    printf("setup_ratio %.3f\n", connect_ns / raw_ns);
    printf("session_setup_ratio %.3f\n", session_ns / raw_ns);
    printf("full_setup_ratio %.3f\n", full_ns / raw_ns);
    printf("asf_mux sessions=%d message=1024 mux=%.1fMB/s raw=%.1fMB/s setup=%.0fns "
           "session_setup=%.0fns raw_setup=%.0fns\n",
           n, units * 2048 / (ours / 1e3), units * 2048 / (base / 1e3), connect_ns, session_ns,
           raw_ns);
    fflush(stdout);
    return 0;
}

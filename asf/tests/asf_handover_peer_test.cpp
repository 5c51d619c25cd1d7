// The hand-over end to end, three processes over loopback TCP: asfpeer connect talks to asfpeer
// serve --handover, which passes its association to asfpeer child and exits; the client's next
// message on the same connection is answered by the child.
#include "asf/tests/asf_fixture.h"
#include "testsupport/environment.h"

#include <windows.h>

#include <string>

namespace
{

using asf_test::Peer;

// The child outlives the server that started it: it is waited for, or ended, with the test.
class ChildProcess
{
public:
    explicit ChildProcess(DWORD id) : handle_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {}
    ~ChildProcess()
    {
        if (!handle_)
            return;
        if (!ended())
            TerminateProcess(handle_, 1);
        WaitForSingleObject(handle_, 5000);
        CloseHandle(handle_);
    }
    bool running() const { return handle_ != nullptr && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }
    bool ended(unsigned timeout_ms = 20000) const
    {
        return handle_ && WaitForSingleObject(handle_, timeout_ms) == WAIT_OBJECT_0;
    }

private:
    HANDLE handle_;
};

TEST(HandoverPeers, TheChildAnswersOnTheSameConnectionAfterTheServerHasGone)
{
    test::ScopedEnv env("ASFPEER_PASSWORD", "Pw-handover");
    Peer server({"serve", "127.0.0.1|0|soctcp", "--handover"});
    const std::string address = "127.0.0.1|" + server.line("port ") + "|soctcp";
    server.line("ready");
    Peer client({"connect", address, "ann", "--more"});
    EXPECT_EQ(client.line("connected level "), "61");

    const std::string server_id = server.line("handover ");
    const test::RunResult served = server.finish();
    ASSERT_EQ(served.status, 0) << served.out << served.err;

    // The child reports into the output it inherited from the server.
    const std::string saw = server.line("child ");
    const std::string child_id = saw.substr(0, saw.find(' '));
    ASSERT_FALSE(child_id.empty()) << served.out;
    EXPECT_NE(child_id, server_id);
    ChildProcess child(DWORD(std::stoul(child_id)));
    EXPECT_TRUE(child.running());
    const std::string tag = "child " + child_id + " ";
    EXPECT_EQ(server.line(tag + "saw "), "ASF_G=1 ASF_S=1 ASF_C=0 ASF_L=0");
    // The request block and the multiplexer session as the server left them: established.
    EXPECT_EQ(server.line(tag + "adopted "), "state 20 session 20");

    // The first message may have reached the socket before the hand-over: the child answers it.
    EXPECT_EQ(client.line(tag), "hello");
    client.input("after the server\n");
    EXPECT_EQ(client.line(tag + "after "), "the server");
    client.input("and once more\n");
    EXPECT_EQ(client.line(tag + "and "), "once more");

    const test::RunResult talked = client.finish();
    EXPECT_EQ(talked.status, 0) << talked.out << talked.err;
    EXPECT_EQ(talked.out.find("error"), std::string::npos) << talked.out;
    // The peer's close ends the child.
    server.line(tag + "ended");
    EXPECT_TRUE(child.ended()) << server.out();
}

} // namespace

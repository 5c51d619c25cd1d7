// Listen requests over loopback TCP: a listener on port 0, the dynamic listener's address and its
// record in ZOZAZOV/.dynamic_listener, and a client that connects to what each returned.
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "asf/tests/asf_fixture.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <filesystem>
#include <string>

namespace
{

using Library = asf_test::Library;

// The port is kept in network byte order. For a listener asked for port 0 this is how a test
// learns which port the system gave it.
int port_of(asf_association *listener)
{
    return ntohs(listener->connection->address.tcp.port);
}

TEST_F(Library, ListenerAcceptsAConnection)
{
    char address[] = "localhost|0|soctcp";
    asf_association *listener = nullptr;
    // Starts at neither result, so the 0 expected below shows that the listen wrote it.
    uint8_t status = 9;
    asf_call_context context;
    ASSERT_EQ(listen(0, address, sizeof address, "", &listener, &status, context), 0)
        << context.code << ' ' << context.second_code;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(asf_global->listeners, listener);
    asf_request_area *area = asf_request_area_of(listener);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->state, ASF_RQ_LISTENING);
    EXPECT_EQ(area->protocol_level, 61);
    EXPECT_EQ(std::string(area->name.protocol_name, 6), "soctcp");
    ASSERT_NE(listener->control->server_entry, nullptr);

    // Nobody can connect to port 0, so the client's address is built from the port the listener
    // really has.
    asf_test::Association client;
    EXPECT_EQ(client.connect("localhost|" + std::to_string(port_of(listener)) + "|soctcp"), 0)
        << client.context.code;
}

// A failed listen takes the listener off the global list but still hands it back, so the caller
// has to destroy it after each of the three failures.
TEST_F(Library, ListenFailuresAbortTheListener)
{
    char address[] = "localhost|0|nosuchproto";
    asf_association *listener = nullptr;
    uint8_t status = 0;
    asf_call_context context;
    EXPECT_EQ(listen(0, address, sizeof address, "", &listener, &status, context), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(listener->control->state, ASF_CTL_FAILED);
    EXPECT_EQ(asf_global->listeners, nullptr);
    asf_assoc_destroy(listener);

    char empty[] = "";
    EXPECT_EQ(listen(0, empty, 1, "", &listener, &status, context), -1);
    EXPECT_EQ(context.code, ASF_E_PARAMETER);
    asf_assoc_destroy(listener);

    // The address still names the unknown protocol, yet the code is ASF_E_NO_LOGIN: it is the
    // first argument, 4, that is refused here.
    EXPECT_EQ(listen(4, address, sizeof address, "", &listener, &status, context), -1);
    EXPECT_EQ(context.code, ASF_E_NO_LOGIN);
    asf_assoc_destroy(listener);
}

TEST_F(Library, DynamicListenerRecordsItsAddress)
{
    test::TempDir directory;
    // The record goes to a path relative to the current directory, so the folder is made first and
    // the process then moves into its parent.
    std::filesystem::create_directory(directory / "ZOZAZOV");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());

    char address[ASF_DYNAMIC_ADDRESS_SIZE] = {};
    asf_association *listener = nullptr;
    uint8_t status = 0;
    asf_call_context context;
    int result = -1;
    for (int attempt = 0; attempt < 3 && result != 0; ++attempt) // the clock may pick a busy port
        result = listen(3, address, sizeof address, "soctcp", &listener, &status, context);
    // The current directory is shared by the whole process. It is put back before the ASSERT,
    // which could otherwise leave the test while still inside the temporary directory.
    std::filesystem::current_path(previous);
    ASSERT_EQ(result, 0) << context.code << ' ' << context.second_code;

    char host[257];
    gethostname(host, sizeof host);
    const std::string text = address;
    ASSERT_EQ(text.rfind(std::string(host) + "|", 0), 0u) << text;
    const size_t bar = text.find('|');
    // stoi stops at the second bar, so from "host|20480|soctcp" it takes 20480, the lowest port
    // allowed.
    const int port = std::stoi(text.substr(bar + 1));
    EXPECT_GE(port, 20480);
    EXPECT_LE(port, 40959);
    EXPECT_EQ(text, std::string(host) + "|" + std::to_string(port) + "|soctcp"); // no newline
    EXPECT_EQ(test::read_file(directory / "ZOZAZOV/.dynamic_listener"), text + "\n");
    // The port announced in the text must be the one the socket is bound to, or clients reading
    // the record would go astray.
    EXPECT_EQ(port_of(listener), port);

    asf_test::Association client;
    EXPECT_EQ(client.connect(text), 0) << client.context.code;
}

} // namespace

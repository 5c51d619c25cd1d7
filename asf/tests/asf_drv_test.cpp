// Driver dispatch, the protocol table, the socket error table and net_wait through the socket
// table's seam, and the ISO transport, which Wine lacks, through the same seam.
#include "asf/sock.h"
#include "asf/tests/asf_fixture.h"
#include "oslib/nt_api.h"
#include "oslib/nt_host.h"
#include "testsupport/asf_memory_count.h"

#include <winsock2.h>

#include <chrono>
#include <map>

namespace
{

using asf_test::Association;

// Drives the asf_drv calls and the transports below them, and judges each by its return value, the
// code in the call context and the state left in the association. Tests that need scripted sockets
// overwrite entries of the global sock_calls while a SocketSeam is alive. The replacements are
// lambdas without captures, as plain function pointers require, so they read their script from and
// write their log to the file-level fake_error, select_log and iso, which a test must set up
// before its calls. The environment is registered during static initialisation, before the tests
// run.
const auto *sockets = testing::AddGlobalTestEnvironment(new asf_test::SocketsEnvironment);

// Puts the socket table back at the end of the scope.
struct SocketSeam {
    // Copies the whole table, so a test may replace any number of entries.
    SocketSeam() : saved(sock_calls) {}
    // As a destructor this also runs when a failed ASSERT leaves the test early; otherwise later
    // tests would call the fakes.
    ~SocketSeam() { sock_calls = saved; }
    sock_api saved;
};

TEST(ProtocolTable, RowsAndVectors)
{
    const net_protocol *table = nullptr;
    ASSERT_EQ(net_get_protocols(&table), 0);
    ASSERT_EQ(table, net_protocol_table);
    struct Row {
        const char *name;
        int32_t id;
        const char *class_name;
        int32_t family;
    };
    const Row rows[] = {
        {"ipcnmp", 16, "namedpipe", 0}, {"soctcp", 1, "socket", 2}, {"socosi", 13, "socket", 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].id, rows[i].id);
        EXPECT_STREQ(table[i].class_name, rows[i].class_name);
        // A row without a family counts as 0 here, so a null family and the expected 0 match.
        EXPECT_EQ(table[i].family ? table[i].family->number : 0, rows[i].family);
        net_connection connection{};
        connection.protocol_id = rows[i].id;
        ASSERT_EQ(net_select_ops(&connection), 0);
        EXPECT_EQ(connection.ops.connect, table[i].connect);
        // A row with no parser of its own is left out: the test makes no statement about what ops
        // holds then.
        if (table[i].parse_address) {
            EXPECT_EQ(connection.ops.parse_address, table[i].parse_address);
        }
        EXPECT_EQ(connection.ops.format_address, table[i].format_address);
        EXPECT_EQ(connection.ops.spare_a(), 0);
        EXPECT_EQ(connection.ops.spare_b(), 0);
    }
    EXPECT_STREQ(table[1].family->name, "internet");
    // A null name ends the table, so valid indexes are 0 to 2.
    EXPECT_EQ(table[3].name, nullptr);
    // Only the text behind the last bar picks the row: "h|1|soctcp|ipcnmp" gives 0, the pipe row,
    // and not 1. A bare "soctcp" has no bar and finds nothing.
    EXPECT_EQ(asf_drv_find_protocol("h|1|socosi"), 2);
    EXPECT_EQ(asf_drv_find_protocol("h|1|soctcp|ipcnmp"), 0);
    EXPECT_EQ(asf_drv_find_protocol("soctcp"), -1);
    EXPECT_EQ(net_all_digits(""), 1);
    EXPECT_EQ(net_all_digits("0815"), 1);
    EXPECT_EQ(net_all_digits("12a"), 0);
    EXPECT_EQ(net_layer_init_hook(), 0);
    EXPECT_EQ(net_conn_change_hook(), 0);
    EXPECT_EQ(net_conn_release_hook(), -1);
}

TEST(Dispatch, AddressWithoutAProtocolRow)
{
    struct Case {
        const char *address;
        bool listen;
        uint32_t flags;
    };
    // The direction flag stays set next to ASF_DRV_FAILED, so a failed call still tells whether it
    // was a connect or a listen.
    for (const Case &c : {Case{"127.0.0.1", false, ASF_DRV_CONNECTING | ASF_DRV_FAILED},
                          Case{"h|1|nosuch", false, ASF_DRV_CONNECTING | ASF_DRV_FAILED},
                          Case{"*|1", true, ASF_DRV_LISTENING | ASF_DRV_FAILED}}) {
        SCOPED_TRACE(c.address);
        Association association;
        EXPECT_EQ(c.listen ? association.listen(c.address) : association.connect(c.address), -1);
        EXPECT_EQ(association.context.code, 25507);
        EXPECT_EQ(association.state()->state, ASF_DS_FAILED);
        EXPECT_EQ(association.state()->flags, c.flags);
    }
    // An address that is not text ends the connect at once.
    Association association;
    const asf_transport_request request{{0, nullptr}, 0, 0};
    // The result is 0 although nothing is connected: the state stays at ASF_DS_CONNECTING and ops
    // stays null. A caller can't take 0 alone as proof of a connection.
    EXPECT_EQ(asf_drv_connect(&association.context, &request), 0);
    EXPECT_EQ(association.state()->state, ASF_DS_CONNECTING);
    EXPECT_EQ(association.association->ops, nullptr);
    // Nothing to send through without a current connection.
    EXPECT_EQ(asf_drv_send(&association.context, nullptr), -1);
    EXPECT_EQ(association.context.code, -25546);
}

TEST(Dispatch, UnknownProtocolIdGives25503)
{
    Association association;
    // Aligned because the import tests lay such a buffer out as 32-bit integers.
    alignas(4) uint8_t image[16] = {};
    asf_marshal_buffer buffer{0, 0, image, sizeof image, 0};
    const asf_transport_request request{{ASF_ADDRESS_TEXT, "127.0.0.1|1|soctcp"}, 0, 0};
    using Call = int (*)(net_connection *, const asf_transport_request *, asf_marshal_buffer *,
                         asf_call_context *);
    // The five functions take different parameters; the lambdas bring them to one signature so
    // that a single loop can check them.
    const Call calls[] = {
        [](net_connection *c, const asf_transport_request *r, asf_marshal_buffer *,
           asf_call_context *x) { return soc_connect(c, r, x); },
        [](net_connection *c, const asf_transport_request *r, asf_marshal_buffer *,
           asf_call_context *x) { return soc_listen(c, r, 0, x); },
        [](net_connection *c, const asf_transport_request *, asf_marshal_buffer *b,
           asf_call_context *x) { return soc_import_state(c, b, x); },
        [](net_connection *c, const asf_transport_request *r, asf_marshal_buffer *,
           asf_call_context *x) { return nmp_connect(c, r, x); },
        [](net_connection *c, const asf_transport_request *r, asf_marshal_buffer *,
           asf_call_context *x) { return nmp_listen(c, r, 0, x); },
    };
    // Counts from here on, so the check after the loop catches memory that a refused call
    // allocated and kept.
    test::AsfMemoryCount memory;
    for (const Call call : calls) {
        net_connection connection{};
        connection.protocol_id = 99;
        // The import call may move the position, and a code left from the previous round would
        // hide a call that sets none; both are reset.
        buffer.position = 0;
        association.context.code = 0;
        EXPECT_EQ(call(&connection, &request, &buffer, &association.context), -1);
        EXPECT_EQ(association.context.code, 25503);
        EXPECT_EQ(connection.priv, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(Dispatch, ImportedRecordIsCheckedBeforeUse)
{
    struct Case {
        const char *name;
        int32_t index, id;
        int32_t size;
    };
    // Index 3 is the table's end entry, and row 1 has id 1, so id 13 does not fit it. The record
    // has seven integers, 28 bytes; a size of 20 cuts off the last two.
    const Case cases[] = {
        {"index past the table", 3, 13, 28},
        {"negative index", -1, 1, 28},
        {"id of another row", 1, 13, 28},
        {"truncated record", 1, 1, 20},
    };
    test::AsfMemoryCount memory;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third integer is the table index and the fifth the protocol id. The two must name
        // the same row.
        alignas(4) int32_t record[7] = {2, ASF_DS_CONNECTED, c.index, 1, c.id, 5, 1};
        asf_marshal_buffer buffer{0, 0, reinterpret_cast<uint8_t *>(record), c.size, 0};
        Association association;
        EXPECT_EQ(asf_drv_import_state(&association.context, &buffer), -1);
        EXPECT_EQ(association.context.code, -25563);
        // A record refused by this check leaves no state behind, unlike the pipe record below,
        // which gets as far as a state marked failed.
        EXPECT_EQ(association.state(), nullptr);
    }
    // A record that names a pipe is refused by the pipe transport.
    alignas(4) int32_t record[7] = {2, ASF_DS_CONNECTED, 0, 1, 16, 5, 1};
    asf_marshal_buffer buffer{0, 0, reinterpret_cast<uint8_t *>(record), 28, 0};
    {
        Association association;
        EXPECT_EQ(asf_drv_import_state(&association.context, &buffer), -1);
        EXPECT_EQ(association.context.code, -25592);
        EXPECT_EQ(association.state()->state, ASF_DS_FAILED);
    }
    // The association has gone out of scope by now; counting inside its block would include what
    // it still holds.
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(Dispatch, AttributesAndControl)
{
    Association listener(ASF_KIND_LISTENER);
    // Port 0 lets the system pick a free port, so the test can't collide with another listener.
    ASSERT_EQ(listener.listen("127.0.0.1|0|soctcp"), 0);
    // The sevens are a fill that shows whether the call wrote a result: attribute 1 turns the
    // first into 0, while 257 leaves it at 7. Both return 0.
    net_attribute attribute{1, {7, 7}};
    EXPECT_EQ(asf_drv_get_attr(&listener.context, &attribute), 0);
    EXPECT_EQ(attribute.result[0], 0u);
    attribute = {257, {7, 7}};
    EXPECT_EQ(asf_drv_get_attr(&listener.context, &attribute), 0);
    EXPECT_EQ(attribute.result[0], 7u);
    attribute = {3, {0, 0}};
    EXPECT_EQ(asf_drv_get_attr(&listener.context, &attribute), 0);
    // Attribute 3 puts the same socket handle in both results.
    const net_socket s = static_cast<soc_private *>(listener.connection()->priv)->socket;
    EXPECT_EQ(attribute.result[0], s);
    EXPECT_EQ(attribute.result[1], s);
    EXPECT_EQ(asf_drv_control(&listener.context, nullptr), 0);
}

TEST(Dispatch, InitAndTerminateAll)
{
    asf_call_context context{};
    asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
    asf_protocol_entry entries[2] = {};
    asf_init_params params{};
    params.flags = ASF_INIT_GLOBAL;
    // No protocols are given, so the call fails, yet the mux has already been built and marked
    // ready. A failed init therefore still needs a terminate call.
    EXPECT_EQ(asf_drv_init_all(&context, &params), -1);
    EXPECT_EQ(context.code, -25563);
    ASSERT_NE(asf_global->mux, nullptr);
    EXPECT_EQ(asf_global->mux->flags, ASF_MUX_READY);
    EXPECT_EQ(asf_global->mux->protocols, net_protocol_table);

    struct Case {
        const char *first, *second;
        int count, result;
        int32_t code;
    };
    // "ridira" has no row in the protocol table and is accepted all the same, while "nosuch" fails
    // the whole call even behind the known "ipcnmp".
    for (const Case &c : {Case{"", nullptr, 1, 0, 0}, Case{"ridira", "soctcp", 2, 0, 0},
                          Case{"ipcnmp", "nosuch", 2, -1, 25507}}) {
        SCOPED_TRACE(c.first);
        strcpy(entries[0].name, c.first);
        strcpy(entries[1].name, c.second ? c.second : "");
        params.protocol_count = c.count;
        params.protocols = entries;
        context.code = 0;
        EXPECT_EQ(asf_drv_init_all(&context, &params), c.result);
        EXPECT_EQ(context.code, c.code);
        // Only a successful init is paired with a terminate inside the loop.
        if (c.result == 0) {
            EXPECT_EQ(asf_drv_term_all(&context, &params), 0);
        }
    }
    // The last case failed and was not terminated in the loop. This call must take the mux down
    // while asf_global still exists, because the block is freed next.
    EXPECT_EQ(asf_drv_term_all(&context, &params), 0);
    EXPECT_EQ(asf_global->mux, nullptr);
    asf_free(0, asf_global);
    asf_global = nullptr;
}

// ---- the error table, row by row, through the seam

int fake_error;

// Maps a Winsock error to the nt_errno value that the named wrapper must set. A code missing from
// the map means that the wrapper leaves nt_errno alone.
struct Row {
    const char *wrapper;
    std::map<int, int32_t> errors;
};

// The same error can map differently from wrapper to wrapper, so the rows can't be merged. Error
// 10038 gives 9 for accept, close and ioctl but 38 for bind; 10050 gives 13 for bind and 50
// elsewhere; 10035 gives 36 for connect but 35 for recv.
const Row rows[] = {
    {"accept",
     {{10004, 4},
      {10014, 14},
      {10022, 22},
      {10024, 24},
      {10035, 35},
      {10036, 36},
      {10038, 9},
      {10045, 45},
      {10050, 50},
      {10093, 50},
      {10055, 55}}},
    {"bind",
     {{10014, 14},
      {10022, 9},
      {10036, 36},
      {10038, 38},
      {10047, 49},
      {10048, 48},
      {10050, 13},
      {10055, 55},
      {10093, 50}}},
    {"close", {{10004, 4}, {10035, 35}, {10036, 36}, {10038, 9}, {10050, 50}, {10093, 50}}},
    {"connect",
     {{10004, 4},
      {10014, 14},
      {10022, 22},
      {10024, 9},
      {10035, 36},
      {10036, 36},
      {10038, 38},
      {10039, 39},
      {10047, 47},
      {10048, 48},
      {10049, 49},
      {10050, 50},
      {10093, 50},
      {10051, 51},
      {10055, 55},
      {10056, 56},
      {10060, 60},
      {10061, 61}}},
    {"ioctl", {{10022, 22}, {10036, 36}, {10038, 9}, {10050, 50}, {10093, 50}}},
    {"listen",
     {{10022, 22},
      {10024, 24},
      {10036, 36},
      {10038, 38},
      {10045, 45},
      {10048, 48},
      {10050, 50},
      {10093, 50},
      {10055, 55},
      {10056, 56}}},
    {"recv",
     {{10004, 4},
      {10022, 14},
      {10035, 35},
      {10036, 36},
      {10038, 38},
      {10040, 40},
      {10045, 9},
      {10050, 50},
      {10093, 50},
      {10053, 53},
      {10054, 54},
      {10057, 57},
      {10058, 58}}},
    {"send",
     {{10004, 4},
      {10013, 13},
      {10014, 14},
      {10022, 22},
      {10035, 35},
      {10036, 36},
      {10038, 38},
      {10040, 40},
      {10045, 45},
      {10050, 50},
      {10093, 50},
      {10052, 9},
      {10053, 53},
      {10054, 54},
      {10055, 55},
      {10057, 57},
      {10058, 58}}},
    {"setopt",
     {{10014, 14},
      {10022, 14},
      {10036, 36},
      {10038, 38},
      {10042, 42},
      {10050, 50},
      {10093, 50},
      {10052, 52},
      {10057, 9}}},
    {"shutdown", {{10022, 22}, {10036, 36}, {10038, 38}, {10050, 50}, {10093, 50}, {10057, 57}}},
    {"socket",
     {{10024, 24},
      {10036, 36},
      {10041, 41},
      {10043, 43},
      {10044, 13},
      {10047, 13},
      {10050, 50},
      {10093, 50},
      {10055, 55}}},
};

// Calls the wrapper once with every call of the table failing.
void call_wrapper(const std::string &name)
{
    // The results are dropped, since the test looks only at nt_errno. The handle 1 and the null
    // pointers will do because the fakes ignore their arguments. A name that matches no branch
    // calls nothing, so a new row in the table needs a branch here too.
    char byte = 0;
    int length = 0;
    unsigned long argument = 0;
    if (name == "accept")
        sock_accept(1, nullptr, &length);
    if (name == "bind")
        sock_bind(1, nullptr, 0);
    if (name == "close")
        sock_close(1);
    if (name == "connect")
        sock_connect(1, nullptr, 0);
    if (name == "ioctl")
        sock_ioctl(1, 0, &argument);
    if (name == "listen")
        sock_listen(1, 1);
    if (name == "recv")
        sock_recv(1, &byte, 1, 0);
    if (name == "send")
        sock_send(1, &byte, 1, 0);
    if (name == "setopt")
        sock_setopt(1, 0, 0, &byte, 1);
    if (name == "shutdown")
        sock_shutdown(1, 0);
    if (name == "socket")
        sock_socket(2, 1, 0);
}

TEST(SocketWrappers, ErrorTableRowByRow)
{
    SocketSeam seam;
    // Calls that return a socket fail with NET_NO_SOCKET, the others with -1. Each entry that
    // call_wrapper reaches has to be replaced, or a real call would run on handle 1.
    sock_calls.socket = [](int, int, int) { return NET_NO_SOCKET; };
    sock_calls.bind = [](net_socket, const void *, int) { return -1; };
    sock_calls.connect = sock_calls.bind;
    sock_calls.listen = [](net_socket, int) { return -1; };
    sock_calls.accept = [](net_socket, void *, int *) { return NET_NO_SOCKET; };
    sock_calls.send = [](net_socket, const void *, int, int) { return -1; };
    sock_calls.recv = [](net_socket, void *, int, int) { return -1; };
    sock_calls.close = [](net_socket) { return -1; };
    sock_calls.ioctl = [](net_socket, long, unsigned long *) { return -1; };
    sock_calls.setopt = [](net_socket, int, int, const void *, int) { return -1; };
    sock_calls.shutdown = [](net_socket, int) { return -1; };
    sock_calls.last_error = [] { return fake_error; };
    for (const Row &row : rows) {
        // Goes through the whole range and not just the listed codes, so a mapping too many is
        // caught like a missing one.
        for (int error = 10000; error <= 10101; ++error) {
            SCOPED_TRACE(std::string(row.wrapper) + " " + std::to_string(error));
            fake_error = error;
            // No row maps to 1234, so finding it afterwards proves that nothing was written. For
            // accept, 10004 must turn it into 4, while 10013 is not listed and must leave it.
            tls_block.nt_errno = 1234;
            call_wrapper(row.wrapper);
            const auto listed = row.errors.find(error);
            EXPECT_EQ(tls_block.nt_errno, listed == row.errors.end() ? 1234 : listed->second);
        }
    }
    EXPECT_EQ(sock_connect_errno(10061), 61);
    // The function that looks up connect errors returns 0 for an unlisted code, whereas the
    // wrapper keeps the old nt_errno.
    EXPECT_EQ(sock_connect_errno(10101), 0);
}

// ---- net_wait

struct SelectLog {
    // Also the index of the next scripted result.
    int calls = 0;
    std::vector<std::pair<long, long>> timeouts;
    std::vector<int> results;
};
// Must be cleared before each case, or the next one would go on counting in the old script.
SelectLog select_log;

TEST(NetWait, TimesAndInterruptions)
{
    SocketSeam seam;
    sock_calls.select = [](void *, void *, void *, const void *timeout) {
        const auto *t = static_cast<const timeval *>(timeout);
        select_log.timeouts.emplace_back(t->tv_sec, t->tv_usec);
        // The script has no end check, so a case must list one result for every select call it
        // expects.
        const int result = select_log.results[size_t(select_log.calls++)];
        // A negative result alone does not say why select failed; the error code makes it an
        // interruption, which net_wait answers by waiting again.
        if (result < 0)
            WSASetLastError(WSAEINTR);
        return result;
    };
    sock_calls.last_error = [] { return WSAGetLastError(); };
    struct Case {
        const char *name;
        int32_t seconds, milliseconds;
        std::vector<int> results;
        int expected;
        std::vector<std::pair<long, long>> timeouts;
    };
    // Waits of a second or more lose their fraction: 1500 ms becomes {1, 0}, and 3 s with 999 ms
    // becomes {3, 0}. Shorter ones are kept in microseconds, so 250 ms is {0, 250000}. With both
    // parts zero select is not called and the result is 0. In the last case the fake returns at
    // once, so the repeated wait is still two whole seconds.
    const Case cases[] = {
        {"no wait", 0, 0, {}, 0, {}},
        {"sub-second", 0, 250, {1}, 0, {{0, 250000}}},
        {"1500 ms is one second", 0, 1500, {1}, 0, {{1, 0}}},
        {"seconds", 3, 999, {1}, 0, {{3, 0}}},
        {"time-out", 0, 10, {0}, -1, {{0, 10000}}},
        {"interrupted sub-second repeats",
         0,
         300,
         {-1, -1, 1},
         0,
         {{0, 300000}, {0, 300000}, {0, 300000}}},
        {"interrupted seconds repeat with the rest", 2, 0, {-1, 0}, -1, {{2, 0}, {2, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select_log = {};
        select_log.results = c.results;
        EXPECT_EQ(net_wait(1, c.seconds, c.milliseconds, NET_WAIT_READ), c.expected);
        EXPECT_EQ(select_log.timeouts, c.timeouts);
    }
}

TEST(NetWait, RealSocketWaitsWholeSeconds)
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing is sent to this socket, so the wait below can end only by running out.
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net_wait(s, 0, 1500, NET_WAIT_READ), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(950));
    // The upper bound lies under the 1500 ms asked for, so the test fails if the half second is
    // not dropped.
    EXPECT_LT(took, std::chrono::milliseconds(1450));
    // Nothing has arrived here either: after a zero wait, 0 does not mean that the socket is
    // readable.
    EXPECT_EQ(net_wait(s, 0, 0, NET_WAIT_READ), 0);
    closesocket(s);
}

// ---- the ISO transport

TEST(OsiTransport, WineHasNoIsoSockets)
{
    // There is no SocketSeam here, so the request goes to the real socket table. Both directions
    // must end with the same code.
    for (const bool listen : {false, true}) {
        Association association;
        EXPECT_EQ(listen ? association.listen("host|5|socosi")
                         : association.connect("host|5|socosi"),
                  -1);
        EXPECT_EQ(association.context.code, -25574);
    }
}

TEST(OsiTransport, AddressTextsAndNativeForm)
{
    struct Case {
        const char *text;
        int result;
        const char *host;
        uint16_t selector;
    };
    // A host of 32 characters is already too long. The string is a named variable because the case
    // keeps only a pointer into it.
    const std::string long_host = std::string(32, 'h') + "|1|socosi";
    // The text needs exactly three fields. The selector is decimal and goes up to 65535, so 65536
    // and "x1" are refused, while an empty one counts as 0. An empty host is accepted.
    for (const Case &c :
         {Case{"osihost|12|socosi", 0, "osihost", 12}, Case{"a|b|c|socosi", -1, nullptr, 0},
          Case{"|65535|socosi", 0, "", 65535}, Case{"h||socosi", 0, "h", 0},
          Case{"h|65536|socosi", -1, nullptr, 0}, Case{"h|x1|socosi", -1, nullptr, 0},
          Case{"h|1", -1, nullptr, 0}, Case{long_host.c_str(), -1, nullptr, 0}}) {
        SCOPED_TRACE(c.text);
        net_address address{};
        asf_call_context context{};
        EXPECT_EQ(soc_parse_address_osi(c.text, &address, &context, nullptr), c.result);
        if (c.result) {
            EXPECT_EQ(context.code, -25591);
            continue;
        }
        EXPECT_STREQ(address.osi.host, c.host);
        // The selector is stored in network byte order and has to be converted before it is
        // compared.
        EXPECT_EQ(ntohs(address.osi.selector), c.selector);
    }
    net_address address{};
    asf_call_context context{};
    // 258 is 0x0102, two different bytes, so a swapped byte order would show in the native form.
    ASSERT_EQ(soc_parse_address_osi("osihost|258|socosi", &address, &context, nullptr), 0);
    uint8_t native[72];
    // The fill makes bytes that the conversion doesn't write stand out.
    memset(native, 0xEE, sizeof native);
    soc_native_address_osi(&address, native);
    // The 9 counts the two selector bytes and the seven letters of "osihost". The selector follows
    // as 1, 2, and the host begins at byte 10.
    const uint8_t head[] = {7, 0, 0, 0, 9, 0, 2, 0, 1, 2, 'o', 's', 'i', 'h', 'o', 's', 't', 0};
    EXPECT_EQ(memcmp(native, head, sizeof head), 0);
    // The host ends before byte 17, and the rest of the 72 bytes must be cleared too.
    EXPECT_TRUE(std::all_of(native + 17, native + 72, [](uint8_t b) { return b == 0; }));
    net_address back{};
    soc_from_native_osi(native, &back);
    EXPECT_STREQ(back.osi.host, "osihost");
    EXPECT_EQ(back.osi.selector, address.osi.selector);

    net_connection connection{};
    // The formatter takes the last field of the text from the connection's protocol name.
    strcpy(connection.protocol_name, "socosi");
    asf_peer_info *peer = nullptr;
    ASSERT_EQ(soc_format_address_osi(&address, &peer, &connection, &context), 0);
    EXPECT_STREQ(peer->host->text, "osihost|258|socosi");
    EXPECT_EQ(peer->host->kind, 8);
    // The caller owns all three blocks. They are freed from the inside out, since each pointer is
    // stored in the next block.
    asf_free(1, peer->host->text);
    asf_free(1, peer->host);
    asf_free(1, peer);
}

// A stand-in for an ISO transport stack: binds fail with "address in use" up to a selector.
struct IsoStack {
    // The lowest selector that can be bound. With 0 each bind succeeds; with 0x10000 none does.
    unsigned busy_below = 0;
    std::vector<unsigned> bound;
    std::vector<int> connect_lengths;
    std::string bound_host;
    int bind_calls = 0, close_calls = 0;
    std::vector<long> wait_seconds;
};
IsoStack iso;

// Overwrites the global table, so the caller needs a live SocketSeam. The entries for select,
// getopt, getpeername, send and recv stay as they were; a test that needs fakes for them sets them
// after this call.
void install_iso_stack(unsigned busy_below)
{
    iso = {};
    iso.busy_below = busy_below;
    sock_calls.socket = [](int family, int type, int protocol) -> net_socket {
        // Gives out a handle for this one combination only, so a transport that asks for another
        // kind of socket fails at once.
        return family == 7 && type == 5 && protocol == 29 ? 77 : NET_NO_SOCKET;
    };
    sock_calls.bind = [](net_socket, const void *native, int length) {
        soc_osi_native osi;
        // Copied out, so that the caller's buffer needs no particular alignment.
        memcpy(&osi, native, sizeof osi);
        EXPECT_EQ(length, 72);
        ++iso.bind_calls;
        iso.bound.push_back(ntohs(osi.selector));
        // The length includes the two selector bytes: 9 for "osihost", less 2, leaves its seven
        // letters.
        iso.bound_host.assign(osi.host, osi.taddr_length - 2u);
        if (ntohs(osi.selector) < iso.busy_below || iso.busy_below > 0xFFFF) {
            // The error has to be set as well as returned, because last_error below reads the
            // thread's Winsock error.
            WSASetLastError(WSAEADDRINUSE);
            return -1;
        }
        return 0;
    };
    sock_calls.connect = [](net_socket, const void *, int length) {
        iso.connect_lengths.push_back(length);
        return 0;
    };
    // Accepts a backlog of 512 only, which makes a changed value show up as a failed listen.
    sock_calls.listen = [](net_socket, int backlog) { return backlog == 512 ? 0 : -1; };
    sock_calls.accept = [](net_socket, void *native, int *length) -> net_socket {
        net_address peer{};
        strcpy(peer.osi.host, "peerhost");
        peer.osi.selector = htons(9);
        soc_native_address_osi(&peer, native);
        *length = 72;
        // Differs from the 77 of the listening socket, so a test can tell which of the two a
        // connection holds.
        return 78;
    };
    sock_calls.getsockname = [](net_socket, void *native, int *) {
        net_address self{};
        strcpy(self.osi.host, "self");
        soc_native_address_osi(&self, native);
        return 0;
    };
    sock_calls.ioctl = [](net_socket, long, unsigned long *) { return 0; };
    sock_calls.setopt = [](net_socket, int, int, const void *, int) { return 0; };
    sock_calls.shutdown = [](net_socket, int) { return 0; };
    sock_calls.close = [](net_socket) {
        ++iso.close_calls;
        return 0;
    };
    sock_calls.last_error = [] { return WSAGetLastError(); };
}

TEST(OsiTransport, ConnectBindsTheNextFreeSelector)
{
    SocketSeam seam;
    install_iso_stack(3);
    test::AsfMemoryCount memory;
    {
        Association client;
        ASSERT_EQ(client.connect("server|40|socosi"), 0) << client.context.code;
        // The client starts at selector 0 and goes up by one each time the address is in use: 0, 1
        // and 2 fail and 3 is taken. The 40 belongs to the server and plays no part in the bind.
        EXPECT_EQ(iso.bound, (std::vector<unsigned>{0, 1, 2, 3}));
        EXPECT_EQ(iso.bound_host, nt_computer_name());
        EXPECT_EQ(iso.connect_lengths, (std::vector<int>{72}));
        // This is the name that the fake getsockname reports, not the server's.
        EXPECT_STREQ(client.connection()->other_address.osi.host, "self");
        // No no-delay on the ISO transport.
        EXPECT_EQ(client.connection()->options_set, uint32_t(NET_OPT_LINGER));
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(OsiTransport, SelectorsRunOutAfterTheLast)
{
    SocketSeam seam;
    install_iso_stack(0x10000);
    Association client;
    EXPECT_EQ(client.connect("server|40|socosi"), -1);
    EXPECT_EQ(client.context.code, -25572);
    // The fake's "address in use" is 10048, which the bind row above maps to 48.
    EXPECT_EQ(client.context.second_code, 48);
    // Selectors 0 to 65535 are each tried once; the search neither wraps round nor stops early.
    EXPECT_EQ(iso.bound.size(), 0x10000u);
    EXPECT_EQ(iso.bound.back(), 0xFFFFu);
}

TEST(OsiTransport, ListenAndAccept)
{
    SocketSeam seam;
    install_iso_stack(42);
    test::AsfMemoryCount memory;
    {
        Association listener(ASF_KIND_LISTENER);
        ASSERT_EQ(listener.listen("osihost|40|socosi"), 0) << listener.context.code;
        // A listener starts at the selector asked for and moves up past busy ones, so it can end
        // at 42 although 40 was requested.
        EXPECT_EQ(iso.bound, (std::vector<unsigned>{40, 41, 42}));
        EXPECT_EQ(iso.bound_host, "osihost");
        Association accepted(ASF_KIND_SERVER);
        std::string text;
        int32_t kind = 0;
        ASSERT_EQ(listener.accept(accepted, &text, &kind), 0) << listener.context.code;
        // Made from the native address that the fake accept fills in: host "peerhost" and selector
        // 9, converted back from network order.
        EXPECT_EQ(text, "peerhost|9|socosi");
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(static_cast<soc_private *>(accepted.connection()->priv)->socket, 78u);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(OsiTransport, FailedListenClosesTheSocket)
{
    SocketSeam seam;
    // With 0 no bind fails, so the listen call is the first thing to go wrong.
    install_iso_stack(0);
    // Set after the install, which would otherwise put its own listen entry back.
    sock_calls.listen = [](net_socket, int) {
        WSASetLastError(WSAEINVAL);
        return -1;
    };
    Association listener(ASF_KIND_LISTENER);
    EXPECT_EQ(listener.listen("osihost|40|socosi"), -1);
    EXPECT_EQ(listener.context.code, -25580);
    // WSAEINVAL is 10022, and the listen row above maps it to 22.
    EXPECT_EQ(listener.context.second_code, 22);
    EXPECT_EQ(iso.close_calls, 1);
    // The socket was closed once already; with priv null there is no handle left to close a second
    // time.
    EXPECT_EQ(listener.connection()->priv, nullptr);
}

TEST(SocketCalls, StaleInterruptDoesNotRepeatACall)
{
    SocketSeam seam;
    install_iso_stack(0);
    sock_calls.bind = [](net_socket, const void *, int) {
        ++iso.bind_calls;
        WSASetLastError(WSAEHOSTUNREACH); // not in the table: nt_errno stays as it was
        return -1;
    };
    Association listener(ASF_KIND_LISTENER);
    // 4 is what the table gives for an interrupted call, 10004. If the retry loop trusted this old
    // value, it would take the failed bind for an interruption and call it again; the count of one
    // below rules that out.
    tls_block.nt_errno = 4;
    EXPECT_EQ(listener.listen("osihost|40|socosi"), -1);
    EXPECT_EQ(listener.context.code, -25572);
    EXPECT_EQ(iso.bind_calls, 1);
}

TEST(SocketCalls, ConnectInProgressWaitsAtLeastTwentySeconds)
{
    struct Case {
        int32_t timeout_ms;
        long seconds;
        const char *address;
        int length;
    };
    // The wait is the context's timeout in seconds but at least 20: 5000 ms is raised to 20, 30000
    // ms gives 30, and -1 also ends at 20. The address length is 16 bytes for TCP and 72 for ISO.
    for (const Case &c :
         {Case{5000, 20, "127.0.0.1|9|soctcp", 16}, Case{30000, 30, "127.0.0.1|9|soctcp", 16},
          Case{-1, 20, "host|9|socosi", 72}}) {
        SCOPED_TRACE(c.timeout_ms);
        SocketSeam seam;
        install_iso_stack(0);
        // The installed fakes accept only ISO sockets and 72-byte addresses, so socket and bind
        // are replaced again for the TCP cases.
        sock_calls.socket = [](int, int, int) -> net_socket { return 77; };
        sock_calls.bind = [](net_socket, const void *, int) { return 0; };
        sock_calls.connect = [](net_socket, const void *, int length) {
            iso.connect_lengths.push_back(length);
            // Tells the transport that the connect is still under way, which sends it into the
            // wait.
            WSASetLastError(WSAEWOULDBLOCK);
            return -1;
        };
        sock_calls.select = [](void *, void *write, void *error, const void *timeout) {
            EXPECT_NE(write, nullptr);
            // Winsock reports a failed connect in the error set and a finished one in the write
            // set, so the wait needs both.
            EXPECT_NE(error, nullptr);
            iso.wait_seconds.push_back(static_cast<const timeval *>(timeout)->tv_sec);
            return 1;
        };
        // Reports a value of 0, no error, so the connect is taken as complete after the wait.
        sock_calls.getopt = [](net_socket, int, int, void *value, int *) {
            *static_cast<int *>(value) = 0;
            return 0;
        };
        sock_calls.getpeername = [](net_socket, void *, int *) { return 0; };
        Association client;
        client.context.timeout_ms = c.timeout_ms;
        ASSERT_EQ(client.connect(c.address), 0) << client.context.code;
        EXPECT_EQ(iso.wait_seconds, (std::vector<long>{c.seconds}));
        EXPECT_EQ(iso.connect_lengths, (std::vector<int>{c.length}));
    }
}

TEST(SocketCalls, EmptySlots)
{
    Association listener(ASF_KIND_LISTENER);
    ASSERT_EQ(listener.listen("127.0.0.1|0|soctcp"), 0);
    asf_buffer *buffer = nullptr;
    // A listening connection has nothing to receive from; the two receive calls fail with
    // different codes.
    EXPECT_EQ(soc_recv(listener.connection(), &buffer, &listener.context), -1);
    EXPECT_EQ(listener.context.code, -25567);
    EXPECT_EQ(soc_get_recv_buffer(listener.connection(), &buffer, &listener.context), -1);
    EXPECT_EQ(listener.context.code, -25579);
    // Only the connecting side sends urgent data.
    asf_buffer own{};
    // The 0 is not a sign that data went out; a listener's call just ends without an error.
    EXPECT_EQ(soc_send_urgent(listener.connection(), &own, &listener.context), 0);
}

// ---- the TCP address texts

TEST(TcpAddress, ParseAndFormat)
{
    struct Case {
        const char *text;
        bool listening;
        int result;
        uint32_t ip;
        uint16_t port;
    };
    // A star gives address 0 when listening, and in front of an address it is skipped. A port that
    // is too large or a missing field gives -25591, an unknown host -930 and an unknown service
    // name -931.
    for (const Case &c :
         {Case{"127.0.0.1|5000|soctcp", false, 0, 0x7f000001, 5000},
          Case{"localhost||soctcp", false, 0, 0x7f000001, 0}, Case{"*|7|soctcp", true, 0, 0, 7},
          Case{"*127.0.0.1|7|soctcp", false, 0, 0x7f000001, 7},
          Case{"127.0.0.1|65536|soctcp", false, -25591, 0, 0},
          Case{"127.0.0.1|5000", false, -25591, 0, 0},
          Case{"999.1.1.1|1|soctcp", false, -930, 0, 0},
          Case{"127.0.0.1|no-such-service-here|soctcp", false, -931, 0, 0}}) {
        SCOPED_TRACE(c.text);
        net_connection connection{};
        connection.flags = c.listening ? uint32_t(NET_LISTENING) : 0u;
        net_address address{};
        asf_call_context context{};
        EXPECT_EQ(soc_parse_address_tcp(c.text, &address, &context, &connection),
                  c.result ? -1 : 0);
        EXPECT_EQ(context.code, c.result);
        // For a failed lookup the context also carries the field that could not be resolved, not
        // the whole address.
        if (c.result == -930) {
            EXPECT_STREQ(context.text, "999.1.1.1");
        }
        if (c.result == -931) {
            EXPECT_STREQ(context.text, "no-such-service-here");
        }
        if (c.result)
            continue;
        EXPECT_EQ(ntohl(address.tcp.address), c.ip);
        EXPECT_EQ(ntohs(address.tcp.port), c.port);
    }
    // Four characters and 396 more make 400, which is too long even though the fields are in
    // order.
    const std::string long_text = "h|1|" + std::string(396, 'p');
    net_address address{};
    asf_call_context context{};
    EXPECT_EQ(soc_parse_address_tcp(long_text.c_str(), &address, &context, nullptr), -1);
    EXPECT_EQ(context.code, -25591);

    struct Format {
        uint32_t ip;
        const char *text;
        int32_t kind;
    };
    net_connection connection{};
    strcpy(connection.protocol_name, "soctcp");
    // The loopback address and address 0 come out as names with kind 8. The last one, from a block
    // reserved for documentation, has no name to find, so it is written as eight hex digits with
    // kind 2.
    for (const Format &f :
         {Format{0x7f000001, "localhost|80|soctcp", 8}, Format{0, "WILDCARD|80|soctcp", 8},
          Format{0xc0000201, "c0000201|80|soctcp", 2}}) {
        SCOPED_TRACE(f.text);
        net_address peer_address{};
        peer_address.tcp.address = htonl(f.ip);
        peer_address.tcp.port = htons(80);
        asf_peer_info *peer = nullptr;
        ASSERT_EQ(soc_format_address_tcp(&peer_address, &peer, &connection, &context), 0);
        EXPECT_STREQ(peer->host->text, f.text);
        EXPECT_EQ(peer->host->kind, f.kind);
        // The text and the host record are reached through the peer, so the peer has to be freed
        // last.
        asf_free(1, peer->host->text);
        asf_free(1, peer->host);
        asf_free(1, peer);
    }
}

} // namespace

// The multiplexer over a scripted transport: the header codec, the replies a connecting session
// reads (framed, old prefixes, malformed), the first message of an accepted connection in all its
// forms and pieces, new sessions without a listener, and the hand-over of the receive side.
#include "asf/asf_inherit.h"
#include "asf/connreq.h"
#include "asf/tests/mux_fixture.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{

using mux_test::Association;
using mux_test::header;
using mux_test::Library;

// Drives the multiplexer over a scripted wire and compares results, error codes, session states
// and the bytes sent. A Library comes first, as it installs the wire, the driver table and the
// global block that associations need; it must also be destroyed last. Listener opens a listening
// association, establish takes an accepted connection into the data phase, and Joined adds
// sessions to it without a handshake. Where allocations are counted, an inner block ends before
// the count is read, so destructors have run by then.
TEST(MuxHeader, ParsesOneByteAtATimeAndWritesInFront)
{
    // Length and extra are big-endian: 08 08 is 2056 and 10 00 is 4096. The last two bytes stand
    // for a body and are not part of the header.
    uint8_t bytes[8] = {0x08, 0x08, 6, 0x83, 0x10, 0x00, 'x', 'y'};
    asf_buffer buffer{};
    buffer.base = buffer.data = bytes;
    sl_mux_header_record record{};
    for (int i = 0; i < 6; ++i) {
        // One new byte per call: the length is set again, while data stays where the codec moved
        // it. The same record must be passed each time, as it carries the progress; -1 means the
        // header is still incomplete.
        buffer.length = 1;
        EXPECT_EQ(sl_mux_header_codec(2, &buffer, &record), i < 5 ? -1 : 0);
        EXPECT_EQ(buffer.data, bytes + i + 1);
    }
    EXPECT_EQ(record.length, 2056);
    EXPECT_EQ(record.type, 6);
    EXPECT_EQ(record.session, 0x83);
    EXPECT_EQ(record.extra, 4096);

    uint8_t out[8] = {};
    // Two body bytes lie behind six free ones. Writing the header moves data back from out + 6 to
    // out and raises the length from 2 to 8.
    asf_buffer room{out + 6, 2, 0, 0, 0, 0, out, 8, 6};
    EXPECT_EQ(sl_mux_header_codec(1, &room, &record), 0);
    EXPECT_EQ(room.data, out);
    EXPECT_EQ(room.length, 8);
    EXPECT_EQ(memcmp(out, bytes, 6), 0);
    EXPECT_EQ(sl_mux_header_codec(1, &room, &record), -1); // no room left in front
    // Direction 2 reads and 1 writes; another value is refused.
    EXPECT_EQ(sl_mux_header_codec(3, &room, &record), -1);
}

// One scripted reply and what must come of it. A code of 0 stands for success, and the body is
// compared only when a reply buffer comes back.
struct ReplyCase {
    const char *name;
    int32_t peer_level;
    int32_t kind;
    std::vector<std::string> chunks;
    int32_t code;
    int32_t state;
    std::string body;
};

TEST(MuxConnect, ReadsTheReplyInEveryForm)
{
    // Six header bytes and two of body make the length 8. The level, 60, shares its byte with the
    // 0x80 bit.
    const std::string ok = header(8, 2, 0x80 | 60, 4096) + "ok";
    // A length of 2057 is one above the 2056 parsed in the header test, and types 5 and 10 fail
    // although their length fits. An accepted kind 1 reply loses all four prefix bytes, whereas a
    // refused one keeps 00 0e in front of its text. With no chunks the wire reports a system
    // error, yet the multiplexer's time-out code is expected.
    const ReplyCase cases[] = {
        {"framed", 60, 0, {ok}, 0, SL_ST_ESTABLISHED, "ok"},
        {"framed, a byte a time", 60, 0, {ok.substr(0, 1), ok.substr(1, 1), ok.substr(2, 3),
                                          ok.substr(5)}, 0, SL_ST_ESTABLISHED, "ok"},
        {"refused", 60, 0, {header(7, 3, 60) + "n"}, 7, SL_ST_REFUSED, "n"},
        {"length 2057", 60, 0, {header(2057, 2, 60)}, SL_MUX_E_HEADER, SL_ST_FAILED, ""},
        {"type 5", 60, 0, {header(8, 5, 60) + "ok"}, SL_MUX_E_HEADER, SL_ST_FAILED, ""},
        {"type 10", 60, 0, {header(8, 10, 60) + "ok"}, SL_MUX_E_HEADER, SL_ST_FAILED, ""},
        {"kind 1 accepted", 0, 1, {std::string("\0\x0f\0\x0f", 4) + "answer"}, 0,
         SL_ST_ESTABLISHED, "answer"},
        {"kind 1 refused", 0, 1, {std::string("\0\x0f\0\x0e", 4) + "no"}, 7, SL_ST_REFUSED,
         std::string("\0\x0e", 2) + "no"},
        {"kind 2 accepted", 0, 2, {std::string("\0\x0f", 2) + "answer"}, 0, SL_ST_ESTABLISHED,
         "answer"},
        {"kind 4, prefix alone", 0, 4, {std::string("\0\x0f", 2)}, 0, SL_ST_ESTABLISHED, ""},
        {"no reply", 60, 0, {}, SL_MUX_E_TIMEOUT, SL_ST_FAILED, ""},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        {
            Library library;
            library.wire_.chunks.assign(c.chunks.begin(), c.chunks.end());
            Association client(ASF_KIND_CLIENT);
            const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
            uint8_t text[] = "request";
            asf_buffer body{text, 7, 0, 0, 0, 0, text, 7, 0};
            asf_buffer *reply = nullptr;
            const int result =
                sl_mux_connect(&client.context, c.kind, &request, c.peer_level, &body, &reply,
                               nullptr);
            EXPECT_EQ(result, c.code == 0 ? 0 : -1);
            EXPECT_EQ(client.context.code, c.code);
            EXPECT_EQ(client.session()->state, c.state);
            // From level 60 the request goes out framed, with length 6 + 7 = 13 and type 1. Below
            // that the peer gets the bare body.
            if (c.peer_level >= 60)
                EXPECT_EQ(library.wire_.sent, header(13, 1, 0x80 | 60) + "request");
            else
                EXPECT_EQ(library.wire_.sent, "request");
            // Tested by pointer and not by result, because a refusal also hands back a buffer that
            // the caller must free.
            if (reply) {
                EXPECT_EQ(std::string(reinterpret_cast<char *>(reply->base), reply->length),
                          c.body);
                sl_mux_buffer_free(reply);
            }
            // Failed rows are closed too, before the association is destroyed and the count is
            // taken.
            sl_mux_close(&client.context, 10, nullptr);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

// Driver connect that fails before it makes any driver state. The second code, 61, is there to
// show that both codes reach the caller unchanged.
int refused_connect(asf_call_context *context, const asf_transport_request *)
{
    net_set_error(context, NET_E_CONNECT, 61);
    return -1;
}

TEST(MuxConnect, ATransportThatCannotConnectGivesItsErrorWhole)
{
    // The null row leaves the driver without a connect entry, which must give an association error
    // with no second code instead of a call through null.
    struct {
        const char *name;
        int (*connect)(asf_call_context *, const asf_transport_request *);
        int32_t code, second;
    } const cases[] = {
        {"refused", refused_connect, NET_E_CONNECT, 61},
        {"no connect in the driver", nullptr, ASF_E_ASSOCIATION, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        {
            Library library;
            // Has to follow the Library, whose constructor fills the whole driver table and would
            // overwrite it. The next row's Library puts the usual entry back.
            sl_mux_drv.connect = c.connect;
            Association client(ASF_KIND_CLIENT);
            const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
            uint8_t text[] = "request";
            asf_buffer body{text, 7, 0, 0, 0, 0, text, 7, 0};
            asf_buffer *reply = nullptr;
            EXPECT_EQ(sl_mux_connect(&client.context, 0, &request, 60, &body, &reply, nullptr),
                      -1);
            EXPECT_EQ(client.context.code, c.code);
            EXPECT_EQ(client.context.second_code, c.second);
            EXPECT_EQ(client.session()->state, SL_ST_FAILED);
            EXPECT_EQ(reply, nullptr);
            // With no connection made, the request must not have reached the wire.
            EXPECT_EQ(library.wire_.sent, "");
            sl_mux_close(&client.context, 10, nullptr);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

// The second client is offered the first one's connection through the last argument. When the new
// session is refused there, the same call must open a separate connection, send the request again
// and succeed.
TEST(MuxConnect, ARefusedNewSessionGoesOnAConnectionOfItsOwn)
{
    test::AsfMemoryCount memory;
    {
        Library library;
        const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
        uint8_t text[] = "req";
        asf_buffer body{text, 3, 0, 0, 0, 0, text, 3, 0};
        // The first connection's acceptance, the refusal of the new session on it (naming no
        // session), and the second connection's acceptance.
        library.wire_.chunks = {header(8, 2, 0x80 | 60) + "ok",
                                header(22, 12, 0x80) + std::string(16, '\0'),
                                header(8, 2, 0x80 | 60) + "ok"};
        Association first(ASF_KIND_CLIENT), second(ASF_KIND_CLIENT);
        asf_buffer *reply = nullptr;
        ASSERT_EQ(sl_mux_connect(&first.context, 0, &request, 60, &body, &reply, nullptr), 0);
        sl_mux_buffer_free(reply);
        reply = nullptr;
        ASSERT_EQ(sl_mux_connect(&second.context, 0, &request, 60, &body, &reply,
                                 first.association),
                  0)
            << second.context.code;
        sl_mux_buffer_free(reply);
        // Both connections write to the one wire, so their messages stand here in order: the first
        // request as type 1, the new session as type 10 for slot 1, and the second request as type
        // 1 on its own connection.
        EXPECT_EQ(library.wire_.sent, header(9, 1, 0x80 | 60) + "req" + header(9, 10, 1) + "req" +
                                          header(9, 1, 0x80 | 60) + "req");
        // The refusal must undo the reservation as well: slot 1 is empty again, the count is back
        // to 1, and the second client is session 0 of a different control block.
        EXPECT_NE(second.session()->control, first.session()->control);
        EXPECT_EQ(first.session()->control->session_count, 1);
        EXPECT_EQ(first.session()->control->table[1], nullptr);
        EXPECT_EQ(second.session()->number, 0);
        EXPECT_EQ(sl_mux_close(&second.context, 0, nullptr), 0);
        EXPECT_EQ(sl_mux_close(&first.context, 0, nullptr), 0);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// Reserving a slot and connecting on it are separate steps, and the opener may disappear between
// them. The reservation itself has to keep the control block and the driver state alive.
TEST(MuxConnect, ASlotTakenOnASharedConnectionOutlivesTheAssociationThatOpenedIt)
{
    test::AsfMemoryCount memory;
    {
        Library library;
        const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 1};
        uint8_t text[] = "req";
        asf_buffer body{text, 3, 0, 0, 0, 0, text, 3, 0};
        // The second chunk, type 11 for session 1, accepts the new session on the slot reserved
        // below.
        library.wire_.chunks = {header(8, 2, 0x80 | 60) + "ok", header(8, 11, 1) + "on"};
        // Held by pointer so that the opener can be destroyed in the middle of the test.
        auto first = std::make_unique<Association>(ASF_KIND_CLIENT);
        Association second(ASF_KIND_CLIENT), third(ASF_KIND_CLIENT);
        asf_buffer *reply = nullptr;
        ASSERT_EQ(sl_mux_connect(&first->context, 0, &request, 60, &body, &reply, nullptr), 0);
        sl_mux_buffer_free(reply);
        reply = nullptr;
        sl_mux_share share{};
        ASSERT_EQ(sl_mux_share_reserve(first->association, second.association, &share), 0);
        // Slot 0 is the opener's, so the first free one is 1.
        EXPECT_EQ(share.slot, 1);
        // The opener closes and is freed between the reservation and its use (another thread's
        // close after the global lock was let go).
        EXPECT_EQ(sl_mux_close(&first->context, 0, nullptr), 0);
        first.reset();
        ASSERT_EQ(sl_mux_connect_shared(&second.context, 0, &request, 60, &body, &reply, &share),
                  0)
            << second.context.code;
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(reply->base), reply->length), "on");
        sl_mux_buffer_free(reply);
        EXPECT_EQ(second.session()->number, 1);
        // The opener has left, so the one session counted is the second client, still under number
        // 1.
        EXPECT_EQ(second.session()->control->session_count, 1);
        EXPECT_EQ(library.wire_.sent, header(9, 1, 0x80 | 60) + "req" + header(9, 10, 1) + "req");
        // An association with no connection of its own lends no slot.
        sl_mux_share none{};
        // The third client never connected. The call must fail and leave the share empty, so there
        // is nothing to give back.
        EXPECT_EQ(sl_mux_share_reserve(third.association, second.association, &none), -1);
        EXPECT_EQ(none.control, nullptr);
        EXPECT_EQ(sl_mux_close(&second.context, 0, nullptr), 0);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// A listener, plain or for shared sessions.
struct Listener : Association {
    // An address ending in ridira makes the listener one for shared sessions. The result is
    // checked with EXPECT because GoogleTest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    explicit Listener(const char *address = "h|s|soctcp", int32_t level = 60)
        : Association(ASF_KIND_LISTENER)
    {
        const asf_transport_request request{{ASF_ADDRESS_TEXT, address}, 0, 0};
        const sl_mux_listen_params params{0x10, level};
        EXPECT_EQ(sl_mux_listen(&context, &request, &params), 0);
    }
    // Runs before the base destructor, so the close still finds the association.
    ~Listener() { sl_mux_close(&context, 10, nullptr); }
};

// Builds the text form of a header: "br" and then six bytes as eight characters of six bits each.
// The array has no room for a terminator, so the length is given.
std::string wrapped(const std::string &six)
{
    char text[8];
    asf_radix64_encode(reinterpret_cast<const uint8_t *>(six.data()), text, 6);
    return "br" + std::string(text, 8);
}

// Pieces of a first message and the outcome of accepting it. With silent set, the wire reports
// would-block when the chunks run out, where otherwise it acts as if the peer had closed.
struct AcceptCase {
    const char *name;
    std::vector<std::string> chunks;
    bool silent;
    int32_t code;
    std::string request;
};

TEST(MuxAccept, ReadsTheFirstMessageWhole)
{
    const std::string framed = header(9, 1, 60) + "abc";
    // The NUL ends the line and is also expected in the request handed over, so it is added as a
    // character of the string.
    const std::string line = std::string("brontak sqlexec 1 2 3") + '\0';
    std::vector<std::string> bytewise;
    for (const char c : framed)
        bytewise.emplace_back(1, c);
    // Header and "a" are seven bytes, so a close there is a type error, while silence after six is
    // a time-out. The header with length 20 promises 14 body bytes and 3 arrive. Length 6 leaves
    // no room for a body and is refused although bytes follow.
    const AcceptCase cases[] = {
        {"framed", {framed}, false, 0, "abc"},
        {"one byte a time", bytewise, false, 0, "abc"},
        {"text line in pieces", {line.substr(0, 3), line.substr(3, 9), line.substr(12)}, false,
         0, line},
        {"wrapped header", {wrapped(header(9, 1, 60)) + "xyz"}, false, 0, "xyz"},
        {"closed before 9 bytes", {header(9, 1, 60) + "a"}, false, SL_MUX_E_TYPE, ""},
        {"silent before 9 bytes", {header(9, 1, 60)}, true, SL_MUX_E_TIMEOUT, ""},
        {"silent in the body", {header(20, 1, 60) + "abc"}, true, SL_MUX_E_TIMEOUT, ""},
        {"type 2 first", {header(9, 2, 60) + "abc"}, false, SL_MUX_E_TYPE, ""},
        {"length 6", {header(6, 1, 60) + "abc"}, false, SL_MUX_E_TYPE, ""},
    };
    for (const AcceptCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        {
            Library library;
            library.wire_.chunks.assign(c.chunks.begin(), c.chunks.end());
            library.wire_.silent = c.silent;
            Listener listener;
            // Replaces the fixture's -1, so that the silent rows run into their time-out quickly.
            listener.context.timeout_ms = 50;
            Association accepted;
            asf_buffer *request = nullptr;
            const int result = sl_mux_accept(&listener.context, accepted.association, &request,
                                             nullptr);
            EXPECT_EQ(result, c.code == 0 ? 0 : -1);
            // Errors of an accept are reported in the listener's context, not in that of the
            // accepted association.
            EXPECT_EQ(listener.context.code, c.code);
            if (request) {
                EXPECT_EQ(std::string(reinterpret_cast<char *>(request->base), request->length),
                          c.request);
                // A zero must follow the request's last byte, outside its length, so that the text
                // form can be read as a C string.
                EXPECT_EQ(request->base[request->length], 0);
                sl_mux_buffer_free(request);
            }
            sl_mux_close(&accepted.context, 10, nullptr);
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

// An accepted connection that frames, with its response sent: established as session 0.
void establish(Library &library, Listener &listener, Association &accepted, int level_byte)
{
    // The caller chooses the level byte: 0x80 | 60 together with a listener for shared sessions
    // gives a shared connection, and plain 60 leaves the bit out.
    library.wire_.chunks.push_back(header(9, 1, level_byte) + "req");
    asf_buffer *request = nullptr;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sl_mux_accept(&listener.context, accepted.association, &request, nullptr), 0);
    sl_mux_buffer_free(request);
    uint8_t text[] = "ok";
    const asf_buffer response{text, 2, 0, 0, 0, 0, text, 2, 0};
    // The response, sent with 0 for "not refused", completes the handshake; data can be received
    // after it.
    ASSERT_EQ(sl_mux_send_request(&accepted.context, 1, 0, &response), 0);
}

// Level 50 is below the framing level, so the answer has no header. Acceptance is told by 00 0f 00
// 0f in front of the body, and a refusal is the body alone.
TEST(MuxAccept, AnswersAnOldClientWithItsPrefixButNotARefusal)
{
    for (const int refuse : {0, 1}) {
        Library library;
        Listener listener;
        Association accepted;
        library.wire_.chunks.push_back(header(9, 1, 50) + "req");
        asf_buffer *request = nullptr;
        ASSERT_EQ(sl_mux_accept(&listener.context, accepted.association, &request, nullptr), 0);
        sl_mux_buffer_free(request);
        uint8_t text[] = "ok";
        const asf_buffer response{text, 2, 0, 0, 0, 0, text, 2, 0};
        ASSERT_EQ(sl_mux_send_request(&accepted.context, 1, refuse, &response), 0);
        // The length 6 is spelled out because the prefix contains zero bytes, at which a plain
        // literal would end.
        EXPECT_EQ(library.wire_.sent, refuse ? "ok" : std::string("\0\x0f\0\x0fok", 6));
        sl_mux_close(&accepted.context, 10, nullptr);
    }
}

// In each row a request for a new session that cannot be granted comes ahead of ordinary data for
// session 0. One receive call must answer the request with a refusal, drop its body and still
// deliver the data.
TEST(MuxReceive, RefusesNewSessionsWithoutAListenerAndBadSlots)
{
    // A listener for shared sessions makes the connection shared; it is then closed, so the
    // type-10 messages have nowhere to go.
    const struct {
        const char *name;
        int slot;
        bool keep_listener;
    } cases[] = {{"no listener", 5, false}, {"slot 0", 0, true}, {"slot 64", 64, true},
                 {"slot in use", 0x7f & 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        {
            Library library;
            Listener plain;
            // Held by pointer because one row closes it early; deleting the null pointer at the
            // end of that row does nothing.
            auto *shared = new Listener("h|x|ridira");
            Association accepted;
            establish(library, plain, accepted, 0x80 | 60);
            // The connection has become shared during the handshake, so closing the listener
            // afterwards does not change that.
            EXPECT_EQ(accepted.session()->flags, SL_FRAMED | SL_SHARED);
            if (!c.keep_listener) {
                delete shared;
                shared = nullptr;
            }
            // Drops the handshake response, leaving the refusal as the one message to compare.
            library.wire_.sent.clear();
            // Both messages arrive in one receive: 6 + 4 bytes of type 10, then 6 + 3 of type 6.
            // The reader has to find the second within the same buffer.
            library.wire_.chunks.push_back(header(10, 10, c.slot) + "body" +
                                           header(9, 6, 0) + "abc");
            asf_buffer *data = nullptr;
            ASSERT_EQ(sl_mux_recv_data(&accepted.context, &data), 0) << accepted.context.code;
            EXPECT_EQ(std::string(reinterpret_cast<char *>(data->data), data->length), "abc");
            // A refusal is type 12 with 16 zero bytes, so its length is 22. Its session byte is
            // 0x80 and does not repeat the slot asked for.
            EXPECT_EQ(library.wire_.sent, header(22, 12, 0x80) + std::string(16, '\0'));
            sl_mux_close(&accepted.context, 10, nullptr);
            delete shared;
        }
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

// Sessions 1 and 3 joined by hand to an established shared connection.
struct Joined : Association {
    // The connection must already be established and the number free, as neither is checked. No
    // lock is taken either, so sessions have to be joined before any reader thread starts.
    Joined(Association &first, int number)
    {
        sl_mux_session *own = session();
        sl_mux_control *control = first.session()->control;
        *own = {};
        own->control = control;
        own->number = number;
        own->flags = SL_FRAMED | SL_SHARED;
        own->state = SL_ST_ESTABLISHED;
        // The session record was just wiped, so its condition has to be made anew before a thread
        // can wait on it.
        thr_cond_init(&own->condition, "sl_mux_recv");
        control->table[number] = association;
        // The count must match the table: the connection is kept until the last counted session
        // closes.
        ++control->session_count;
        // The driver state is shared, not copied, and the connection and ops pointers below refer
        // to what the first association uses.
        asf_assoc_share_driver_state(first.association, association);
        association->connection = first.association->connection;
        association->ops = first.association->ops;
        const asf_transport_request none{};
        (void)none;
    }
};

// An established shared connection with sessions 0, 1 and 2, closed at the end.
struct ThreeSessions {
    // The body runs before the members are destroyed, so all three sessions close while the
    // listeners and the library still exist.
    ~ThreeSessions()
    {
        sl_mux_close(&one.context, 10, nullptr);
        sl_mux_close(&two.context, 10, nullptr);
        sl_mux_close(&first.context, 10, nullptr);
    }
    // First in the declaration order, hence constructed before the other members and destroyed
    // after them.
    Library library;
    Listener plain;
    Listener shared{"h|x|ridira"};
    Association first;
    // A member made for its side effect: the comma expression runs the handshake after first is
    // constructed and before one and two, which need its control block.
    bool established = (establish(library, plain, first, 0x80 | 60), true);
    Joined one{first, 1}, two{first, 2};
};

// Whichever thread gets the receive side first reads messages for both. It must leave the other's
// data with that session and wake it, and discard what is addressed to an unknown session.
TEST(MuxReceive, DataForAnotherSessionPassesTheReceiveSideAndWakesIt)
{
    test::AsfMemoryCount memory;
    {
        Library library;
        Listener plain;
        Listener shared("h|x|ridira");
        Association first;
        establish(library, plain, first, 0x80 | 60);
        Joined one(first, 1), three(first, 3);
        {
            std::lock_guard<std::mutex> hold(library.wire_.lock);
            // Keeps the connection up when the chunk is used up; otherwise a thread still reading
            // would see the peer close.
            library.wire_.silent = true;
            // A single receive brings three messages, of lengths 11, 9 and 9, so one reader has to
            // sort out all of them.
            library.wire_.chunks.push_back(header(11, 6, 3) + "three" + header(9, 6, 42) + "xyz" +
                                           header(9, 6, 1) + "one");
        }
        std::string got_one, got_three;
        std::thread reader_one([&] {
            asf_buffer *data = nullptr;
            if (sl_mux_recv_data(&one.context, &data) == 0)
                got_one.assign(reinterpret_cast<char *>(data->data), data->length);
        });
        std::thread reader_three([&] {
            asf_buffer *data = nullptr;
            if (sl_mux_recv_data(&three.context, &data) == 0)
                got_three.assign(reinterpret_cast<char *>(data->data), data->length);
        });
        reader_one.join();
        reader_three.join();
        // The strings are compared after both joins, so no thread is still writing to them.
        EXPECT_EQ(got_three, "three");
        EXPECT_EQ(got_one, "one"); // session 42's message was read and dropped

        // Closing one by one keeps the connection until the last.
        EXPECT_EQ(sl_mux_close(&one.context, 0, nullptr), 0);
        // The three sessions have become two, and the driver state stays until the first session
        // closes as the last.
        EXPECT_EQ(first.session()->control->session_count, 2);
        EXPECT_NE(first.association->driver_state, nullptr);
        EXPECT_EQ(sl_mux_close(&three.context, 0, nullptr), 0);
        EXPECT_EQ(sl_mux_close(&first.context, 0, nullptr), 0);
        EXPECT_EQ(first.association->driver_state, nullptr);
    }
    EXPECT_EQ(memory.outstanding(), 0u);
}

// Session 1 is woken for its mail, and before its thread runs again the reader gives the receive
// side up: that wake-up must reach session 2, the next one waiting, or nobody reads any more.
// Holding the receive-queue lock around the reader keeps the woken thread from running early.
TEST(MuxReceive, AWakeUpForTheNextReaderGoesPastASessionWokenForItsMail)
{
    ThreeSessions connection;
    Association &first = connection.first, &one = connection.one, &two = connection.two;
    sl_mux_control *control = first.session()->control;
    connection.library.wire_.silent = true;
    // The first chunk has session 1's mail and then the reader's own data, at which the reader
    // stops. Session 2's message sits in the second chunk, so it arrives only if someone takes
    // over reading.
    connection.library.wire_.chunks = {header(9, 6, 1) + "one" + header(9, 6, 0) + "own",
                            header(9, 6, 2) + "two"};
    asf_lock(control->recv.lock);
    // Marking the receive side as taken makes both threads wait instead of reading the chunks
    // themselves.
    control->recv.owner = first.association; // the first session is reading
    asf_unlock(control->recv.lock);

    std::string got[3];
    std::atomic<int> done{0};
    // Counts a failed read as done too, so that the wait below ends; the comparison of the texts
    // then shows the failure.
    const auto read = [&](Association &session, int i) {
        asf_buffer *data = nullptr;
        if (sl_mux_recv_data(&session.context, &data) == 0)
            got[i].assign(reinterpret_cast<char *>(data->data), size_t(data->length));
        ++done;
    };
    std::thread reader_one(read, std::ref(one), 1), reader_two(read, std::ref(two), 2);
    // Polls under the queue lock until both slots are marked as waiting. Starting earlier could
    // let a thread arrive after the wake-up and pass without testing it.
    for (bool waiting = false; !waiting; std::this_thread::yield()) {
        asf_lock(control->recv.lock);
        waiting = control->slot_state[1] == SL_SLOT_WAITING &&
                  control->slot_state[2] == SL_SLOT_WAITING;
        asf_unlock(control->recv.lock);
    }
    asf_lock(control->recv.lock);
    read(first, 0);
    asf_unlock(control->recv.lock);

    reader_one.join();
    // A lost wake-up would block a join for good, so the wait for session 2 is limited to ten
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done, 3) << "session 2 was never woken";
    if (done < 3)
        slcommon_wake_all(control); // lets the test end
    reader_two.join();
    EXPECT_EQ(got[0], "own");
    EXPECT_EQ(got[1], "one");
    EXPECT_EQ(got[2], "two");
}

// The wire has no chunks left and is not silent, so the session that reads gets an error. The
// other two may be asleep by then and must be woken with an error of their own.
TEST(MuxReceive, AFailedConnectionWakesEveryWaitingSession)
{
    ThreeSessions connection;
    std::vector<int32_t> codes(3, 0);
    std::vector<std::thread> readers;
    Association *sessions[3] = {&connection.first, &connection.one, &connection.two};
    // The index is captured by value, since the loop changes it while the threads run; each thread
    // writes just its own element of codes.
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&, i] {
            asf_buffer *data = nullptr;
            sl_mux_recv_data(&sessions[i]->context, &data);
            codes[i] = sessions[i]->context.code;
        });
    for (std::thread &reader : readers)
        reader.join(); // the peer has closed: nobody is left waiting
    // Which session reads and which ones wait depends on timing, so any non-zero code will do.
    for (const int32_t code : codes)
        EXPECT_NE(code, 0);
}

TEST(MuxOperations, AttributesOobAndExportedState)
{
    Library library;
    Listener plain;
    Association first;
    // Plain 60, without the 0x80 bit, so the session is not shared until the next one is joined
    // below.
    establish(library, plain, first, 60);
    net_attribute attribute{9, {0, 0}};
    ASSERT_EQ(sl_mux_get_attr(&first.context, &attribute), 0);
    // The results come back as addresses, and the values are read through them.
    EXPECT_EQ(*reinterpret_cast<int32_t *>(attribute.result[0]), 1);
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(attribute.result[1]), 0u);
    Joined one(first, 1);
    // Removes the handshake response, so that the comparison shows what the out-of-band call
    // sends.
    library.wire_.sent.clear();
    EXPECT_EQ(sl_mux_send_oob(&one.context), 0);
    EXPECT_EQ(library.wire_.sent, ""); // a shared session sends nothing
    sl_mux_close(&one.context, 10, nullptr);
    sl_mux_close(&first.context, 10, nullptr);
}

// Sets aside room for a driver record without filling it in, since no child reads it here; it
// fails when the buffer cannot give the room.
int export_driver(asf_call_context *, asf_marshal_buffer *buffer)
{
    return asf_buf_reserve(buffer, ASF_DRIVER_RECORD_SIZE, nullptr) ? 0 : -1;
}

// Closes the handed-over side through the fixture, which frees the buffers and the driver state.
int close_exported(asf_call_context *context)
{
    return mux_test::fake_close(context, ASF_CLOSE_EXPORTED);
}

// A hand-over of a connected client to a child: once published, nothing of the session stays in
// this process.
TEST(MuxOperations, AHandedOverSessionLeavesNothingBehind)
{
    test::AsfMemoryCount memory;
    // The hooks are global to the process and are put back at the end for the tests that follow.
    const asf_inherit_hooks saved = asf_inherit_os;
    {
        Library library;
        // Follows the Library, which leaves this driver entry null.
        sl_mux_drv.export_state = export_driver;
        asf_inherit_os.export_state = sl_mux_export_state;
        asf_inherit_os.close_exported = close_exported;
        library.wire_.chunks = {header(8, 2, 60) + "ok"};
        asf_call_context context{};
        context.mode = 1;
        context.timeout_ms = -1;
        // Made by hand and not with the fixture's Association: the hand-over releases the
        // association, and the fixture's destructor would free it a second time.
        asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        context.current = client;
        asf_assoc_attach_request(&context, 0, "mw", "soctcp");
        const sl_mux_connect_request request{{{ASF_ADDRESS_TEXT, "h|s|soctcp"}, 0, 0}, 0};
        uint8_t text[] = "req";
        asf_buffer body{text, 3, 0, 0, 0, 0, text, 3, 0};
        asf_buffer *reply = nullptr;
        ASSERT_EQ(sl_mux_connect(&context, 0, &request, 60, &body, &reply, nullptr), 0);
        sl_mux_buffer_free(reply);
        asf_association *old_head = nullptr;
        // The hand-over takes its associations from the global lists, so the client has to be
        // linked before the write.
        ASSERT_EQ(asf_list_link(client, &old_head, asf_global->lock, &asf_global->clients,
                                &asf_global->client_count),
                  0);
        // A context without a current association, for the same reason: the write finds the client
        // in the list.
        asf_call_context parent{};
        ASSERT_EQ(asf_inherit_write(ASF_KIND_CLIENT, &parent), 0) << parent.code;
        EXPECT_EQ(asf_global->clients, nullptr);
        // The child's end of the record, which no child reads here.
        const char *value = asf_inherit_os.get_env("ASF_C");
        ASSERT_NE(value, nullptr);
        // The variable carries a handle as text. It is parsed and closed before the variable is
        // unset, as the value may point into the environment.
        asf_inherit_os.close(asf_inherit_parse_handle(value));
        // Static because a putenv may keep the pointer it is given instead of copying the text.
        static char unset[] = "ASF_C=";
        asf_inherit_os.put_env(unset);
    }
    asf_inherit_os = saved;
    // Nothing here destroys the client, so a count of zero shows that the hand-over freed it with
    // its session, buffers and request block.
    EXPECT_EQ(memory.outstanding(), 0u);
}

} // namespace

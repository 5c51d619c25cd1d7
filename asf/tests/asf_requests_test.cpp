// The request record, the dispatcher's refusals, and the library's start and end through the
// service requests: init, associations in the three lists, close, abort and terminate, counted by
// the allocator. Portable: the transport is the multiplexer's driver table, left empty here.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_inherit.h"
#include "asf/csm/csm.h"
#include "asf/tests/inherit_fixture.h"
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Gives -2 when the type has no request record, so that a test can tell this from the dispatcher's
// -1. The fill function runs after the block init, which clears the record and would wipe the
// values. The record is local: a test that needs fields the request fills in builds its own
// instead of calling this.
int run(asf_call_context &context, asf_association *association, int32_t type,
        void (*fill)(asf_request &) = nullptr)
{
    asf_request request{};
    if (asf_request_block_init(type, &request) != 0)
        return -2;
    if (fill)
        fill(request);
    return asf_request_dispatch(&context, association, &request);
}

// Tests take a fresh context between requests, so that a code left by a refused request is not
// mistaken for the result of the next one. It also has no current association.
asf_call_context sync_context()
{
    asf_call_context context{};
    context.mode = 1;
    context.timeout_ms = -1;
    return context;
}

int init(asf_call_context &context)
{
    // One entry without a name: every transport.
    static const asf_protocol_entry all{};
    // The fill argument is a plain function pointer, so the lambda cannot capture. That is why the
    // protocol entry above has static storage.
    return run(context, nullptr, ASF_REQ_INIT, [](asf_request &r) {
        r.init.params.flags = ASF_INIT_GLOBAL;
        r.init.params.protocol_count = 1;
        r.init.params.protocols = &all;
    });
}

// An association linked at the head of its global list, with a request block attached.
asf_association *linked(asf_call_context &context, int32_t kind, bool attach = true)
{
    // The association is created unlinked. It must become the context's current one before the
    // attach, which is given no association and works on that one.
    asf_association *association = asf_assoc_create(&context, kind, nullptr);
    context.current = association;
    if (attach) {
        EXPECT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), 0);
    }
    // The head and the count must belong to the same list. A kind that is neither client nor
    // server goes to the listeners.
    asf_association **head = kind == ASF_KIND_CLIENT   ? &asf_global->clients
                             : kind == ASF_KIND_SERVER ? &asf_global->servers
                                                       : &asf_global->listeners;
    int32_t *count = kind == ASF_KIND_CLIENT   ? &asf_global->client_count
                     : kind == ASF_KIND_SERVER ? &asf_global->server_count
                                               : &asf_global->listener_count;
    // The global lists share one lock, while a server's list of children is linked under that
    // server's own lock.
    EXPECT_EQ(asf_list_link(association, nullptr, asf_global->lock, head, count), 0);
    return association;
}

// A refusal must come before the record is cleared: each byte is set to 0xab beforehand and must
// still hold it.
TEST(RequestBlock, RefusedTypesLeaveTheRecordUntouched)
{
    // 18, 19 and 21 lie next to types that are accepted, 17 and 20, so a simple range check would
    // not pass both loops. -1 and 1000 are outside the range altogether.
    for (int32_t type : {18, 19, 21, -1, 1000}) {
        asf_request request;
        std::memset(&request, 0xab, sizeof request);
        EXPECT_EQ(asf_request_block_init(type, &request), -1) << type;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&request);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof request, [](uint8_t b) { return b == 0xab; }))
            << type;
    }
    for (int32_t type : {0, 13, 17, 20}) {
        asf_request request;
        std::memset(&request, 0xab, sizeof request);
        ASSERT_EQ(asf_request_block_init(type, &request), 0);
        EXPECT_EQ(request.type, type);
        // The first and the last byte of the raw area were 0xab, so zeros at both ends show that
        // the clearing reaches the full extent and not just the fields of one request.
        EXPECT_EQ(request.raw[0], 0);
        EXPECT_EQ(request.raw[sizeof request.raw - 1], 0);
    }
}

TEST(RequestDispatch, TypesWithoutARequestAreRefused)
{
    for (int32_t type : {18, 19, 21, -1}) {
        asf_call_context context = sync_context();
        asf_request request{};
        // The type is written by hand because the block init refuses these types, and run() would
        // return -2 without reaching the dispatcher.
        request.type = type;
        EXPECT_EQ(asf_request_dispatch(&context, nullptr, &request), -1);
        EXPECT_EQ(context.code, ASF_E_PARAMETER) << type;
    }
    asf_call_context context = sync_context();
    // The result is -1 and not -2, so the record was built and the dispatcher itself refused the
    // missing association.
    EXPECT_EQ(run(context, nullptr, ASF_REQ_SEND), -1); // no association
    EXPECT_EQ(context.code, ASF_E_ASSOCIATION);
}

TEST(RequestLifecycle, InitAndTerminateLeaveNothingBehind)
{
    // Declared ahead of the init, so the global block and all that hangs from it fall within the
    // count.
    test::AsfMemoryCount count;
    asf_call_context context = sync_context();
    ASSERT_EQ(init(context), 0) << context.code;
    ASSERT_NE(asf_global, nullptr);
    EXPECT_NE(asf_global->identity.host_name, nullptr);
    EXPECT_NE(asf_global->identity.current_dir, nullptr);

    // Ten associations in each list; two clients opened through a server.
    for (int i = 0; i < 10; ++i)
        for (int32_t kind : {ASF_KIND_CLIENT, ASF_KIND_SERVER, ASF_KIND_LISTENER})
            linked(context, kind, i % 2 == 0);
    // New associations go to the head, so this is the last server linked. Its turn was i = 9,
    // which means that it has no request block.
    asf_association *server = asf_global->servers;
    for (int i = 0; i < 2; ++i) {
        asf_association *child = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        // The parent is set before linking. The child goes into the server's own list and count,
        // so it does not appear among the global clients, whose count stays at 10 below.
        child->control->parent = server;
        ASSERT_EQ(asf_list_link(child, nullptr, server->lock, &server->control->first_child,
                                &server->control->child_count),
                  0);
    }

    // Lists of ten cannot be handed over: the global block stays, with everything in it.
    EXPECT_EQ(run(context, nullptr, ASF_REQ_TERMINATE,
                  [](asf_request &r) { r.terminate.flags = 1; }),
              -1);
    EXPECT_EQ(context.code, ASF_E_HANDOVER_LIST);
    // The refused hand-over must not have released part of the globals: the block and its count
    // are looked at again before the real terminate.
    ASSERT_NE(asf_global, nullptr);
    EXPECT_EQ(asf_global->client_count, 10);

    // The old context still holds the code of the refused hand-over.
    context = sync_context();
    // Without a fill the flags stay 0, so this terminate closes everything instead of handing it
    // over.
    ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE), 0) << context.code;
    EXPECT_EQ(asf_global, nullptr);
    EXPECT_EQ(context.current, nullptr);
    // The test destroys none of the 32 associations itself: 30 in the global lists and 2 under the
    // server. A count of 0 means that terminate reached them all, with and without a request
    // block.
    EXPECT_EQ(count.outstanding(), 0u);
}

// A module stack's state stays in this process: an association that has one is not handed over,
// and terminate refuses before it publishes anything, the globals included.
TEST(RequestLifecycle, AnAssociationWithAModuleStackIsNotHandedOver)
{
    // The hooks are global to the process, so they are saved here and put back at the end of the
    // test for those that follow.
    const asf_inherit_hooks saved = asf_inherit_os;
    asf_inherit_os.export_state = nullptr;
    asf_inherit_os.import_state = nullptr;
    asf_inherit_os.close_exported = nullptr;
    // Static and writable: the hook takes a char pointer, and an environment may keep the text it
    // is given instead of copying it.
    static char unset[][8] = {"ASF_G=", "ASF_S="};
    for (char *text : unset)
        asf_inherit_os.put_env(text);
    test::AsfMemoryCount count;
    {
        asf_call_context context = sync_context();
        ASSERT_EQ(init(context), 0);
        asf_association *server = inherit_test::make_association(ASF_KIND_SERVER);
        // A zeroed link is enough, since the refusal depends on the association having a module
        // stack and not on what is in it.
        server->csm = static_cast<asf_csm_link *>(asf_zalloc(1, sizeof(asf_csm_link)));
        EXPECT_EQ(run(context, nullptr, ASF_REQ_TERMINATE, [](asf_request &r) { r.terminate.flags = 1; }), -1);
        EXPECT_EQ(context.code, ASF_E_CSM_HANDOVER);
        for (const char *name : {"ASF_G", "ASF_S"}) {
            const char *value = asf_inherit_os.get_env(name);
            // A variable that was cleared may read as null or as an empty text. Both count as not
            // published.
            EXPECT_FALSE(value && *value) << name;
        }
        ASSERT_NE(asf_global, nullptr);
        // The server is still at the head of its list, so the refused terminate took nothing
        // apart.
        EXPECT_EQ(asf_global->servers, server);

        // The export itself writes nothing and leaves the request area as it was.
        alignas(4) uint8_t image[ASF_INHERIT_REQUEST_SIZE] = {};
        asf_marshal_buffer *buffer = asf_buf_create(0, 1, image, sizeof image);
        context = sync_context();
        // The export works on the context's current association, which the fresh context does not
        // have.
        context.current = server;
        EXPECT_EQ(asf_export_route(&context, buffer), -1);
        EXPECT_EQ(context.code, ASF_E_CSM_HANDOVER);
        EXPECT_EQ(buffer->position, 0);
        EXPECT_EQ(asf_request_area_of(server)->state, 20);
        asf_buf_free(buffer);

        // The abort finds the server through this context, so it has to run before the context is
        // replaced by one without a current association.
        asf_csm_abort(&context);
        context = sync_context();
        ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE), 0) << context.code;
    }
    EXPECT_EQ(count.outstanding(), 0u);
    asf_inherit_os = saved;
}

// Terminate with the hand-over bit publishes the globals and the one server association; the
// child's init adopts the server, and with no status area for clients ignores a set ASF_C.
TEST(RequestLifecycle, TerminateHandsOverAndTheChildsInitAdopts)
{
    // Without the state hooks, just the records travel through the environment. The hooks are put
    // back as the last step.
    const asf_inherit_hooks saved = asf_inherit_os;
    asf_inherit_os.export_state = nullptr; // the records only: no transport here
    asf_inherit_os.import_state = nullptr;
    asf_inherit_os.close_exported = nullptr;
    static char unset[][8] = {"ASF_G=", "ASF_C=", "ASF_S=", "ASF_L="};
    for (char *text : unset)
        asf_inherit_os.put_env(text);
    test::AsfMemoryCount count;
    {
        asf_call_context context = sync_context();
        ASSERT_EQ(init(context), 0);
        // A marker value: it is looked for again after the child's init, where it can come only
        // from the published globals.
        asf_global->attributes[0] = 42;
        inherit_test::make_association(ASF_KIND_SERVER);
        ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE, [](asf_request &r) { r.terminate.flags = 1; }), 0)
            << context.code;
        EXPECT_EQ(asf_global, nullptr);
        // Treats a null and an empty value alike, because the variables were cleared by giving
        // them an empty text.
        auto set = [](const char *name) {
            const char *value = asf_inherit_os.get_env(name);
            return value && *value;
        };
        EXPECT_TRUE(set("ASF_G"));
        EXPECT_TRUE(set("ASF_S"));
        // The client and listener lists were empty, so nothing is published under their names.
        EXPECT_FALSE(set("ASF_C"));
        EXPECT_FALSE(set("ASF_L"));
        // A client record the child has no status area for.
        {
            // The parent fixture lives just for this block and is gone before the child's init
            // builds a global block of its own.
            inherit_test::Global parent;
            const std::vector<uint8_t> record = inherit_test::record_of(inherit_test::make_association(ASF_KIND_CLIENT));
            ASSERT_EQ(asf_inherit_pipe_put(ASF_KIND_CLIENT, record.data(), int32_t(record.size()), "ASF_C", &context), 0);
        }

        uint8_t server_status = 0;
        // Built by hand and not through run(), because the adopted associations are read from the
        // request after the dispatch.
        asf_request request{};
        ASSERT_EQ(asf_request_block_init(ASF_REQ_INIT, &request), 0);
        const asf_protocol_entry all{};
        request.init.params.flags = ASF_INIT_GLOBAL | ASF_INIT_ADOPT;
        request.init.params.protocol_count = 1;
        request.init.params.protocols = &all;
        // Of the adopted entries, this alone gets a status area; the others keep the null from the
        // block init. A record without a status area is left alone and does not make the init
        // fail.
        request.init.adopted[1].status = &server_status;
        ASSERT_EQ(asf_request_dispatch(&context, nullptr, &request), 0) << context.code;
        EXPECT_EQ(asf_global->attributes[0], 42);
        ASSERT_NE(request.init.adopted[1].association, nullptr);
        // The association handed back to the caller is the very one in the global list, not a
        // second copy.
        EXPECT_EQ(asf_global->servers, request.init.adopted[1].association);
        EXPECT_EQ(request.init.adopted[2].association, nullptr);
        // ASF_C was set before the init, so a count of 0 shows that its record was passed over.
        EXPECT_EQ(asf_global->client_count, 0);

        // A loaded configuration goes with the block (the leak check sees it otherwise).
        asf_global->csm_config = csm_list_create();
        context = sync_context();
        ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE), 0) << context.code;
    }
    EXPECT_EQ(count.outstanding(), 0u);
    // The names are cleared again while the hooks are still the ones used above, so a later init
    // in this process does not find these records.
    for (char *text : unset)
        asf_inherit_os.put_env(text);
    asf_inherit_os = saved;
}

TEST(RequestLifecycle, CloseWithoutRequestBlockFailsWhileAbortSucceeds)
{
    test::AsfMemoryCount count;
    asf_call_context context = sync_context();
    ASSERT_EQ(init(context), 0);
    // Linked without a request block, which is where close and abort differ.
    asf_association *association = linked(context, ASF_KIND_CLIENT, false);

    EXPECT_EQ(run(context, association, ASF_REQ_CLOSE), -1);
    EXPECT_EQ(context.code, ASF_E_NO_REQUEST_BLOCK);
    // The close failed before it unlinked anything, so the same association can still be given to
    // the abort.
    EXPECT_EQ(asf_global->clients, association); // still listed

    context = sync_context();
    EXPECT_EQ(run(context, association, ASF_REQ_ABORT), 0) << context.code;
    // Readable after the abort because an abort unlinks the association but does not free it.
    EXPECT_EQ(association->control->state, ASF_CTL_UNLINKED);
    EXPECT_EQ(asf_global->clients, nullptr);
    EXPECT_EQ(asf_global->client_count, 0);
    // The association is in no list any more, so the terminate below would not find it. The test
    // has to destroy it or the count at the end would not be 0.
    asf_assoc_destroy(association);

    context = sync_context();
    ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE), 0);
    EXPECT_EQ(count.outstanding(), 0u);
}

TEST(RequestLifecycle, ClientsOfAClosedServerUnlinkFromTheClientList)
{
    asf_call_context context = sync_context();
    ASSERT_EQ(init(context), 0);
    asf_association *server = linked(context, ASF_KIND_SERVER);
    asf_association *child = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    // The child is known to its server alone; the global client list is still empty at this point.
    child->control->parent = server;
    ASSERT_EQ(asf_list_link(child, nullptr, server->lock, &server->control->first_child,
                            &server->control->child_count),
              0);

    context = sync_context();
    // Aborting the server moves its child to the global client list and clears the child's parent,
    // which the checks below confirm once the server is gone.
    ASSERT_EQ(run(context, server, ASF_REQ_ABORT), 0) << context.code;
    asf_assoc_destroy(server); // the parent is gone; the child must not reach it
    EXPECT_EQ(child->control->parent, nullptr);
    EXPECT_EQ(asf_global->clients, child);
    EXPECT_EQ(asf_global->client_count, 1);

    context = sync_context();
    // The child was linked through the server's head and count, which no longer exist. Its abort
    // has to use the global ones, and these go from 1 to 0.
    ASSERT_EQ(run(context, child, ASF_REQ_ABORT), 0) << context.code;
    EXPECT_EQ(asf_global->clients, nullptr);
    EXPECT_EQ(asf_global->client_count, 0);
    asf_assoc_destroy(child);
    ASSERT_EQ(run(context, nullptr, ASF_REQ_TERMINATE), 0);
}

TEST(RequestRouting, SendChecksTheBufferAndKeepsAnEmptyOne)
{
    asf_call_context context = sync_context();
    asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    context.current = association;
    ASSERT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), 0);
    uint8_t storage[64];
    asf_buffer slot{storage, 0, 0, 0, 0, 0, storage, sizeof storage, ASF_HEADER_ROOM};
    // An exact copy over the same storage. It differs from the slot's buffer in its address alone,
    // so the refusal below rests on which buffer it is and not on its content.
    asf_buffer other = slot;
    association->slots[0] = &slot;

    // Not the association's send buffer: refused, and the slot's buffer is reset.
    slot.data = storage + 20;
    slot.length = 3;
    // No fill function, so the request carries a null buffer.
    EXPECT_EQ(run(context, association, ASF_REQ_SEND, nullptr), -1);
    asf_data_request send{0, -1, &other};
    EXPECT_EQ(asf_send_route(&context, &send), -1);
    EXPECT_EQ(context.code, ASF_E_PARAMETER);
    EXPECT_EQ(slot.data, storage + ASF_HEADER_ROOM);
    // A reset buffer offers all the room behind the header space: 64 bytes less ASF_HEADER_ROOM.
    EXPECT_EQ(slot.length, int32_t(sizeof storage) - ASF_HEADER_ROOM);

    // Length 0: nothing is sent, the buffer stays in the slot ready to be filled.
    asf_request request{};
    asf_request_block_init(ASF_REQ_GET_SEND_BUFFER, &request);
    ASSERT_EQ(asf_request_dispatch(&context, association, &request), 0);
    // The caller gets the slot's own buffer and not a copy, which is what lets the later send
    // recognise it.
    ASSERT_EQ(request.send_buffer.buffer, &slot);
    EXPECT_EQ(slot.flags, ASF_BUFFER_HANDED_OUT);
    slot.length = 0;
    context = sync_context();
    context.current = association;
    send = {0, -1, &slot};
    EXPECT_EQ(asf_send_route(&context, &send), 0);
    EXPECT_EQ(association->slots[0], &slot);
    EXPECT_EQ(slot.data, storage + ASF_HEADER_ROOM);

    // Before the association is established, a send is refused.
    slot.length = 5;
    EXPECT_EQ(asf_send_route(&context, &send), -1);
    EXPECT_EQ(context.code, ASF_E_ASSOCIATION);

    // The buffer is a local variable. The slot is emptied first so that detaching and destroying
    // cannot come upon it.
    association->slots[0] = nullptr;
    asf_assoc_detach_request(association);
    asf_assoc_destroy(association);
}

// What the stand-in transport was given, and whether it takes all or would block after 2 bytes.
std::string wire;
bool would_block = false;

// On success the buffer goes back into the send slot, which ends the transport's hold on it. When
// blocked it stays with the caller, with data and length moved past what was taken: "third" puts
// "th" on the wire and leaves 3 bytes. The blocked case needs a buffer of at least 2 bytes.
int transport_send(asf_call_context *context, asf_buffer *buffer)
{
    const int32_t n = would_block ? 2 : buffer->length;
    wire.append(reinterpret_cast<char *>(buffer->data), size_t(n));
    buffer->data += n;
    buffer->length -= n;
    if (would_block) {
        context->code = NET_STATUS_WOULD_BLOCK;
        return -1; // the buffer stays with its caller
    }
    return asf_assoc_put_buffer(context->current, ASF_SLOT_SEND, buffer);
}

TEST(RequestRouting, ASentBufferComesBackReadyForTheNextSend)
{
    const sl_mux_driver saved = sl_mux_drv;
    // Replaces just the send entry of a table that the whole process shares, so the saved table is
    // put back at the end.
    sl_mux_drv.send = transport_send;
    asf_call_context context = sync_context();
    asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    context.current = association;
    ASSERT_EQ(asf_assoc_attach_request(&context, 0, "raw", "soctcp"), 0);
    asf_request_area *area = asf_request_area_of(association);
    // No connect takes place here, so the state is set by hand. Otherwise the send would be
    // refused as in the test above.
    area->state = ASF_RQ_ESTABLISHED;
    area->protocol_level = -1; // direct: straight to the transport
    uint8_t storage[64];
    asf_buffer slot{storage, 0, 0, 0, 0, 0, storage, sizeof storage, ASF_HEADER_ROOM};
    asf_assoc_put_buffer(association, ASF_SLOT_SEND, &slot);

    // Does what a caller does: fetches the send buffer, fills it, sets the length to the bytes to
    // send and passes the same buffer back. The text must fit behind the header space of the 64
    // bytes.
    const auto send = [&](const std::string &text) {
        asf_request request{};
        asf_request_block_init(ASF_REQ_GET_SEND_BUFFER, &request);
        EXPECT_EQ(asf_request_dispatch(&context, association, &request), 0);
        // The pointer is kept aside because the next block init clears the record it came in.
        asf_buffer *buffer = request.send_buffer.buffer;
        std::memcpy(buffer->data, text.data(), text.size());
        buffer->length = int32_t(text.size());
        asf_request_block_init(ASF_REQ_SEND, &request);
        request.data = {0, -1, buffer};
        return asf_request_dispatch(&context, association, &request);
    };
    EXPECT_EQ(send("first"), 0);
    // Works only if the first send left the buffer in the slot with its data pointer moved back.
    // The transport had advanced it by 5.
    EXPECT_EQ(send("second"), 0);
    EXPECT_EQ(wire, "firstsecond");
    EXPECT_EQ(slot.length, int32_t(sizeof storage) - ASF_HEADER_ROOM);

    // Blocked after 2 bytes: the rest stays in the slot's buffer.
    would_block = true;
    EXPECT_EQ(send("third"), -1);
    EXPECT_EQ(association->slots[0], &slot);
    // "th" was taken, so the start has moved by 2 and the length fell from 5 to 3. The unsent rest
    // is not reset, or it would be lost.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(slot.data), size_t(slot.length)), "ird");
    would_block = false;

    // As above, the slot must not keep a pointer to the local buffer.
    association->slots[0] = nullptr;
    asf_assoc_detach_request(association);
    asf_assoc_destroy(association);
    sl_mux_drv = saved;
}

} // namespace

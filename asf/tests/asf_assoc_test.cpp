// Associations, their request block and buffer slots, the lists of the global block, and the
// global block itself.
#include "asf/asf.h"
#include "testsupport/asf_memory_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

struct GlobalBlock {
    GlobalBlock()
    {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        EXPECT_EQ(asf_lock_create(&asf_global->lock, "asf_global"), 0);
    }
    ~GlobalBlock()
    {
        asf_call_context context{};
        if (asf_global) {
            EXPECT_EQ(asf_global_free(&context), 0);
        }
    }
};

TEST(AsfAssociation, CreateSetsMagicsAndValidityTests)
{
    test::AsfMemoryCount memory;
    asf_call_context context{};
    context.code = -1;
    asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, &context);
    ASSERT_NE(association, nullptr);
    EXPECT_EQ(context.code, 0);
    EXPECT_EQ(association->front_magic, 0x41534652u);
    EXPECT_EQ(association->back_magic, 0x52415346u);
    EXPECT_EQ(association->control, &association->control_record);
    void *user = nullptr;
    EXPECT_EQ(asf_assoc_info(association, &user), ASF_KIND_CLIENT);
    EXPECT_EQ(user, &context);
    EXPECT_EQ(asf_assoc_inherit_size(association), 2056);

    association->front_magic = 0;
    EXPECT_EQ(asf_assoc_info(association, &user), -1);
    EXPECT_EQ(asf_assoc_inherit_size(association), -1);
    association->front_magic = ASF_FRONT_MAGIC;
    association->back_magic = 0;
    context.current = association;
    EXPECT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), -1);
    EXPECT_EQ(context.code, -25546);
    association->back_magic = ASF_BACK_MAGIC;
    EXPECT_EQ(asf_assoc_info(reinterpret_cast<asf_association *>(~uintptr_t(0)), &user), -1);
    EXPECT_EQ(asf_assoc_info(nullptr, &user), -1);

    asf_assoc_destroy(association);
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AsfAssociation, AttachRequestReuseRules)
{
    struct Case {
        const char *name;
        int reuse;
        const char *kind, *protocol;
        int result;
        bool same_block;
    };
    const Case cases[] = {
        {"no reuse with a block attached", 0, "mw", "soctcp", -1, true},
        {"reuse with the same names", 1, "mw", "soctcp", 0, true},
        {"reuse with another server kind", 1, "raw", "soctcp", 0, false},
        {"reuse with another protocol", 1, "mw", "ipcnmp", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::AsfMemoryCount memory;
        asf_call_context context{};
        asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
        context.current = association;
        ASSERT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), 0);
        EXPECT_EQ(association->state, 16);
        EXPECT_EQ(association->header_room, 6);
        EXPECT_EQ(association->request_size, 112);
        EXPECT_EQ(association->mux_size, 224);
        EXPECT_EQ(static_cast<uint8_t *>(association->mux_session),
                  static_cast<uint8_t *>(association->request) + 112);
        void *first = association->request;
        memset(first, 0xAB, 112);
        asf_buffer stale{};
        association->slots[1] = &stale;

        EXPECT_EQ(asf_assoc_attach_request(&context, c.reuse, c.kind, c.protocol), c.result);
        // A new block may well come at the old one's address: its contents tell.
        if (c.same_block) {
            EXPECT_EQ(association->request, first);
        }
        const auto *bytes = static_cast<uint8_t *>(association->request);
        EXPECT_EQ(bytes[0], c.same_block ? 0xAB : 0);
        EXPECT_EQ(association->slots[1] != nullptr, c.same_block);
        EXPECT_EQ(memcmp(association->server_kind, c.result ? "mw" : c.kind, 3), 0);

        EXPECT_EQ(asf_assoc_detach_request(association), 0);
        EXPECT_EQ(association->state, 0);
        EXPECT_EQ(association->request, nullptr);
        EXPECT_EQ(association->server_kind[0], 0);
        asf_assoc_destroy(association);
        EXPECT_EQ(memory.outstanding(), 0u);
    }
}

TEST(AsfAssociation, BufferSlots)
{
    asf_call_context context{};
    asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    uint8_t storage[64];
    asf_buffer send{storage + 10, 3, 0, 0, 0, 0, storage, 64, 6};
    asf_buffer recv{storage + 10, 3, 0, 0, 0, 0, storage, 64, 6};
    asf_buffer *out = nullptr;

    // Putting into a send-side slot resets the position and length; a receive slot keeps them.
    EXPECT_EQ(asf_assoc_put_buffer(association, ASF_SLOT_SEND, &send), 0);
    EXPECT_EQ(send.data, storage + 6);
    EXPECT_EQ(send.length, 58);
    EXPECT_EQ(asf_assoc_put_buffer(association, ASF_SLOT_RECV | 8, &recv), 0);
    EXPECT_EQ(recv.data, storage + 10);
    EXPECT_EQ(recv.length, 3);
    // The send slot's buffer comes back from a send that it never left: reset for the next fill.
    send.data = storage + 64;
    send.length = 0;
    EXPECT_EQ(asf_assoc_put_buffer(association, ASF_SLOT_SEND, &send), 0);
    EXPECT_EQ(send.data, storage + 6);
    EXPECT_EQ(send.length, 58);

    struct Step {
        const char *name;
        uint32_t flags;
        int result;
        asf_buffer *expected;
    };
    const Step steps[] = {
        {"occupied slot", 0, 0, nullptr},
        {"peek leaves it", ASF_SLOT_RECV | ASF_SLOT_PEEK, 0, &recv},
        {"take empties it", ASF_SLOT_RECV, 0, &recv},
        {"third take fails", ASF_SLOT_RECV, -1, nullptr},
        {"neither send nor receive", ASF_SLOT_URGENT | ASF_SLOT_PEEK, -1, nullptr},
        {"empty urgent slot", ASF_SLOT_SEND | ASF_SLOT_URGENT, -1, nullptr},
        {"send slot", ASF_SLOT_SEND | 8, 0, &send},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.flags) {
            EXPECT_EQ(asf_assoc_put_buffer(association, ASF_SLOT_SEND, &recv), -1);
            continue;
        }
        out = nullptr;
        EXPECT_EQ(asf_assoc_take_buffer(association, step.flags, &out), step.result);
        EXPECT_EQ(out, step.expected);
    }
    EXPECT_EQ(asf_assoc_put_buffer(association, 8, &send), -1);
    asf_assoc_destroy(association);
}

TEST(AsfAssociation, DriverStateIsZeroedAndShared)
{
    test::AsfMemoryCount memory;
    asf_call_context context{};
    asf_association *first = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *second = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    EXPECT_EQ(asf_assoc_share_driver_state(first, second), -1);
    context.current = first;
    ASSERT_EQ(asf_assoc_alloc_driver_state(&context), 0);
    EXPECT_EQ(first->driver_state_size, int32_t(sizeof(asf_driver_state)));
    const auto *bytes = reinterpret_cast<const uint8_t *>(first->driver_state);
    EXPECT_TRUE(
        std::all_of(bytes, bytes + sizeof(asf_driver_state), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(asf_assoc_share_driver_state(first, second), 0);
    EXPECT_EQ(second->driver_state, first->driver_state);
    EXPECT_EQ(asf_assoc_free_driver_state(first), 0);
    EXPECT_EQ(first->driver_state, nullptr);
    asf_assoc_destroy(first);
    asf_assoc_destroy(second);
    EXPECT_EQ(memory.outstanding(), 0u);
}

// The list as the previous and next links give it, from the head.
std::vector<asf_association *> walk(asf_association *head)
{
    std::vector<asf_association *> order;
    asf_association *previous = nullptr;
    for (asf_association *at = head; at; at = at->control->next) {
        EXPECT_EQ(at->control->previous, previous);
        order.push_back(at);
        previous = at;
    }
    return order;
}

TEST(AsfLists, LinkAndMove)
{
    GlobalBlock global;
    asf_call_context context{};
    asf_association *a = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *b = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *c = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *old = nullptr;
    for (asf_association *each : {a, b, c})
        ASSERT_EQ(asf_list_link(each, &old, asf_global->lock, &asf_global->clients,
                                &asf_global->client_count),
                  0);
    EXPECT_EQ(old, b);
    EXPECT_EQ(walk(asf_global->clients), (std::vector{c, b, a}));
    EXPECT_EQ(asf_global->client_count, 3);

    // The middle, then the head.
    EXPECT_EQ(asf_list_move(asf_global->lock, &asf_global->clients, b, &asf_global->client_count),
              0);
    EXPECT_EQ(walk(asf_global->clients), (std::vector{c, a}));
    EXPECT_EQ(asf_list_move(asf_global->lock, &asf_global->clients, c, &asf_global->client_count),
              0);
    EXPECT_EQ(walk(asf_global->clients), (std::vector{a}));
    EXPECT_EQ(asf_global->client_count, 1);
    // A head without a previous association needs the head pointer.
    EXPECT_EQ(asf_list_move(asf_global->lock, nullptr, a, &asf_global->client_count), -1);

    // An old head whose control record is broken stops the link.
    asf_association broken{};
    asf_global->servers = &broken;
    EXPECT_EQ(
        asf_list_link(b, &old, asf_global->lock, &asf_global->servers, &asf_global->server_count),
        -1);
    asf_global->servers = nullptr;
    for (asf_association *each : {a, b, c})
        asf_assoc_destroy(each);
}

TEST(AsfLists, ClosingAServerMovesItsChildrenToTheClientList)
{
    GlobalBlock global;
    asf_call_context context{};
    asf_association *client = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *server = asf_assoc_create(&context, ASF_KIND_SERVER, nullptr);
    asf_association *child1 = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_association *child2 = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    asf_list_link(client, nullptr, asf_global->lock, &asf_global->clients,
                  &asf_global->client_count);
    asf_list_link(server, nullptr, asf_global->lock, &asf_global->servers,
                  &asf_global->server_count);
    for (asf_association *child : {child1, child2}) {
        asf_list_link(child, nullptr, server->lock, &server->control->first_child,
                      &server->control->child_count);
        child->control->parent = server;
    }
    EXPECT_EQ(walk(server->control->first_child), (std::vector{child2, child1}));

    EXPECT_EQ(
        asf_list_move(asf_global->lock, &asf_global->servers, server, &asf_global->server_count),
        0);
    EXPECT_EQ(asf_global->servers, nullptr);
    EXPECT_EQ(asf_global->server_count, 0);
    EXPECT_EQ(walk(asf_global->clients), (std::vector{child2, child1, client}));
    EXPECT_EQ(asf_global->client_count, 3);
    EXPECT_EQ(server->control->first_child, nullptr);
    EXPECT_EQ(server->control->child_count, 0);
    EXPECT_EQ(child1->control->parent, nullptr);
    for (asf_association *each : {client, server, child1, child2})
        asf_assoc_destroy(each);
}

TEST(AsfGlobal, SetupCopiesTheInitRequestAndFreeForgetsTheBlock)
{
    test::AsfMemoryCount memory;
    GlobalBlock global;
    asf_protocol_entry entries[2] = {};
    strcpy(entries[0].name, "soctcp");
    strcpy(entries[1].name, "ipcnmp");
    asf_init_params params{};
    params.flags = 0x10;
    params.settings_c[4] = 77;
    params.attribute = 5;
    params.protocol_count = 2;
    params.protocols = entries;
    asf_call_context context{};
    asf_global->cleared_word = 9;
    ASSERT_EQ(asf_global_setup(&params, &context), 0);
    EXPECT_EQ(asf_global->protocol_count, 2);
    EXPECT_NE(asf_global->protocols, entries);
    EXPECT_STREQ(asf_global->protocols[1].name, "ipcnmp");
    EXPECT_EQ(reinterpret_cast<uint8_t *>(&asf_global->protocols[1]) -
                  reinterpret_cast<uint8_t *>(asf_global->protocols),
              28);
    EXPECT_EQ(asf_global->settings_c[4], 77);
    EXPECT_EQ(asf_global->attributes[0], 5);
    EXPECT_EQ(asf_global->attributes[1], 5);
    EXPECT_EQ(asf_global->cleared_word, 0);
    EXPECT_EQ(asf_global_free(&context), 0);
    EXPECT_EQ(asf_global, nullptr);
    EXPECT_EQ(asf_global_free(&context), -1);
    EXPECT_EQ(context.code, -406);
    EXPECT_EQ(memory.outstanding(), 0u);
}

TEST(AsfMemory, StrdupAndNullFree)
{
    char *copy = asf_strdup(1, "soctcp");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "soctcp");
    EXPECT_EQ(asf_free(1, copy), 0);
    EXPECT_EQ(asf_strdup(0, nullptr), nullptr);
    EXPECT_EQ(asf_free(0, nullptr), -1);
}

} // namespace

namespace
{

// Fails the allocation with this number (counted from 0), passes every other one.
int fail_at = -1;
asf_memory_hooks real_memory;

void *failing_alloc(int pool, size_t size)
{
    return fail_at-- == 0 ? nullptr : real_memory.alloc(pool, size);
}

TEST(NetBuffers, FourBuffersOrNone)
{
    asf_call_context context{};
    asf_association *association = asf_assoc_create(&context, ASF_KIND_CLIENT, nullptr);
    context.current = association;
    ASSERT_EQ(asf_assoc_attach_request(&context, 0, "mw", "soctcp"), 0);
    net_connection connection{};
    connection.buffer_size = 100;

    // Seven allocations: two areas for each of three buffers, one descriptor for the fourth.
    for (int failing = 0; failing < 7; ++failing) {
        SCOPED_TRACE(failing);
        test::AsfMemoryCount memory;
        real_memory = asf_memory;
        asf_memory.alloc = failing_alloc;
        fail_at = failing;
        EXPECT_EQ(net_alloc_buffers(&connection, association, &context), -1);
        asf_memory.alloc = real_memory.alloc;
        EXPECT_EQ(context.code, -406);
        EXPECT_EQ(context.second_code, 12);
        EXPECT_EQ(memory.outstanding(), 0u);
        for (asf_buffer *slot : association->slots)
            EXPECT_EQ(slot, nullptr);
    }

    test::AsfMemoryCount memory;
    ASSERT_EQ(net_alloc_buffers(&connection, association, &context), 0);
    struct Expected {
        int32_t size, offset;
        bool own_storage;
    };
    const Expected expected[4] = {{100, 6, false}, {100, 6, false}, {1, 0, false}, {1, 0, true}};
    for (int i = 0; i < 4; ++i) {
        const asf_buffer *buffer = association->slots[i];
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->size, expected[i].size);
        EXPECT_EQ(buffer->offset, expected[i].offset);
        EXPECT_EQ(buffer->base == association->urgent_byte, expected[i].own_storage);
    }
    EXPECT_EQ(association->slots[0]->data, association->slots[0]->base + 6);
    EXPECT_EQ(association->slots[0]->length, 94);
    connection.priv = asf_zalloc(1, 8);
    EXPECT_EQ(net_free_buffers(&connection, &context), 0);
    EXPECT_EQ(connection.priv, nullptr);
    EXPECT_EQ(memory.outstanding(), 0u);
    asf_assoc_detach_request(association);
    asf_assoc_destroy(association);
}

} // namespace

#include "asf/csm/tests/csm_fixture.h"

#include <cstring>
#include <vector>

namespace
{

using CsmServices = CsmTest;

TEST_F(CsmServices, ErrorTextsComeFromTheCatalogue)
{
    const struct {
        int32_t code;
        std::initializer_list<csm_arg> arguments;
        const char *text;
    } cases[] = {
        {-14503, {"m.dll"}, "Cannot load the communication support module library 'm.dll'."},
        {-14504,
         {2, "Mod"},
         "Version 2 of the operations table of communication support module 'Mod' is not "
         "supported."},
        {-14500, {1}, "Communication support module error 1."},
        {-14599, {}, "Communication support module error -14599."},  // no text of its own
        {-14502, {}, "Communication support module error -14502."},  // its %s has no argument
        {-14502, {7}, "Communication support module error -14502."}, // nor a number for it
        {-5004, {}, "The communication support module found the data damaged."},
    };
    for (const auto &one : cases) {
        csm_error record{9, 9, 9, 9, "old"};
        EXPECT_EQ(csm_set_error(&record, one.code, one.arguments), -1);
        EXPECT_EQ(record.code, one.code);
        EXPECT_EQ(record.third, 0);
        EXPECT_EQ(record.second, 0);
        EXPECT_STREQ(record.text, one.text) << one.code;
    }
}

TEST_F(CsmServices, ModuleResultsKeepTheirCodeOrBecomeTheGeneralOne)
{
    csm_error module{0, -5004, 0, 17, "module's own"};
    csm_error record{};
    EXPECT_EQ(csm_map_module_error(&record, &module), -1);
    EXPECT_EQ(record.code, -5004);
    EXPECT_EQ(record.third, 0);
    EXPECT_STREQ(record.text, "The communication support module found the data damaged.");

    module = {0, -123, 0, 17, "module's own"};
    csm_map_module_error(&record, &module);
    EXPECT_EQ(record.code, -5000);
    EXPECT_EQ(record.third, -123);
    EXPECT_EQ(record.second, 17);
    EXPECT_STREQ(record.text, "module's own");

    // A text that fills the whole field has no terminator: 255 characters are kept.
    std::memset(module.text, 'x', sizeof module.text);
    csm_map_module_error(&record, &module);
    EXPECT_EQ(std::string(record.text), std::string(255, 'x'));
}

std::vector<int> walk(csm_list *list, csm_direction direction, int flip_after = -1)
{
    csm_iterator it;
    csm_list_start(list, &it, direction);
    std::vector<int> seen;
    while (void *object = csm_list_next(&it)) {
        seen.push_back(*static_cast<int *>(object));
        if (static_cast<int>(seen.size()) == flip_after)
            csm_list_flip(&it);
    }
    return seen;
}

int *number(int value)
{
    int *object = static_cast<int *>(csm_alloc(sizeof(int)));
    *object = value;
    return object;
}

int equal(void *object, const void *key)
{
    return *static_cast<int *>(object) != *static_cast<const int *>(key);
}

int destroyed;
void count_and_free(void *object)
{
    ++destroyed;
    csm_free(object);
}

TEST_F(CsmServices, ListsIterateFindAndRemove)
{
    csm_list *list = csm_list_create();
    for (int value : {1, 2, 3, 2})
        ASSERT_EQ(csm_list_append(list, number(value)), 0);
    EXPECT_EQ(csm_list_count(list), 4);
    EXPECT_EQ(walk(list, CSM_FORWARD), (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(walk(list, CSM_BACKWARD), (std::vector<int>{2, 3, 2, 1}));
    EXPECT_EQ(walk(list, CSM_FORWARD, 3), (std::vector<int>{1, 2, 3, 2, 1}));

    const int three = 3, two = 2, one = 1;
    EXPECT_EQ(*static_cast<int *>(csm_list_find(list, equal, &three)), 3);
    destroyed = 0;
    EXPECT_EQ(csm_list_remove(list, equal, &two, false, count_and_free), 1);
    EXPECT_EQ(walk(list, CSM_FORWARD), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(csm_list_remove(list, equal, &two, true, count_and_free), 1);
    EXPECT_EQ(csm_list_remove(list, equal, &three, true, nullptr), 1);
    EXPECT_EQ(destroyed, 2);

    // The only node left
    EXPECT_EQ(csm_list_remove(list, equal, &one, false, nullptr), 1);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
    EXPECT_EQ(csm_list_count(list), 0);
    EXPECT_EQ(walk(list, CSM_BACKWARD), std::vector<int>{});
    ASSERT_EQ(csm_list_append(list, number(5)), 0);
    EXPECT_EQ(walk(list, CSM_BACKWARD), std::vector<int>{5});

    int sum = 0;
    csm_list_for_each(
        list,
        [](void *object, void *total) {
            *static_cast<int *>(total) += *static_cast<int *>(object);
        },
        &sum);
    EXPECT_EQ(sum, 5);
    csm_list_free(list, nullptr);
}

TEST_F(CsmServices, StacksAndBuffersAndSections)
{
    csm_stack stack{};
    int a = 1, b = 2;
    EXPECT_EQ(csm_stack_peek(&stack), nullptr);
    EXPECT_EQ(csm_stack_push(&stack, &a), 1);
    EXPECT_EQ(csm_stack_push(&stack, &b), 2);
    EXPECT_EQ(csm_stack_peek(&stack), &b);
    EXPECT_EQ(csm_stack_pop(&stack), &b);
    EXPECT_EQ(csm_stack_pop(&stack), &a);
    EXPECT_EQ(csm_stack_pop(&stack), nullptr);
    EXPECT_EQ(stack.depth, 0);

    const csm_services &s = csm_services_table;
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.check(nullptr), 0);
    csm_buffer *buffer = s.buffer_new();
    EXPECT_EQ(buffer->data, nullptr);
    EXPECT_EQ(s.buffer_alloc(buffer, 0), 0);
    EXPECT_EQ(buffer->data, nullptr);
    EXPECT_EQ(s.buffer_alloc(buffer, 10), 0);
    EXPECT_EQ(buffer->size, 10);
    s.buffer_release(buffer);
    EXPECT_EQ(buffer->data, nullptr);
    s.buffer_free(buffer);
    buffer = s.buffer_new_sized(4);
    EXPECT_EQ(static_cast<char *>(buffer->data)[3], 0);
    void *data = buffer->data;
    s.buffer_clear(buffer); // forgets without freeing
    EXPECT_EQ(buffer->size, 0);
    s.free(data);
    s.buffer_free(buffer);

    EXPECT_EQ(csm_section_enter(nullptr), -1);
    EXPECT_EQ(csm_section_leave(nullptr), -1);
    EXPECT_EQ(csm_section_delete(nullptr), -1);
    csm_section *section = csm_section_create();
    EXPECT_EQ(csm_section_enter(section), 0);
    EXPECT_EQ(csm_section_leave(section), 0);
    EXPECT_EQ(csm_section_delete(section), 0);
}

} // namespace

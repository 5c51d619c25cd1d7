// The linked lists, checked in both directions after every change.
#include "client/setup/dll/common/c_src/lists/hlink.h"

#include "client/setup/dll/common/c_src/memory/cmem.h"

#include <gtest/gtest.h>

namespace
{

struct Letter {
    Letter *prev;
    Letter *next;
    char value;
};

class List : public testing::Test
{
protected:
    List() { dlink_ensure<Letter>(list); }
    ~List() { dlink_destroy(list, nullptr); }

    void add(std::string_view values)
    {
        for (const char value : values) {
            auto *letter = cmem_new<Letter>();
            letter->value = value;
            dlink_add(list, letter);
        }
    }

    std::string contents()
    {
        std::string forward, backward;
        dlink_rewind(list);
        while (auto *letter = static_cast<Letter *>(dlink_next(list)))
            forward += letter->value;
        dlink_rewind_tail(list);
        while (auto *letter = static_cast<Letter *>(dlink_prev(list)))
            backward.insert(0, 1, letter->value);
        EXPECT_EQ(backward, forward);
        return forward;
    }

    DLink *list = nullptr;
};

TEST_F(List, AWalkGoesOnAfterUnlinkingAnyElement)
{
    for (const std::string before : {"xab", "axb", "abx", "x", "xxaxx"}) {
        add(before);
        std::string visited, after = before;
        std::erase(after, 'x');

        dlink_rewind(list);
        while (auto *letter = static_cast<Letter *>(dlink_next(list))) {
            visited += letter->value;
            if (letter->value == 'x')
                dlink_unlink(list, true, nullptr);
        }
        EXPECT_EQ(visited, before);
        EXPECT_EQ(contents(), after);
        dlink_free_all(list, nullptr);
    }
}

TEST_F(List, UnlinkFallsBackToTheHeadAndAnElementCanBeAddedAgain)
{
    EXPECT_EQ(dlink_unlink(list, true, nullptr), nullptr);
    add("abc");
    EXPECT_EQ(dlink_delete(list, nullptr, true, nullptr), nullptr);
    dlink_append(list, dlink_unlink(list, false, nullptr));
    EXPECT_EQ(contents(), "bca");
    dlink_delete(list, list->tail, true, nullptr);
    EXPECT_EQ(contents(), "bc");
}

TEST_F(List, FreesFromTheHeadWithTheGivenFunctionEvenDuringAWalk)
{
    static std::string freed;
    add("abc");
    dlink_rewind_tail(list);
    dlink_prev(list);
    dlink_free_all(list, [](void *element) {
        freed += static_cast<Letter *>(element)->value;
        cmem_free(element);
    });
    EXPECT_EQ(freed, "abc");
    EXPECT_EQ(dlink_next(list), nullptr);
    add("d");
    EXPECT_EQ(contents(), "d");
}

} // namespace

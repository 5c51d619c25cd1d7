// Doubly linked lists whose link words lie at fixed offsets inside the elements.
#include "client/setup/dll/common/c_src/lists/hlink.h"

#include "client/setup/dll/common/c_src/memory/cmem.h"

#include <cstring>

namespace
{

// The link words have the element's own pointer type, so they are copied and not aliased.
void *get_link(const void *element, size_t offset)
{
    void *link;
    std::memcpy(&link, static_cast<const char *>(element) + offset, sizeof link);
    return link;
}

void set_link(void *element, size_t offset, void *link)
{
    std::memcpy(static_cast<char *>(element) + offset, &link, sizeof link);
}

// Makes the two neighbours; null stands for the list's end on that side.
void join(DLink *list, void *before, void *after)
{
    // With null on both sides, head and tail both become null, which is the empty list.
    if (before)
        set_link(before, list->next_offset, after);
    else
        list->head = after;
    if (after)
        set_link(after, list->prev_offset, before);
    else
        list->tail = before;
}

// Returns the element under the cursor and moves the cursor on beforehand. At the end it returns
// null, and the cursor stays null until a rewind.
void *step(DLink *list, size_t offset)
{
    list->last_returned = list->cursor;
    if (list->cursor)
        list->cursor = get_link(list->cursor, offset);
    return list->last_returned;
}

} // namespace

DLink *dlink_create(size_t next_offset, size_t prev_offset, void *user)
{
    auto *list = cmem_new<DLink>();
    if (list) {
        list->next_offset = next_offset;
        list->prev_offset = prev_offset;
        list->user = user;
    }
    return list;
}

// The first join reads the old tail, so it must come before the second, which replaces it. On an
// empty list the first sets the head and the second the tail.
void dlink_append(DLink *list, void *element)
{
    join(list, list->tail, element);
    join(list, element, nullptr);
}

// Leaves the last returned element as it is, so an unlink straight after a rewind still removes
// that one and not the head.
void dlink_rewind(DLink *list)
{
    list->cursor = list->head;
}

void dlink_rewind_tail(DLink *list)
{
    list->cursor = list->tail;
}

void *dlink_next(DLink *list)
{
    return step(list, list->next_offset);
}

void *dlink_prev(DLink *list)
{
    return step(list, list->prev_offset);
}

// Removes the element the last step returned. Without one, as before the first step, after a
// removal or once a walk has run off the end, it takes the head.
void *dlink_unlink(DLink *list, bool free_it, dlink_free_function free_function)
{
    void *element = list->last_returned ? list->last_returned : list->head;
    return dlink_delete(list, element, free_it, free_function);
}

void *dlink_delete(DLink *list, void *element, bool free_it, dlink_free_function free_function)
{
    if (!element)
        return nullptr;
    // Forgotten so that a second unlink cannot reach the removed element again.
    list->last_returned = nullptr;
    // The links are read before the element may be freed. The cursor goes to the following
    // element, so a forward walk continues there.
    list->cursor = get_link(element, list->next_offset);
    join(list, get_link(element, list->prev_offset), list->cursor);
    if (free_it)
        (free_function ? free_function : cmem_free)(element);
    // After freeing, the pointer only tells that an element was removed and must not be followed.
    return element;
}

// Each deletion moves the head on, so the loop ends with an empty list; a null list is accepted.
void dlink_free_all(DLink *list, dlink_free_function free_function)
{
    while (list && list->head)
        dlink_delete(list, list->head, true, free_function);
}

// The elements go first, because finding their links needs the offsets kept in the list.
void dlink_destroy(DLink *list, dlink_free_function free_function)
{
    dlink_free_all(list, free_function);
    cmem_free(list);
}

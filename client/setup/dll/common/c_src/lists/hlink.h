// Doubly linked lists of caller-defined records, which carry the two link words themselves.
//
// A list owns its elements. A null free function stands for cmem_free.
#pragma once

#include <cstddef>

struct DLink {
    size_t next_offset;  // of the word in each element that points to the next one
    size_t prev_offset;  // of the word that points to the previous one
    void *head;          // null when the list is empty
    void *tail;          // null when the list is empty
    void *cursor;        // what the next step returns; null at the end
    void *last_returned; // what the next unlink removes
    void *user;          // free for the list's owner
};

using dlink_free_function = void (*)(void *element);

// An empty list; null when memory is exhausted.
DLink *dlink_create(size_t next_offset, size_t prev_offset, void *user);

// Links the element at the tail.
void dlink_append(DLink *list, void *element);
inline constexpr auto &dlink_add = dlink_append;

void dlink_rewind(DLink *list);
void dlink_rewind_tail(DLink *list);

// Return the element at the cursor (null at the end) and step on.
void *dlink_next(DLink *list);
void *dlink_prev(DLink *list);

// Removes the element last returned, else the head, and leaves the cursor on the one after it, so
// a forward walk can go on. Returns the removed element; null when the list is empty.
void *dlink_unlink(DLink *list, bool free_it, dlink_free_function free_function);
// The same for the given element; null changes nothing.
void *dlink_delete(DLink *list, void *element, bool free_it, dlink_free_function free_function);

// Frees the elements; dlink_destroy frees the header too. Both accept a null list.
void dlink_free_all(DLink *list, dlink_free_function free_function);
void dlink_destroy(DLink *list, dlink_free_function free_function);

// The helpers below are for records whose link words are named prev and next.

// Creates the list on first use; false when memory is exhausted.
template <typename Entry> bool dlink_ensure(DLink *&list)
{
    static_assert(offsetof(Entry, prev) == 0 && offsetof(Entry, next) == sizeof(void *));
    if (!list)
        list = dlink_create(offsetof(Entry, next), offsetof(Entry, prev), nullptr);
    return list != nullptr;
}

// The first element that matches, or null. Leaves the cursor alone: a walk may be in progress.
template <typename Entry> Entry *dlink_find(const DLink *list, auto matches)
{
    auto *entry = list ? static_cast<Entry *>(list->head) : nullptr;
    while (entry && !matches(*entry))
        entry = entry->next;
    return entry;
}

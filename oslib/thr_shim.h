// The small threading and memory interface that the communication library is written against.
//
// A mutex is recursive for the thread that holds it, and a thread that ends while holding one
// abandons it to the next waiter, which gets it as a success. A wait on a condition releases every
// level of the mutex that the thread holds, sleeps until it is signalled, and takes the mutex back
// at the same level; a signal wakes one waiter and is not kept when nobody waits. The Windows build
// rests on Win32 mutexes and events, the native build on the standard library's threads.
//
// Calls return 0, or -1 with tls_block.nt_errno set. A name or flags only label the caller's use.
#pragma once

#include <cstddef>
#include <cstdint>

struct thr_mutex_cell;
using thr_mutex = thr_mutex_cell *; // the caller keeps it in its own record

struct thr_cond_cell;
using thr_cond = thr_cond_cell *; // one word in the records that hold it; null until initialised

int thr_mutex_create(thr_mutex *mutex, const char *name, int flags); // NT_ENOMEM for no cell
int thr_mutex_destroy(thr_mutex mutex);
int thr_mutex_lock(thr_mutex mutex);
int thr_mutex_unlock(thr_mutex mutex); // NT_EPERM when the thread does not hold it

int thr_cond_init(thr_cond *condition, const char *name);
// The thread must hold the mutex (NT_EPERM otherwise).
int thr_cond_wait(thr_cond *condition, thr_mutex mutex);
int thr_cond_signal(thr_cond *condition);
// NT_EBUSY, and nothing freed, while a thread waits; clears the word.
int thr_cond_destroy(thr_cond *condition);

// Zero-filled; null when there is no memory. The pool number is the caller's label.
void *mem_zalloc(int pool, size_t size);
int mem_free(int pool, void *block); // -1 for a null block

int thr_sleep_sec(uint32_t seconds);

// Completion of overlapped disk I/O: the VP's outstanding list is polled at thread switches; what
// the system has finished fills its requests and counts down their completion groups.
//
// A combined read hands each request only bytes that were really read into the combined buffer:
// a request that lies beyond them gets an I/O error rather than stale buffer contents.
#include "belib/kaio.h"

#include "belib/mt_alarm.h"
#include "belib/mt_report.h"
#include "belib/mt_thread.h"
#include "oslib/nt_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

// Carries overlapped disk operations from the list of outstanding ones to the threads that wait
// for them. kaio_track puts an operation on the list in the thread-local state; kaio_poll takes
// the finished ones off and passes each to kaio_complete. That records the result, splits a
// combined transfer among its requests, counts down their groups, and runs the callback and wakes
// the thread of a group that has finished. The configuration here supplies the page size, the
// chunk slots and the list that takes back combined buffers.
kaio_config *kaio_process_config;

namespace
{

const char source_file[] = "r:\\belib\\kaio.c";

mt_kaio_thread_state &state()
{
    return mt_tls().mt_kaio;
}

// The generation tells whether the chunk is still the one the request was made for; a request
// without a chunk is not current either.
bool chunk_current(const kaio_request *request)
{
    return request->chunk && request->chunk->generation == request->generation;
}

// Also passes judgement on the request: one whose chunk has changed generation is failed with
// KAIO_EBADF and not counted. A request without a chunk keeps its result and is not counted.
void count_statistics(kaio_request *request, int32_t bytes)
{
    if (!chunk_current(request)) {
        if (request->chunk) {
            request->status = KAIO_EBADF;
            request->bytes = -1;
        }
        return;
    }
    mt_kaio_stats &stats = state().stats;
    kaio_chunk &chunk = *request->chunk;
    // Zero stands for an unknown page size and keeps the divisions below from being reached.
    const int32_t page = kaio_process_config && kaio_process_config->page_size > 0
                             ? kaio_process_config->page_size
                             : 0;
    // A failed operation still counts as one, but with no bytes. Pages are whole ones: 5000 bytes
    // at a page size of 2048 add 2.
    const uint32_t counted = bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
    stats.operations++;
    if (request->kind == KAIO_READ) {
        stats.reads++;
        if (page)
            stats.pages_read += counted / page;
        chunk.reads++;
        chunk.read_bytes += counted;
    } else if (request->kind == KAIO_WRITE) {
        stats.writes++;
        if (page)
            stats.pages_written += counted / page;
        chunk.writes++;
        chunk.write_bytes += counted;
    } else {
        stats.others++;
    }
}

} // namespace

// The operation is linked in place, so it has to stay in memory until it is collected. The two
// counters fall at different points: count when it leaves the list, outstanding in kaio_poll.
void kaio_track(kaio_op *op)
{
    mt_kaio_thread_state &s = state();
    op->next = nullptr;
    // With no tail the list is empty, and the operation becomes its head as well.
    op->previous = s.tail;
    (s.tail ? s.tail->next : s.head) = op;
    s.tail = op;
    s.count++;
    s.outstanding++;
}

// Finished operations leave the list and are chained through done_next in the order in which they
// were tracked.
kaio_op *kaio_collect_done()
{
    mt_kaio_thread_state &s = state();
    kaio_op *first = nullptr;
    kaio_op **last = &first;
    for (kaio_op *op = s.head; op;) {
        // Read first, because unlinking clears the operation's own links.
        kaio_op *const next = op->next;
        if (op->status != KAIO_PENDING) {
            (op->previous ? op->previous->next : s.head) = op->next;
            (op->next ? op->next->previous : s.tail) = op->previous;
            s.count--;
            op->next = op->previous = nullptr;
            // A short transfer counts as an error: 4096 bytes of 8192 requested give KAIO_EIO.
            op->error = static_cast<int32_t>(op->transferred) < op->requested ? KAIO_EIO : 0;
            op->done_next = nullptr;
            *last = op;
            last = &op->done_next;
        }
        op = next;
    }
    return first;
}

kaio_op *kaio_collect_wait(int wait)
{
    for (;;) {
        kaio_op *done = kaio_collect_done();
        // Waiting also ends when the list is empty, since nothing could then finish and the loop
        // would not end.
        if (done || !wait || !state().head)
            return done;
        std::this_thread::yield();
    }
}

// A wait of 0 or -1 looks once, a positive one stays until something has finished, and anything
// below -1 is refused.
int kaio_poll(void *must_be_null, int wait)
{
    if (must_be_null || wait < -1) {
        mt_tls().nt_errno = 22;
        return -1;
    }
    kaio_op *done = kaio_collect_wait(wait > 0);
    int n = 0;
    for (kaio_op *op = done; op; op = op->done_next)
        n++;
    // The whole batch is taken off before the first completion runs, so callbacks already see the
    // lowered number.
    state().outstanding -= n;
    bool first = true;
    for (kaio_op *op = done; op;) {
        // the completion may hand the operation's memory back to its owner
        kaio_op *const next = op->done_next;
        kaio_complete(op->request, op->argument, op->bb, op->error,
                      static_cast<int32_t>(op->transferred));
        // A batch of three adds 1 to first_done and 2 to later_done.
        mt_kaio_thread_state &s = state();
        (first ? s.first_done : s.later_done)++;
        first = false;
        op = next;
    }
    return 0;
}

// The order matters: statistics can still fail the request for its chunk, the unpacking passes
// that verdict on to the combined requests, and only then do the groups count their errors.
void kaio_complete(kaio_request *request, intptr_t, kaio_bb *bb, int32_t error, int32_t bytes)
{
    request->status = error;
    request->bytes = error ? -1 : bytes;
    if (request->kind != KAIO_UNCOUNTED)
        count_statistics(request, bytes);
    kaio_request *list = request;
    if (bb) {
        int n = 0;
        for (kaio_request *r = bb->requests; r; r = r->next)
            n++;
        // the unpack distributes what the system transferred; a reopened chunk fails them all
        request->bytes = request->status == KAIO_EBADF ? -1 : bytes;
        // A short transfer had set bytes to -1; the real number is back by now, so requests that
        // lie wholly within it can succeed.
        kaio_bb_unpack(request, n, bb);
        list = bb->requests;
    }
    // The group whose mutex is held now. Neighbouring requests of one group share a single lock.
    kaio_group *held = nullptr;
    for (kaio_request *r = list; r; r = bb ? r->next : nullptr) {
        kaio_group *group = r->group;
        if (!group)
            continue;
        if (group != held) {
            if (held)
                mt_mutex_unlock(&held->mutex);
            mt_mutex_lock(&group->mutex);
            held = group;
        }
        if (r->bytes < 0) {
            // Only the first failure sets first_error; later ones just raise the count.
            if (group->errors++ == 0)
                group->first_error = r->status;
        }
        group->done++;
        // The value before the decrement is tested, so only the request that brings the count from
        // 1 to 0 goes on to finish the group.
        if (group->outstanding-- != 1)
            continue;
        group->state = KAIO_GROUP_DONE;
        // Read under the mutex and before a reset, which clears both the thread and the wait kind.
        mt_tcb *const thread = group->thread;
        const int boost = group->wait_kind == KAIO_WAIT_BOOSTED;
        if (const kaio_callback callback = group->callback) {
            // the reset clears the user data that the callback is given
            void *const user = group->user;
            const intptr_t extra = group->extra;
            const int errors = group->errors;
            // After an error the group is left as it is, so that the callback can still read
            // errors and first_error.
            if (errors == 0)
                kaio_group_reset(group);
            // Nothing is held while the callback runs, so it can lock the group itself; clearing
            // held also keeps the loop from unlocking a second time.
            held = nullptr;
            mt_mutex_unlock(&group->mutex);
            callback(group, errors ? -1 : 0, user, extra);
        } else {
            held = nullptr;
            mt_mutex_unlock(&group->mutex);
        }
        // The thread wakes only after the callback has returned.
        if (thread)
            mt_thread_wakeup(thread, boost);
    }
    if (held)
        mt_mutex_unlock(&held->mutex);
    // Given back last, because the requests walked above hang from it.
    if (bb && kaio_process_config)
        kaio_bb_free(&kaio_process_config->free_bbs, bb);
}

// Shares out a combined transfer by offset. With 5000 bytes read for three requests of 2048 at
// offsets 0, 2048 and 4096, the first two are filled; the third has only 904 left and fails with
// KAIO_EIO.
void kaio_bb_unpack(kaio_request *operation, int count, kaio_bb *bb)
{
    kaio_request *const first = bb->requests;
    if (!first)
        return;
    const bool read = operation->kind == KAIO_READ;
    if (read && first->length > 0) {
        // For a length of 2048 and an end 6144 past the first offset the span is 6144 / 2048 + 1 =
        // 4; with three requests, one page counts as read ahead.
        const long span = static_cast<long>((bb->end - first->offset) / first->length + 1);
        if (count < span) {
            state().stats.read_ahead_pages += static_cast<uint32_t>(span - count);
            state().stats.read_ahead_reads++;
        } else if (span < count) {
            kaio_fail("kaio_bb_unpack(): span (%ld) is < ops (%d)", span, count, 1695);
        }
    }
    // Both results are copied before the loop, which would overwrite them if the operation is
    // itself in the list.
    const int32_t status = operation->status;
    const int32_t transferred = operation->bytes; // what the system really transferred
    // only what the system wrote into the combined buffer is data
    const int64_t valid = std::clamp<int64_t>(transferred, 0, std::max(bb->capacity, 0));
    // Limits the sum of all shares, so that together the requests do not get more than was
    // transferred.
    int64_t left = valid;
    for (kaio_request *r = first; r; r = r->next) {
        if (transferred < 0) {
            r->status = status;
            r->bytes = -1;
            continue;
        }
        const int64_t at = r->offset - first->offset;
        // A request that starts before the first one, or at or beyond the end of the valid bytes,
        // has nothing available.
        const int64_t available = at >= 0 && at < valid ? valid - at : 0;
        const int64_t share = std::max<int64_t>(0, std::min({int64_t{r->length}, available, left}));
        // A write goes through the same accounting, but has nothing to copy back.
        if (read && r->buffer && share > 0)
            std::memcpy(r->buffer, bb->data + at, static_cast<size_t>(share));
        left -= share;
        if (share < r->length) {
            r->status = KAIO_EIO;
            r->bytes = -1;
        } else {
            // a request wholly read is sound even when the combined read fell short
            r->status = status == KAIO_EIO ? 0 : status;
            r->bytes = r->length;
        }
    }
}

void kaio_fail(const char *format, long first, long second, int line)
{
    char text[256];
    std::snprintf(text, sizeof text, format, first, second);
    char place[32];
    std::snprintf(place, sizeof place, "line %d", line);
    invoke_alarm(6, alarm_name("AIO"), ALARM_SEVERITY_FATAL, text, nullptr, 0);
    assert_fail(MSG_SYSTEM_ERROR, text, place, source_file, 2048);
}

// A null config means that of the process. A nonzero locked says that the caller already holds the
// config's lock, which is then neither taken nor released here.
kaio_chunk *kaio_slot(kaio_config *config, int index, int locked)
{
    if (!config)
        config = kaio_process_config;
    if (!config)
        return nullptr;
    if (!locked)
        mt_lock(&config->lock);
    kaio_chunk *slot = nullptr;
    if (index >= 0 && index < config->slot_count && config->slots) {
        kaio_chunk *const at = &config->slots[index];
        // A slot counts as in use only when both ids are set; otherwise the result is null, as for
        // an index out of range.
        if (at->id_a && at->id_b)
            slot = at;
    }
    if (!locked)
        mt_unlock(&config->lock);
    return slot;
}

// Does nothing unless the group is marked busy, so a second call is harmless. The result is -1
// when at least one request of a kind 2 descriptor has failed.
int kaio_group_release(kaio_group *group)
{
    if (!(group->flags & KAIO_GROUP_BUSY))
        return 0;
    kaio_descriptor *const descriptor = group->descriptor;
    int result = 0;
    if (descriptor && descriptor->kind == 2) {
        for (int i = 0; i < descriptor->count; i++) {
            kaio_request &sub = descriptor->requests[i];
            // The request fails, and the group it points to is left untouched.
            if (!chunk_current(&sub)) {
                sub.status = KAIO_EBADF;
                sub.bytes = -1;
            } else if (kaio_group *chunk_group = sub.group) {
                mt_mutex_lock(&chunk_group->mutex);
                // The thread is picked under the mutex by whoever drops the last reference, and
                // woken after the unlock.
                mt_tcb *const thread = --chunk_group->references == 0 ? chunk_group->thread
                                                                      : nullptr;
                mt_mutex_unlock(&chunk_group->mutex);
                if (thread)
                    mt_thread_wakeup(thread, 0);
            }
            if (sub.status != 0 || sub.bytes < 0)
                result = -1;
        }
    } else if (descriptor) {
        for (void *&handle : descriptor->handles) {
            if (handle)
                nt_close_handle(handle);
            // Cleared so that the handle is not closed twice.
            handle = nullptr;
        }
    }
    group->flags &= ~KAIO_GROUP_BUSY;
    return result;
}

void kaio_group_reset(kaio_group *group)
{
    // Has to come before the flags are cleared, or the busy mark would be lost and the descriptor
    // not released.
    if (group->flags & KAIO_GROUP_BUSY)
        kaio_group_release(group);
    // The references themselves are kept, as are the callback and its extra value, which this
    // function does not touch.
    group->saved_references = group->references;
    group->thread = nullptr;
    group->flags = 0;
    group->wait_kind = 0;
    group->done = group->errors = group->first_error = 0;
    group->user = nullptr;
    group->outstanding = 0;
    group->state = KAIO_GROUP_IDLE;
}

// The buffer is linked through its own next field, so it must not be in another list at the time.
void kaio_bb_free(kaio_bb_list *list, kaio_bb *bb)
{
    mt_lock_guard guard(list->lock);
    bb->next = list->head;
    list->head = bb;
}

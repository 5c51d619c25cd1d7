// The multiplexer's core: the header codec, the old peers' prefixes, the control record with its
// queues, the queue discipline of shared connections, pending sessions, and the state machine that
// sends a connection request and reads its reply.
//
// A shared connection has one receive buffer (the receive queue's current buffer) and one reader
// at a time (the receive queue's owner). A reader that meets a message for another session passes
// the receive side to it and wakes it; a waiting session sleeps on its own condition, which
// releases the receive-queue lock while it waits.
#include "asf/mux.h"
#include "asf/asf_csm.h"

#include "asf/connreq.h"

#include <algorithm>
#include <cstring>

namespace
{

// Just the first two characters go out, in front of the text form of the header that
// sl_mux_send_first builds for a wrapped session.
const char program_word[] = "brontak";

// A signalled waiter counts as running from the signal on. Its slot would say "waiting" until its
// thread runs again, and a later wake-up for the next reader would go to it too and be lost (a
// signal is not kept for a waiter already woken): a session woken for its mail takes no receive
// side, and the sessions still waiting would sleep on with nobody reading. Under the
// receive-queue lock, like every slot state.
void mark_woken(sl_mux_control *control, asf_association *target)
{
    // An association without a valid session, or with a number outside the table, has no slot
    // here, so there is nothing to mark.
    const sl_mux_session *session = sl_mux_session_of(target);
    if (!session || session->number < 0 || session->number >= SL_MUX_SLOTS)
        return;
    int32_t &state = control->slot_state[session->number];
    // The table entry must still be this target: after a close the same slot may belong to another
    // session, whose state must not be changed for it.
    if (control->table[session->number] == target && state == SL_SLOT_WAITING)
        state = SL_SLOT_RUNNING;
}

} // namespace

void sl_mux_set_error(asf_call_context *context, int32_t code, int32_t second)
{
    context->code = code;
    context->second_code = second;
}

// The result is -1 in every case, so a caller can record the error and return in one statement. A
// null session records the error for this call alone; a given session is also moved to
// SL_ST_FAILED, which ends the loop in sl_mux_callback.
int sl_mux_fail(asf_call_context *context, sl_mux_session *session, int32_t code)
{
    sl_mux_set_error(context, code);
    if (session)
        session->state = SL_ST_FAILED;
    return -1;
}

// An association that fails the validity check and one with no session both give null, so a caller
// cannot tell the two cases apart.
sl_mux_session *sl_mux_session_of(const asf_association *association)
{
    return asf_assoc_valid_back(association) && association->mux_session
               ? static_cast<sl_mux_session *>(association->mux_session)
               : nullptr;
}

void sl_mux_header_clear(sl_mux_header_record *header)
{
    memset(header, 0, sizeof *header);
}

// Mode 1 puts the 6 header bytes in front of the buffer's data, mode 2 takes them from it. In mode
// 2 a result of -1 with both pointers valid means that the header is still incomplete: the caller
// refills the buffer and calls again with the same record.
int sl_mux_header_codec(int mode, asf_buffer *buffer, sl_mux_header_record *header)
{
    if (!buffer || !header)
        return -1;
    if (mode == 1) {
        // The header is written backwards from the data pointer, so 6 free bytes must lie between
        // the buffer's base and its data. The length has 16 bits on the wire, hence the upper
        // limit.
        if (buffer->data - buffer->base < 6 || header->length < 0 || header->length > 0xffff)
            return -1;
        buffer->data -= 6;
        buffer->length += 6;
        // Length and extra go high byte first: a length of 300 becomes the bytes 1 and 44.
        const uint8_t bytes[6] = {uint8_t(header->length >> 8), uint8_t(header->length),
                                  uint8_t(header->type),        uint8_t(header->session),
                                  uint8_t(header->extra >> 8),  uint8_t(header->extra)};
        memcpy(buffer->data, bytes, 6);
        memcpy(header->raw, bytes, 6);
        return 0;
    }
    if (mode != 2)
        return -1;
    // The count survives between calls, so a header split over two receives is put together here:
    // with 4 bytes at hand the count stops at 4 and the call fails, and the next call takes just 2
    // more. A record whose count is already 6 takes nothing and is parsed again from its raw
    // bytes.
    while (header->count < 6 && buffer->length > 0) {
        header->raw[header->count++] = *buffer->data++;
        --buffer->length;
    }
    if (header->count < 6)
        return -1;
    const uint8_t *raw = header->raw;
    header->length = raw[0] << 8 | raw[1];
    header->type = raw[2];
    header->session = raw[3];
    header->extra = raw[4] << 8 | raw[5];
    return 0;
}

int sl_mux_legacy_prefix(sl_mux_session *session, sl_mux_header_record *header,
                         int32_t bytes_before, asf_buffer *buffer)
{
    // Recognises the reply of an old peer, which has no 6-byte header, among bytes already taken
    // as one. It gives back the bytes that belong to the body and fills in a header that
    // sl_mux_dispatch can treat like any other. A result of -1 means more bytes are needed; 0 with
    // type 0 means no old prefix.
    const int kind = session->legacy_kind;
    // Until two bytes are there the word is -1, which cannot equal 15.
    const int32_t word = header->count >= 2 ? header->raw[0] << 8 | header->raw[1] : -1;
    // All 6 bytes are awaited, except for kind 4 with the word 15: that answer has no body, so
    // waiting for more bytes could block for good.
    if (header->count < 6 && !(header->count >= 2 && word == 15 && kind == 4))
        return -1;
    int32_t type;
    // Kind 1 has a second word to check, of which the low byte is looked at; kinds 2 and 4 are
    // decided by the first word alone.
    if (kind == 1)
        type = word == 15 && header->raw[3] == 15 ? SL_MUX_OLD_ACCEPTED : SL_MUX_OLD_REFUSED;
    else if (kind == 2 || kind == 4)
        type = word == 15 ? SL_MUX_OLD_ACCEPTED : SL_MUX_OLD_REFUSED;
    else {
        sl_mux_header_clear(header); // type 0: the caller fails
        return 0;
    }
    // Counts the header bytes that came out of the present buffer. If 2 of the 6 came with an
    // earlier receive, bytes_before is 2 and 4 can be given back at most.
    const int32_t taken = header->count - bytes_before;
    int32_t back = 0;
    bool drop = false;
    if (type == SL_MUX_OLD_ACCEPTED) {
        if (kind == 1)
            back = 2; // the prefix was 4 bytes
        else if (kind == 2)
            back = 4; // the prefix was 2 bytes
        else
            drop = true; // the body is empty
    } else {
        // A first word other than 15 is itself part of the refusal's body, so all 6 bytes go back.
        // With 15 in front, just that word is dropped and 4 go back.
        back = word != 15 ? 6 : 4;
    }
    // Moving the data pointer back further than this buffer's own bytes would expose bytes that
    // are not part of the message. The raw bytes stay as they are, so the caller can still parse
    // them as a plain header.
    if (!drop && taken < back) {
        header->type = 0; // the bytes went with an earlier buffer: no old prefix
        return 0;
    }
    if (drop) {
        buffer->data += buffer->length;
        buffer->length = 0;
    } else {
        // The codec merely moved the pointer past these bytes and they still lie in the buffer, so
        // stepping back is enough to make them body again.
        buffer->data -= back;
        buffer->length += back;
    }
    // The made-up length covers what the buffer holds now. For kind 2 accepted with 20 bytes left
    // after the six, 4 go back, the buffer holds 24 and the length is 30, so sl_mux_dispatch reads
    // a body of 24. Session 0 carries no SL_MUX_FRAMES bit, which makes the dispatcher drop
    // framing and sharing.
    header->count = 6;
    header->type = type;
    header->length = 6 + buffer->length;
    header->session = 0;
    header->extra = 0;
    return 0;
}

// ---- control records

int slcommon_queue_init(sl_mux_queue *queue, const char *name)
{
    memset(queue, 0, sizeof *queue);
    return asf_lock_create(&queue->lock, name);
}

void slcommon_lock_free(sl_mux_queue *queue)
{
    // A null lock is skipped and the pointer is cleared afterwards, so this also serves a control
    // record that was only partly set up, and a second call does nothing.
    if (queue->lock)
        asf_lock_destroy(queue->lock);
    queue->lock = nullptr;
}

sl_mux_control *slcommon_init(asf_call_context *context, int32_t failure_code)
{
    auto *control = static_cast<sl_mux_control *>(asf_zalloc(1, sizeof(sl_mux_control)));
    if (!control) {
        sl_mux_set_error(context, ASF_E_MEMORY, 12);
        return nullptr;
    }
    // The session that creates the record is the first one counted; sl_mux_queue_pending adds one
    // for each session that arrives later.
    control->session_count = 1;
    // The chain stops at the first failure. The record came zeroed, so the locks not reached are
    // still null and sl_mux_control_free passes over them.
    if (asf_lock_create(&control->lock, "slcommon_ctl") != 0 ||
        asf_lock_create(&control->connect_lock, "slcommon_new") != 0 ||
        slcommon_queue_init(&control->send, "slcommon_send") != 0 ||
        slcommon_queue_init(&control->recv, "slcommon_recv") != 0 ||
        slcommon_queue_init(&control->xsend, "slcommon_xsend") != 0 ||
        slcommon_queue_init(&control->xrecv, "slcommon_xrecv") != 0) {
        sl_mux_control_free(control);
        sl_mux_set_error(context, failure_code);
        return nullptr;
    }
    return control;
}

// Accepts null and partly built records. The receive queue's current buffer is not freed here
// unless it is the decoded one, so sl_mux_return_receive_buffer has to run first; it clears the
// decoded pointer, which keeps that buffer from being freed twice.
void sl_mux_control_free(sl_mux_control *control)
{
    if (!control)
        return;
    if (control->lock)
        asf_lock_destroy(control->lock);
    if (control->connect_lock)
        asf_lock_destroy(control->connect_lock);
    if (control->address)
        asf_free(1, control->address);
    sl_mux_buffer_free(control->decoded);
    slcommon_lock_free(&control->send);
    slcommon_lock_free(&control->recv);
    slcommon_lock_free(&control->xsend);
    slcommon_lock_free(&control->xrecv);
    asf_free(1, control);
}

// Slot 0 is not handed out. No lock is taken, so the answer holds just as long as the caller keeps
// the table from changing.
int sl_mux_free_slot(const sl_mux_control *control)
{
    for (int slot = 1; slot < SL_MUX_SLOTS; ++slot)
        if (!control->table[slot])
            return slot;
    return -1;
}

// ---- queue discipline

int slcommon_recv_wait(asf_call_context *context, asf_association *association)
{
    // Gives 0 when the caller may read (for a shared session it then owns the receive side), 1
    // when a message already lies in its mail and it owns nothing, and -1 on failure. The caller
    // must not hold the receive-queue lock, which is taken here.
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session->control;
    // Every shared session waits, the connecting side's too: its sessions may run on threads.
    if (!(session->flags & SL_SHARED))
        return 0;
    sl_mux_queue &queue = control->recv;
    if (asf_lock(queue.lock) != 0)
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    const int slot = session->number;
    // Slot states are written only under the receive-queue lock, so no other lock is needed
    // here: each lock of the shims is a system call.
    if ((!queue.owner || queue.owner == association) && session->mail_length == 0) {
        // slcommon_wake_all clears the owner and marks the slots failed, so a free receive side
        // may belong to a broken stream. A failed session must not become its owner.
        const bool failed = control->slot_state[slot] == SL_SLOT_FAILED;
        if (!failed)
            queue.owner = association;
        asf_unlock(queue.lock);
        return failed ? sl_mux_fail(context, nullptr, SL_MUX_E_HEADER) : 0;
    }
    int32_t &state = control->slot_state[slot];
    // The sleep ends for three reasons: nobody owns the receive side, it was passed to this
    // session, or another reader put a message into the mail. The loop tests them again after each
    // wake-up, since a condition may also wake without a signal.
    while (queue.owner && queue.owner != association && session->mail_length == 0) {
        // The failed mark must not be overwritten by "waiting", or this session would sleep on a
        // stream that nobody reads any more.
        if (state != SL_SLOT_FAILED)
            state = SL_SLOT_WAITING;
        // The state is tested before the wait because slcommon_wake_all may have signalled before
        // this thread slept, and such a signal is lost. It is tested again afterwards because the
        // failure may be the very reason for the wake-up.
        if (state == SL_SLOT_FAILED || thr_cond_wait(&session->condition, queue.lock) != 0 ||
            state == SL_SLOT_FAILED) {
            asf_unlock(queue.lock);
            return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
        }
    }
    const bool failed = state == SL_SLOT_FAILED;
    if (!failed)
        state = SL_SLOT_RUNNING; // a wake-up for the next reader must not come here
    // Without mail the session takes the free receive side. With mail, the owner is left as it is
    // and the result is 1, unless the side was already passed to this session: ownership wins
    // then, and the result is 0.
    if (!failed && (session->mail_length == 0 || queue.owner == association))
        queue.owner = association;
    const bool mail = !failed && queue.owner != association;
    asf_unlock(queue.lock);
    if (mail)
        return 1;
    return failed ? sl_mux_fail(context, nullptr, SL_MUX_E_HEADER) : 0;
}

int slcommon_wake_session(asf_call_context *context, sl_mux_control *control,
                          asf_association *target)
{
    // A null target asks for the next reader: the waiting session with the lowest slot number is
    // picked.
    if (!target) {
        // The caller holds the receive-queue lock, under which slot states change; a waiting
        // session's table entry stays while it waits.
        for (int slot = 0; slot < SL_MUX_SLOTS && !target; ++slot)
            if (control->slot_state[slot] == SL_SLOT_WAITING)
                target = control->table[slot];
        // Nobody waiting is no error: the next session to call slcommon_recv_wait looks at the
        // owner itself and needs no signal.
        if (!target)
            return 0;
    }
    // Marked before the signal and under the same lock, so a second wake-up before the target runs
    // picks a different waiter.
    mark_woken(control, target);
    return slcommon_queue_signal(context, target);
}

// Each session has its own condition, so this reaches one thread at most. The slot state is left
// alone; callers that wake a waiter have to mark it first.
int slcommon_queue_signal(asf_call_context *context, asf_association *target)
{
    sl_mux_session *session = sl_mux_session_of(target);
    if (!session || thr_cond_signal(&session->condition) != 0)
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    return 0;
}

int slcommon_recv_handover(asf_call_context *context, asf_association *from,
                           asf_association *target)
{
    sl_mux_control *control = sl_mux_session_of(from)->control;
    sl_mux_queue &queue = control->recv;
    if (asf_lock(queue.lock) != 0)
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    // Only the owner may pass the receive side on, or anybody while it is free. Otherwise a
    // session could take it from a reader that is in the middle of a message.
    if (queue.owner != from && queue.owner) {
        asf_unlock(queue.lock);
        return sl_mux_fail(context, nullptr, SL_MUX_E_QUEUE);
    }
    // A target that has closed meanwhile is no owner (its condition is gone).
    if (target) {
        // The control's lock is taken inside the receive-queue lock, as in slcommon_wake_all. Code
        // that nests the two the other way round could deadlock with either of them.
        asf_lock(control->lock);
        bool present = false;
        for (int slot = 0; slot < SL_MUX_SLOTS && !present; ++slot)
            present = control->table[slot] == target;
        asf_unlock(control->lock);
        if (!present)
            target = nullptr;
    }
    // A null owner leaves the side free, and the wake-up below then goes to the next waiting
    // session instead of a named one. A target that is running misses the signal without harm,
    // since it looks at the owner before it sleeps.
    queue.owner = target;
    // Woken under the lock: a waiter either sleeps already or has yet to look at the owner.
    const int result = slcommon_wake_session(context, control, target);
    asf_unlock(queue.lock);
    return result;
}

void slcommon_wake_all(sl_mux_control *control)
{
    // Used when the shared stream has failed under its reader. Both locks are taken here, so the
    // caller must hold neither.
    asf_lock(control->recv.lock);
    control->recv.owner = nullptr;
    asf_lock(control->lock);
    for (int slot = 0; slot < SL_MUX_SLOTS; ++slot) {
        if (!control->table[slot])
            continue;
        // The mark is set before the signal, so that a woken thread finds it. slcommon_recv_wait
        // does not clear it: later reads of the same session fail too, including those of the
        // session that met the error.
        control->slot_state[slot] = SL_SLOT_FAILED;
        if (sl_mux_session *session = sl_mux_session_of(control->table[slot]))
            thr_cond_signal(&session->condition);
    }
    asf_unlock(control->lock);
    asf_unlock(control->recv.lock);
}

int slcommon_send_claim(asf_call_context *context, asf_association *association)
{
    // On success the function returns with the send-queue lock still held, and
    // slcommon_send_release unlocks it. Other senders therefore block on the lock, and a path that
    // claims but does not release would stop them all.
    sl_mux_queue &queue = sl_mux_session_of(association)->control->send;
    if (asf_lock(queue.lock) != 0)
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    if (queue.owner) {
        asf_unlock(queue.lock);
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    }
    queue.owner = association;
    return 0;
}

int slcommon_send_release(asf_call_context *context, asf_association *association)
{
    sl_mux_queue &queue = sl_mux_session_of(association)->control->send;
    // The owner is read without locking because the rightful caller still holds the lock from its
    // claim.
    if (queue.owner != association)
        return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    // Cleared before the unlock: the next claimer would otherwise find an owner set and fail.
    queue.owner = nullptr;
    return asf_unlock(queue.lock) == 0 ? 0 : sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
}

// ---- pending sessions

int sl_mux_list_init(sl_mux_listener *listener, asf_association *listening)
{
    // Zeroing leaves an empty list and a listener that is not closed, the state from which
    // sl_mux_take_pending starts waiting.
    memset(listener, 0, sizeof *listener);
    listener->listening = listening;
    if (asf_lock_create(&listener->lock, "slglobal_lock") != 0)
        return -1;
    return thr_cond_init(&listener->available, "muxcon_available");
}

int sl_mux_queue_pending(asf_call_context *context, asf_association *reader)
{
    sl_mux_control *control = sl_mux_session_of(reader)->control;
    if (!asf_global || asf_lock(asf_global->lock) != 0)
        return -1;
    // The first listener that is still open gets the session. If there is none the result is -1,
    // and sl_mux_route answers the peer with a refusal.
    sl_mux_listener *listener = asf_global->mux_listeners;
    while (listener && listener->closed)
        listener = listener->next;
    if (!listener) {
        asf_unlock(asf_global->lock);
        return -1;
    }
    auto *pending = static_cast<sl_mux_pending *>(asf_zalloc(1, sizeof(sl_mux_pending)));
    if (!pending) {
        asf_unlock(asf_global->lock);
        sl_mux_set_error(context, ASF_E_MEMORY, 12);
        return -1;
    }
    // The header is copied into the record, while the buffer is shared by pointer: the new
    // session's body may still lie unread in it.
    pending->header = control->recv.header;
    pending->buffer = control->recv.current;
    pending->association = reader;
    pending->control = control;
    // Kept in the record so that sl_mux_join does not need the reader's association, which may be
    // closed by then.
    pending->driver_state = reader->driver_state;
    asf_lock(control->lock);
    // Counted while the session is still queued, so sl_mux_csm_attach already refuses to put a
    // module on the stream.
    ++control->session_count;
    asf_unlock(control->lock);
    // The receive side goes to the listener before the record can be taken.
    asf_lock(control->recv.lock);
    control->recv.owner = listener->listening;
    asf_unlock(control->recv.lock);
    asf_lock(listener->lock);
    // Records are appended at the end and taken from the front, so sessions are accepted in the
    // order in which they arrived.
    if (listener->last)
        listener->last->next = pending;
    else
        listener->first = pending;
    listener->last = pending;
    thr_cond_signal(&listener->available);
    asf_unlock(listener->lock);
    asf_unlock(asf_global->lock);
    return 0;
}

sl_mux_pending *sl_mux_take_pending(asf_call_context *context, asf_association *listening)
{
    // Blocks until a session arrives for this listener. The record is the caller's afterwards.
    // Null means that the listener is unknown, that it was closed with nothing queued, or that a
    // lock or wait failed.
    if (!asf_global || asf_lock(asf_global->lock) != 0)
        return nullptr;
    sl_mux_listener *listener = asf_global->mux_listeners;
    while (listener && listener->listening != listening)
        listener = listener->next;
    if (!listener) {
        asf_unlock(asf_global->lock);
        return nullptr;
    }
    // The listener's lock is taken before the global one is released, so there is no moment in
    // which neither of them guards the listener.
    asf_lock(listener->lock);
    asf_unlock(asf_global->lock);
    // A closed listener still hands out the records left in its list; the wait is skipped, and
    // null follows once the list is empty.
    while (!listener->first && !listener->closed)
        if (thr_cond_wait(&listener->available, listener->lock) != 0)
            break;
    sl_mux_pending *pending = listener->first;
    if (pending) {
        listener->first = pending->next;
        if (!listener->first)
            listener->last = nullptr;
        pending->next = nullptr;
    }
    asf_unlock(listener->lock);
    if (!pending)
        sl_mux_set_error(context, SL_MUX_E_QUEUE);
    return pending;
}

// The new session works on the very driver state of the connection it arrived on, not on a copy.
// Its connection and ops pointers lead into that state and are valid only while it lives.
int sl_mux_join(asf_call_context *context, sl_mux_pending *pending, asf_association *joining)
{
    // The session it arrived on may have closed since: the record holds the connection.
    sl_mux_session *session = sl_mux_session_of(joining);
    if (!session || !pending->driver_state)
        return sl_mux_fail(context, nullptr, SL_MUX_E_QUEUE);
    joining->driver_state = pending->driver_state;
    joining->driver_state_size = sizeof(asf_driver_state);
    joining->connection = &joining->driver_state->connection;
    joining->ops = &joining->driver_state->connection.ops;
    sl_mux_control *control = pending->control;
    session->control = control; // the session count was raised when the record was queued
    asf_lock(control->recv.lock);
    // The owner at this point is remembered as the previous one before the joining session takes
    // the receive side.
    control->recv.previous = control->recv.owner;
    control->recv.owner = joining;
    asf_unlock(control->recv.lock);
    return 0;
}

// ---- reading

int sl_mux_fill(asf_call_context *context, sl_mux_control *control, int32_t timeout_ms)
{
    // Returns 0 when the current buffer holds unread bytes, without receiving anything. A loop
    // around this call must therefore consume the bytes, or it gets the same ones again.
    asf_buffer *buffer = control->recv.current;
    if (!buffer) {
        sl_mux_set_error(context, SL_MUX_E_QUEUE);
        return -1;
    }
    if (buffer->length > 0)
        return 0;
    // The time-out is a setting of the whole call, so it is changed for this one receive and put
    // back whether the receive worked or not.
    const int32_t saved = context->timeout_ms;
    context->timeout_ms = timeout_ms;
    // With a module attached the current buffer is the decoded one, and it is filled through the
    // module; otherwise the driver reads straight from the connection.
    const int result = buffer == control->decoded && asf_csm_flag_bit1(context->current)
                           ? asf_csm_recv_into(context, buffer)
                           : sl_mux_drv.recv(context, &buffer);
    context->timeout_ms = saved;
    return result;
}

void sl_mux_return_receive_buffer(asf_association *association, sl_mux_control *control)
{
    // Ends the use of the receive buffer by this connection. The current pointer is cleared first,
    // so a later sl_mux_fill fails with SL_MUX_E_QUEUE instead of touching a buffer given away.
    asf_buffer *buffer = control->recv.current;
    control->recv.current = nullptr;
    if (buffer && buffer == control->decoded) {
        control->decoded = nullptr; // the raw buffer is in the slot already
        sl_mux_buffer_free(buffer);
        return;
    }
    if (!buffer || association->slots[1] == buffer)
        return;
    // The slot takes over the buffer; if it refuses, nobody else holds the buffer and it must be
    // freed here.
    if (asf_assoc_put_buffer(association, ASF_SLOT_RECV, buffer) != 0)
        sl_mux_buffer_free(buffer);
}

// With n of 0 or less the result is a valid buffer without storage, as sl_mux_dispatch needs for a
// reply with an empty body. The caller frees it with sl_mux_buffer_free.
asf_buffer *sl_mux_buffer_new(int32_t n)
{
    auto *buffer = static_cast<asf_buffer *>(asf_zalloc(1, sizeof(asf_buffer)));
    if (!buffer)
        return nullptr;
    if (n > 0) {
        buffer->base = static_cast<uint8_t *>(asf_zalloc(1, size_t(n)));
        if (!buffer->base) {
            asf_free(1, buffer);
            return nullptr;
        }
    }
    buffer->data = buffer->base;
    buffer->size = n;
    return buffer;
}

int sl_mux_csm_attach(asf_call_context *context)
{
    // Switches the connection from the raw receive buffer to one filled by the security module.
    // Nothing happens if there is no receive buffer or if the switch was made before.
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session ? session->control : nullptr;
    asf_buffer *raw = control ? control->recv.current : nullptr;
    if (!raw || raw == control->decoded)
        return 0;
    // One stream, one module stack: a module cannot decode the other sessions' messages.
    if (control->session_count > 1)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if (raw->length > 0)
        return sl_mux_fail(context, nullptr, ASF_E_CODEC); // the peer spoke before its module
    asf_buffer *decoded = sl_mux_buffer_new(raw->size);
    if (!decoded)
        return sl_mux_fail(context, nullptr, ASF_E_MEMORY);
    // The raw buffer goes back to its slot before the control record changes, so a failure here
    // leaves the old buffer in use and costs just the new one.
    if (asf_assoc_put_buffer(association, ASF_SLOT_RECV, raw) != 0) {
        sl_mux_buffer_free(decoded);
        return sl_mux_fail(context, nullptr, SL_MUX_E_NO_BUFFER);
    }
    raw->data = raw->base;
    raw->length = 0;
    // Both pointers name the same buffer from now on. That equality is how sl_mux_fill and
    // sl_mux_return_receive_buffer see that a module is at work.
    control->decoded = decoded;
    control->recv.current = decoded;
    return 0;
}

void sl_mux_buffer_free(asf_buffer *buffer)
{
    if (!buffer)
        return;
    if (buffer->base)
        asf_free(1, buffer->base);
    asf_free(1, buffer);
}

// ---- the state machine of a connecting session

int sl_mux_send_first(asf_call_context *context)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session->control;
    if (context->code != 0) {
        // The driver's failure stands whole: its second code is the socket's own error.
        session->state = SL_ST_FAILED;
        return -1;
    }
    // The next step is set before anything is sent; a failure further down replaces it with
    // SL_ST_FAILED through sl_mux_fail.
    session->state = SL_ST_REQUEST_PART;
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) != 0)
        return sl_mux_fail(context, session, SL_MUX_E_NO_BUFFER);
    // Length 0 makes the codec's 6 bytes the whole content, with the request appended behind them.
    // A peer below SL_MUX_LEVEL gets the bare request.
    buffer->length = 0;
    if (control->level >= SL_MUX_LEVEL) {
        if (sl_mux_header_codec(1, buffer, &control->send.header) != 0) {
            asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
            return sl_mux_fail(context, session, SL_MUX_E_HEADER);
        }
        if (!(session->flags & SL_FRAMED) && buffer->offset >= 6)
            buffer->offset -= 6; // no header in front of data messages
        if (session->mode == SL_MODE_WRAPPED) {
            uint8_t header[6];
            // The header is copied out first because the text form is written from the buffer's
            // base and may overlap it.
            memcpy(header, buffer->data, 6);
            buffer->data = buffer->base;
            memcpy(buffer->data, program_word, 2);
            // Radix-64 turns 3 bytes into 4 characters, so the 6 header bytes become 8. With the 2
            // characters in front that makes the length of 10.
            if (asf_radix64_encode(header, reinterpret_cast<char *>(buffer->data + 2), 6) != 8) {
                asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
                return sl_mux_fail(context, session, SL_MUX_E_HEADER);
            }
            buffer->length = 10;
        }
    }
    // Room is what remains behind the bytes already placed. In a buffer of 4096 bytes with a
    // 10-byte wrapped header it is 4086, so of a request of 5000 bytes 914 are left for
    // sl_mux_send_rest.
    const int32_t room = int32_t(buffer->base + buffer->size - (buffer->data + buffer->length));
    const int32_t part = std::min(room, session->request_length - session->sent);
    memcpy(buffer->data + buffer->length, session->request + session->sent, size_t(part));
    buffer->length += part;
    session->sent += part;
    if (sl_mux_drv.send(context, buffer) != 0) {
        asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
        // Passing the context's code back in keeps the driver's reason while the session is marked
        // failed.
        return sl_mux_fail(context, session, context->code);
    }
    return 0;
}

// Sends what did not fit into the first buffer; if all of it fitted, the loop does not run and the
// step just moves on to the reply. These parts carry no header, since the first one announced the
// message, so the buffer is used from its base.
int sl_mux_send_rest(asf_call_context *context)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session->control;
    while (session->sent < session->request_length) {
        asf_buffer *buffer = nullptr;
        if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) != 0)
            return sl_mux_fail(context, session, SL_MUX_E_NO_BUFFER);
        buffer->data = buffer->base;
        const int32_t part = std::min(buffer->size, session->request_length - session->sent);
        memcpy(buffer->data, session->request + session->sent, size_t(part));
        buffer->length = part;
        session->sent += part;
        if (sl_mux_drv.send(context, buffer) != 0) {
            asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
            return sl_mux_fail(context, session, context->code);
        }
    }
    // The send side is released after the last part, so that no other session's message lands
    // inside this request.
    if (session->mode == SL_MODE_SHARING && slcommon_send_release(context, association) != 0)
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    session->state = SL_ST_REPLY;
    if (session->mode == SL_MODE_SHARING)
        return 0; // the answer arrives on the shared stream and is routed to this session
    // A failed receive leaves its code for the next step, which reports no reply.
    return sl_mux_fill(context, control, -1);
}

// Reads the body of the message whose header is parsed into `target` (n bytes), refilling the
// connection's buffer (no time-out limit when timeout_ms is -1).
static int read_body(asf_call_context *context, sl_mux_control *control, uint8_t *target,
                     int32_t n, int32_t timeout_ms)
{
    // A body may span several receives, and one receive may hold more than the body. For 100 bytes
    // with 60 buffered, 60 are taken, and if the next receive brings 80, 40 of them; the other 40
    // stay for the next header. A null target skips the body.
    while (n > 0) {
        if (sl_mux_fill(context, control, timeout_ms) != 0)
            return -1;
        asf_buffer *buffer = control->recv.current;
        const int32_t part = std::min(n, buffer->length);
        if (target) {
            memcpy(target, buffer->data, size_t(part));
            target += part;
        }
        buffer->data += part;
        buffer->length -= part;
        n -= part;
    }
    return 0;
}

int sl_mux_read_body(asf_call_context *context, sl_mux_control *control, uint8_t *target,
                     int32_t n, int32_t timeout_ms)
{
    return read_body(context, control, target, n, timeout_ms);
}

// Reads the reply to a connection request and turns its type into the session's final state. It
// clears the parsed header on the paths that go past the type check or fail it, so the next
// message starts with a count of 0.
int sl_mux_dispatch(asf_call_context *context)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session->control;
    sl_mux_header_record &header = control->recv.header;
    const bool sharing = session->mode == SL_MODE_SHARING;
    if (sharing) {
        // Another session's reader routes the answer here; then this session reads it.
        if (sl_mux_route(context, association) != 0)
            return sl_mux_fail(context, session, context->code ? context->code : SL_MUX_E_TIMEOUT);
    } else {
        if (context->code != 0 || !control->recv.current) {
            // A header error is passed on as it is; any other failure of the receive is reported
            // as a missing reply.
            const int32_t code = context->code == SL_MUX_E_HEADER ? SL_MUX_E_HEADER
                                                                  : SL_MUX_E_TIMEOUT;
            return sl_mux_fail(context, session, code);
        }
        const bool old = control->level < SL_MUX_LEVEL;
        for (;;) {
            asf_buffer *buffer = control->recv.current;
            // The count before this buffer tells sl_mux_legacy_prefix how many of the header bytes
            // it may give back.
            const int32_t before = header.count;
            const int complete = sl_mux_header_codec(2, buffer, &header) == 0;
            // An old prefix read as a header shows its first word as the length, and 15 is below
            // 16. A complete header with a length of 16 or more is taken as a real one even from
            // an old peer.
            if (old && (!complete || header.length < 16)) {
                if (sl_mux_legacy_prefix(session, &header, before, buffer) == 0 &&
                    (header.count < 6 || header.type != 0 || header.length != 0))
                    break;
                if (header.count == 0)
                    return sl_mux_fail(context, session, SL_MUX_E_HEADER);
            }
            if (complete)
                break;
            // Reached with the buffer used up and the header incomplete. The bytes so far are kept
            // in the record, so the next pass continues where this one stopped.
            if (sl_mux_fill(context, control, -1) != 0)
                return sl_mux_fail(context, session, SL_MUX_E_TIMEOUT);
        }
        if (header.type == 0 && header.count == 6) {
            // not an old prefix after all: the header as the 6 bytes give it
            asf_buffer none{};
            sl_mux_header_record again{};
            memcpy(again.raw, header.raw, 6);
            again.count = 6;
            // The count of 6 makes the codec take nothing from the empty buffer and just parse the
            // raw bytes, which brings back the type that the prefix check had set to 0.
            sl_mux_header_codec(2, &none, &again);
            header = again;
        }
    }
    const int32_t type = header.type;
    // The types that pass are 2, 3, 8, 9, 11 and 12. Anything else cannot be an answer to a
    // request.
    if (header.length < 1 || header.length > SL_MUX_MAX_MESSAGE || type < 2 || type > 12 ||
        type == 4 || type == 5 || type == 6 || type == 7 || type == 10) {
        sl_mux_header_clear(&header);
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    }
    // A peer that does not set this bit does not frame its data, so without headers the stream
    // cannot be shared either.
    if (!(header.session & SL_MUX_FRAMES))
        session->flags &= ~(SL_FRAMED | SL_SHARED);
    if (type != SL_MUX_SESSION_ACCEPTED && type != SL_MUX_SESSION_REFUSED &&
        type != SL_MUX_OLD_ACCEPTED && type != SL_MUX_OLD_REFUSED) {
        // Answers for a single session and those of old peers carry no level in this byte. The
        // level can only go down: with an own level of 3, a peer at 2 lowers it to 2 and a peer at
        // 5 leaves it at 3.
        control->peer_level = header.session & 0x7f;
        if (control->peer_level < control->level)
            control->level = control->peer_level;
    }
    // Lengths from 1 to 5 pass the check above although they are shorter than the header; they
    // count as an empty body.
    const int32_t body = std::max(header.length - 6, 0);
    asf_buffer *reply = sl_mux_buffer_new(body);
    if (!reply) {
        sl_mux_header_clear(&header);
        return sl_mux_fail(context, session, ASF_E_MEMORY);
    }
    if (read_body(context, control, reply->base, body, -1) != 0) {
        sl_mux_buffer_free(reply);
        sl_mux_header_clear(&header);
        return sl_mux_fail(context, session, SL_MUX_E_TIMEOUT);
    }
    reply->length = body;
    sl_mux_header_clear(&header);
    // The reply buffer becomes the caller's through reply_out, for a refusal as well as an
    // acceptance. Without a taker it is freed here.
    if (session->reply_out)
        *session->reply_out = reply;
    else
        sl_mux_buffer_free(reply);
    if (type == SL_MUX_ACCEPTED || type == SL_MUX_OLD_ACCEPTED ||
        type == SL_MUX_SESSION_ACCEPTED) {
        session->state = SL_ST_ESTABLISHED;
        sl_mux_set_error(context, 0);
    } else if (type == SL_MUX_REFUSED || type == SL_MUX_OLD_REFUSED) {
        session->state = SL_ST_REFUSED;
        sl_mux_set_error(context, SL_MUX_STATUS_REFUSED);
    } else if (type == SL_MUX_SESSION_REFUSED) {
        session->state = SL_ST_REFUSED;
        sl_mux_set_error(context, SL_MUX_STATUS_SESSION_REFUSED);
    } else {
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    }
    // sl_mux_route left this session as the owner of the receive side, so it must be passed on
    // once the answer is read, or the other sessions would wait on.
    if (sharing)
        sl_mux_route_done(context, association);
    // A refusal of the whole connection closes it. When just a further session was refused, the
    // connection stays open for the others.
    if (session->state == SL_ST_REFUSED && context->code != SL_MUX_STATUS_SESSION_REFUSED) {
        // The code is saved because closing may overwrite it, and the caller has to see the
        // refusal.
        const int32_t code = context->code;
        sl_mux_return_receive_buffer(association, control);
        sl_mux_drv.close(context, 10);
        sl_mux_set_error(context, code);
    }
    return session->state == SL_ST_ESTABLISHED ? 0 : -1;
}

static void clear_request(sl_mux_session *session)
{
    // Nothing is freed: the session merely forgets the request and the place for the reply, which
    // belong to the caller.
    session->request = nullptr;
    session->request_length = 0;
    session->sent = 0;
    session->reply_out = nullptr;
}

// Runs the steps of a connection request. In blocking mode it loops until the session is
// established, refused or failed; in asynchronous mode each call does one step and then calls the
// saved completion. The steps' results are ignored here, because they leave their outcome in the
// session's state and the context's code.
int sl_mux_callback(asf_call_context *context)
{
    sl_mux_session *session = sl_mux_session_of(context->current);
    if (!session) {
        sl_mux_set_error(context, ASF_E_ASSOCIATION);
        return -1;
    }
    const bool async = context->mode == 2;
    for (;;) {
        switch (session->state) {
        case SL_ST_REQUEST:
            sl_mux_send_first(context);
            break;
        case SL_ST_REQUEST_PART:
            sl_mux_send_rest(context);
            break;
        case SL_ST_REPLY:
            sl_mux_dispatch(context);
            break;
        case SL_ST_ESTABLISHED:
            clear_request(session);
            break;
        case SL_ST_REFUSED:
        case SL_ST_FAILED:
            break;
        default:
            // An unknown state is turned into SL_ST_FAILED, which also ends the blocking loop.
            sl_mux_fail(context, session, ASF_E_LOCK);
            break;
        }
        // Read again after the step, which may have changed it.
        const int32_t state = session->state;
        const bool done =
            state == SL_ST_ESTABLISHED || state == SL_ST_REFUSED || state == SL_ST_FAILED;
        if (state == SL_ST_ESTABLISHED)
            clear_request(session);
        if (done || async)
            break;
    }
    if (async) {
        context->completion = session->saved_callback;
        if (context->code == SL_MUX_STATUS_SESSION_REFUSED)
            clear_request(session);
        if (context->completion)
            context->completion(context, nullptr);
    }
    return context->code == 0 ? 0 : -1;
}

// ---- the data phase's routing

namespace
{

// The type-12 answer to a new session that cannot be queued: sent while holding the send side,
// so that it never lands inside another session's message.
int refuse_new_session(asf_call_context *context, asf_association *association)
{
    if (slcommon_send_claim(context, association) != 0)
        return -1;
    asf_buffer *buffer = nullptr;
    int result = -1;
    if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) == 0) {
        // The body starts 6 bytes into the buffer so that the codec has room to put the header in
        // front. The 16 zero bytes and the 6 of the header make the length of 22.
        buffer->data = buffer->base + 6;
        memset(buffer->data, 0, 16);
        buffer->length = 16;
        sl_mux_header_record header{};
        header.length = 22;
        header.type = SL_MUX_SESSION_REFUSED;
        header.session = SL_MUX_FRAMES;
        sl_mux_header_codec(1, buffer, &header);
        const int32_t saved = context->timeout_ms;
        context->timeout_ms = -1;
        result = sl_mux_drv.send(context, buffer);
        context->timeout_ms = saved;
        asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
    }
    // Released even when no buffer was to be had, since the claim still holds the send-queue lock.
    slcommon_send_release(context, association);
    return result;
}

// Reads a data message for session `number` into that session's mail, so that this reader reads
// on: 1 when done (or the session has gone meanwhile), 0 when it has no room (then *handover_to
// is the session to pass the receive side to, or null for none), -1 when the read failed. The
// body goes first into the reader's own copy (it is inside a receive, so nothing of it is lent),
// then across. The table and the mail change only under the receive-queue lock.
int deliver(asf_call_context *context, asf_association *reader, int number,
            asf_association **handover_to)
{
    sl_mux_session *own = sl_mux_session_of(reader);
    sl_mux_control *control = own->control;
    sl_mux_header_record &header = control->recv.header;
    // At least 1 here, because sl_mux_route rejects data messages shorter than 7 bytes.
    const int32_t body = header.length - 6;
    asf_lock(control->recv.lock);
    asf_association *target = control->table[number];
    sl_mux_session *other = target ? sl_mux_session_of(target) : nullptr;
    if (other && other->state == SL_ST_REPLY)
        target = nullptr, other = nullptr; // awaiting its answer: no data yet
    *handover_to = target;
    // The mail holds one message at a time, and a length of 0 means that it is empty. The body
    // must fit both the reader's copy and the mail, because it passes through the two in turn.
    const bool room = other && own->copy && other->mail && other->mail_length == 0 &&
                      other->state == SL_ST_ESTABLISHED && body <= own->copy->size &&
                      body <= other->mail->size;
    // The lock is not held during the read, which may block for long; other sessions can still
    // look at their mail or close meanwhile.
    asf_unlock(control->recv.lock);
    if (!room)
        return 0;
    sl_mux_header_clear(&header);
    if (sl_mux_read_body(context, control, own->copy->base, body, context->timeout_ms) != 0)
        return -1;
    asf_lock(control->recv.lock);
    // The session may have closed while the body was read. The bytes are off the stream by then,
    // so they are dropped and the reader goes on.
    if (control->table[number] == target && other->mail) {
        memcpy(other->mail->base, own->copy->base, size_t(body));
        other->mail_length = body;
        mark_woken(control, target);
        thr_cond_signal(&other->condition);
    }
    asf_unlock(control->recv.lock);
    return 1;
}

} // namespace

// Reads headers until one concerns this session. A result of 0 means its header is parsed, the
// body is unread and, on a shared connection, the receive side is held until sl_mux_route_done; 1
// means the message is in the mail; -1 is a failure.
int sl_mux_route(asf_call_context *context, asf_association *association)
{
    sl_mux_session *session = sl_mux_session_of(association);
    sl_mux_control *control = session->control;
    sl_mux_header_record &header = control->recv.header;
    const bool shared = session->flags & SL_SHARED;
    for (;;) {
        // Asked on each pass, because the pass before may have given the receive side to another
        // session or to the listener.
        const int waited = slcommon_recv_wait(context, association);
        if (waited != 0)
            return waited;
        // The header belongs to the connection, not to the reader. A new owner finds it complete
        // and skips the reading, and one cut short by a time-out is continued by a later call.
        while (header.count < 6) {
            if (sl_mux_fill(context, control, context->timeout_ms) != 0) {
                // A receive that would block says nothing against the stream, so the others are
                // left alone. Any other failure concerns all sessions that share it.
                if (context->code != NET_STATUS_WOULD_BLOCK && shared)
                    slcommon_wake_all(control);
                return -1;
            }
            sl_mux_header_codec(2, control->recv.current, &header);
        }
        const int32_t type = header.type;
        const int32_t number = header.session & 0x7f;
        if (type == SL_MUX_DATA || type == SL_MUX_SESSION_ACCEPTED ||
            type == SL_MUX_SESSION_REFUSED) {
            if (header.length < 7 && type == SL_MUX_DATA)
                return sl_mux_fail(context, session, SL_MUX_E_HEADER);
            // A connection that is not shared has the single session 0 and expects no answers in
            // the data phase.
            if (!shared && (type != SL_MUX_DATA || number != 0))
                return sl_mux_fail(context, session, SL_MUX_E_HEADER);
            // The session byte comes from the peer: never an index beyond the table.
            const bool in_table = number < SL_MUX_SLOTS;
            asf_association *target = nullptr;
            if (type == SL_MUX_DATA && number == session->number)
                return 0; // its own message: its slot is its own while it lives
            if (type == SL_MUX_DATA && in_table) {
                const int delivered = deliver(context, association, number, &target);
                if (delivered < 0)
                    return -1;
                if (delivered > 0)
                    continue;
                // The session exists but its mail had no room. It gets the receive side with the
                // header still parsed, and its own pass through this loop reads the message.
                if (target) {
                    if (slcommon_recv_handover(context, association, target) != 0)
                        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
                    continue;
                }
            }
            asf_lock(control->lock);
            // While a session is connecting, an answer numbered 0 or numbered with its slot is
            // meant for it; other answers are looked up in the table.
            if (type != SL_MUX_DATA && control->connecting &&
                (number == 0 || (in_table && control->table[number] == control->connecting)))
                target = control->connecting;
            else if (in_table && type != SL_MUX_DATA && number != 0)
                target = control->table[number];
            asf_unlock(control->lock);
            const bool answer = type != SL_MUX_DATA;
            const bool awaits_answer = target && sl_mux_session_of(target)->state == SL_ST_REPLY;
            // An answer goes just to a session that awaits one. For any other session it falls
            // through and its body is skipped.
            if (target && answer == awaits_answer) {
                if (target == association)
                    return 0;
                if (slcommon_recv_handover(context, association, target) != 0)
                    return sl_mux_fail(context, session, SL_MUX_E_HEADER);
                continue;
            }
            // For a session that has closed or never existed: read and dropped.
            const int32_t body = header.length - 6;
            // Cleared before the body is read, so the next pass starts on a fresh header. A body
            // length of 0 or less reads nothing.
            sl_mux_header_clear(&header);
            if (sl_mux_read_body(context, control, nullptr, body, context->timeout_ms) != 0)
                return -1;
            continue;
        }
        if (type == SL_MUX_NEW_SESSION && shared) {
            asf_lock(control->lock);
            // The peer chooses the number: it must be a free slot other than 0, and the message
            // must have a body.
            const bool free_slot = number > 0 && number < SL_MUX_SLOTS &&
                                   !control->table[number] && header.length > 6;
            asf_unlock(control->lock);
            if (free_slot && sl_mux_queue_pending(context, association) == 0)
                continue; // the receive side is the listener's now
            const int32_t body = header.length - 6;
            sl_mux_header_clear(&header);
            // The refusal goes out first, then the unwanted body is skipped, so that the next
            // header is read from the right place.
            if (refuse_new_session(context, association) != 0 ||
                sl_mux_read_body(context, control, nullptr, body, context->timeout_ms) != 0)
                return -1;
            // A failed attempt to queue the session may have left an error code, which is not this
            // reader's error.
            sl_mux_set_error(context, 0);
            continue;
        }
        sl_mux_header_clear(&header);
        return sl_mux_fail(context, session, SL_MUX_E_TYPE);
    }
}

// To be called when the message found by sl_mux_route has been read. It frees the receive side and
// wakes the next waiting session; a session that is not shared holds nothing and returns at once.
int sl_mux_route_done(asf_call_context *context, asf_association *association)
{
    sl_mux_session *session = sl_mux_session_of(association);
    if (!(session->flags & SL_SHARED))
        return 0;
    return slcommon_recv_handover(context, association, nullptr);
}

// The multiplexer's operations as the association layer calls them: listen, connect with the
// request and its reply, accept a request, respond, send and receive data, the interrupt byte,
// attributes, close, and the state a child process inherits.
//
// With a support-module stack active on the association, data messages are encoded after their
// header is written and decoded before the header is read; the requests and replies that come
// before the module handshake take the driver path.
#include "asf/mux.h"
#include "asf/asf_csm.h"

#include "asf/connreq.h"

#include <chrono>
#include <algorithm>
#include <cstring>

namespace
{

// Resets a session for another use but carries over what it owns across uses: the condition and
// the two receive buffers. All other fields become zero, the control pointer included, so a
// control that is still needed must be reachable from elsewhere before this runs.
void clear_session(sl_mux_session *session)
{
    const thr_cond condition = session->condition;
    asf_buffer *copy = session->copy;
    asf_buffer *mail = session->mail;
    memset(session, 0, sizeof *session);
    session->condition = condition;
    session->copy = copy;
    session->mail = mail;
}

// In mode 2 connect_on stores the caller's completion in saved_callback and installs this function
// instead, so a completed operation drives the session's state machine first. The request argument
// is not used, because the progress is kept in the session.
void run_state_machine(asf_call_context *context, asf_request *)
{
    sl_mux_callback(context);
}

// clear_session keeps an existing condition, so this must be idempotent: the second pass of
// connect_on comes here with the condition of the first and has to go on using it. Callers treat a
// nonzero return as a memory failure.
int make_condition(sl_mux_session *session)
{
    if (session->condition)
        return 0;
    return thr_cond_init(&session->condition, "sl_mux_recv");
}

// The data starts `offset` bytes behind the base, which leaves room for something to be put in
// front of the payload later by moving data back, as sl_mux_send_request does with its 2 or 4
// prefix bytes. Null means that the allocation failed.
asf_buffer *plain_buffer(int32_t size, int32_t offset)
{
    asf_buffer *buffer = sl_mux_buffer_new(size);
    if (buffer) {
        buffer->offset = offset;
        buffer->data = buffer->base + offset;
    }
    return buffer;
}

// The buffers of a session that joins a connection: send, urgent send, urgent receive.
int session_buffers(asf_association *association, int32_t send_size)
{
    asf_buffer *send = plain_buffer(send_size, association->header_room);
    asf_buffer *urgent = plain_buffer(1, 0);
    auto *urgent_recv = static_cast<asf_buffer *>(asf_zalloc(1, sizeof(asf_buffer)));
    // The three allocations are tested together before any of them goes into a slot, so a failure
    // can free them here and leave the association's slots as they were.
    if (!send || !urgent || !urgent_recv) {
        sl_mux_buffer_free(send);
        sl_mux_buffer_free(urgent);
        asf_free(1, urgent_recv);
        return -1;
    }
    // This buffer owns no bytes: it points at the one-byte field inside the association. That is
    // why free_session_buffers returns it with asf_free, while the two send buffers go through
    // sl_mux_buffer_free.
    urgent_recv->base = urgent_recv->data = association->urgent_byte;
    urgent_recv->size = 1;
    asf_assoc_put_buffer(association, ASF_SLOT_SEND, send);
    asf_assoc_put_buffer(association, ASF_SLOT_SEND | ASF_SLOT_URGENT, urgent);
    asf_assoc_put_buffer(association, ASF_SLOT_RECV | ASF_SLOT_URGENT, urgent_recv);
    return 0;
}

// Undoes session_buffers. Each buffer is taken out of its slot before it is freed, so no slot
// keeps a dangling pointer, and a slot that yields nothing is skipped. The release function used
// for each buffer has to match the way session_buffers made it.
void free_session_buffers(asf_association *association)
{
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) == 0)
        sl_mux_buffer_free(buffer);
    if (asf_assoc_take_buffer(association, ASF_SLOT_SEND | ASF_SLOT_URGENT, &buffer) == 0)
        sl_mux_buffer_free(buffer);
    if (asf_assoc_take_buffer(association, ASF_SLOT_RECV | ASF_SLOT_URGENT, &buffer) == 0)
        asf_free(1, buffer);
}

// The connection's receive buffer leaves the slot that the transport put it in.
void adopt_receive_buffer(asf_association *association, sl_mux_control *control)
{
    // From here on the control holds the buffer, until sl_mux_return_receive_buffer gives it back
    // before the transport is closed. It starts with data at the base and a length of zero, which
    // gather reads as nothing unread. If the slot is empty, recv.current stays as it was.
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(association, ASF_SLOT_RECV, &buffer) == 0) {
        buffer->data = buffer->base;
        buffer->length = 0;
        control->recv.current = buffer;
    }
}

// sl_mux_accept asks this before it grants shared sessions: further sessions on a connection are
// handed to a listener of this process, so without an open one there would be nobody to take them.
// The walk needs the global lock because sl_mux_listen and close_listener_record change the list
// under it.
bool process_has_listener()
{
    if (!asf_global)
        return false;
    asf_lock(asf_global->lock);
    bool found = false;
    for (sl_mux_listener *l = asf_global->mux_listeners; l && !found; l = l->next)
        found = !l->closed;
    asf_unlock(asf_global->lock);
    return found;
}

// The protocol is the text behind the last bar, so an address ending in "|ridira" gives "ridira"
// however many bars come before. A null address, or one without a bar, still yields a valid
// string, which sl_mux_listen can give to strcmp without a test.
const char *protocol_of(const char *address)
{
    const char *bar = address ? strrchr(address, '|') : nullptr;
    return bar ? bar + 1 : "";
}

} // namespace

// There are two kinds of listener. For most protocols the driver's transport does the listening.
// For "ridira" no transport is involved: a listener record joins the process-wide list, and
// sl_mux_accept then takes from it the session requests that arrive on connections that are
// already open.
int sl_mux_listen(asf_call_context *context, const asf_transport_request *request,
                  const sl_mux_listen_params *params)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    clear_session(session);
    if (make_condition(session) != 0)
        return sl_mux_fail(context, nullptr, ASF_E_MEMORY);
    // Only the bit 0x10 may be set. Options of 0x30, for example, leave 0x20 after the mask and
    // fail.
    if (params->options & ~0x10u)
        return sl_mux_fail(context, session, ASF_E_LOCK);
    session->control = slcommon_init(context, ASF_E_LOCK);
    if (!session->control)
        return sl_mux_fail(context, session, context->code);
    session->state = SL_ST_LISTENING;
    // The listener's own level becomes the upper limit for the connections it accepts:
    // sl_mux_accept takes the smaller of this value and the level the peer announces.
    session->control->level = params->level;
    session->flags = SL_FRAMED;
    if (strcmp(protocol_of(request->address.text), "ridira") != 0) {
        if (sl_mux_drv.listen(context, request, 0) != 0) {
            session->state = SL_ST_FAILED;
            return -1;
        }
        return 0;
    }
    session->flags |= SL_SHARED;
    auto *listener = static_cast<sl_mux_listener *>(asf_zalloc(0, sizeof(sl_mux_listener)));
    if (!listener)
        return sl_mux_fail(context, session, ASF_E_MEMORY);
    // The global lock comes last in this condition on purpose. When the test falls through, the
    // lock is held for the append below; in the failure branch it is not held, so only the parts
    // of the record have to be released there.
    if (sl_mux_list_init(listener, association) != 0 || !asf_global ||
        asf_lock(asf_global->lock) != 0) {
        if (listener->lock)
            asf_lock_destroy(listener->lock);
        thr_cond_destroy(&listener->available);
        asf_free(0, listener);
        return sl_mux_fail(context, session, SL_MUX_E_QUEUE);
    }
    // Walking the links rather than the nodes makes the empty list an ordinary case. New listeners
    // go to the end, so a walk from the head meets the older ones first.
    sl_mux_listener **tail = &asf_global->mux_listeners;
    while (*tail)
        tail = &(*tail)->next;
    *tail = listener;
    asf_unlock(asf_global->lock);
    return 0;
}

// Reserves a place on an open connection before anything is sent. On success the share holds one
// count of the connection, which keeps the control alive until the slot is given back by
// release_share or the session is closed. On failure it returns -1 and the share is empty, with a
// null control.
int sl_mux_share_reserve(const asf_association *existing, asf_association *joining,
                         sl_mux_share *share)
{
    *share = {};
    const sl_mux_session *other = sl_mux_session_of(existing);
    sl_mux_control *control = other ? other->control : nullptr;
    // Only a connection whose data messages are framed can carry another session.
    if (!control || !(other->flags & SL_SHARED) || other->state != SL_ST_ESTABLISHED ||
        !existing->driver_state)
        return -1;
    // The table changes under the receive-queue lock too: readers look sessions up there.
    asf_lock(control->recv.lock);
    // The receive-queue lock is taken first and the control's lock second. release_share,
    // sl_mux_accept and sl_mux_close use the same order where they need both; reversing it in one
    // place could deadlock two sessions.
    asf_lock(control->lock);
    // Slot 0 belongs to the session that opened the connection, so only a number above zero can be
    // handed out. Otherwise nothing is changed under the locks and the reservation fails.
    const int slot = sl_mux_free_slot(control);
    if (slot > 0) {
        control->table[slot] = joining;
        control->slot_state[slot] = SL_SLOT_RUNNING;
        ++control->session_count;
    }
    asf_unlock(control->lock);
    asf_unlock(control->recv.lock);
    if (slot <= 0)
        return -1;
    // The joining session gets a send buffer of the same size as the one in the existing session's
    // slot 0. That slot can be empty at this moment, in which case the default size is used.
    const asf_buffer *model = existing->slots[0];
    *share = {control, slot, existing->driver_state,
              model ? model->size : NET_DEFAULT_BUFFER_SIZE};
    return 0;
}

namespace
{

// Gives a taken slot back. The connection's opener may have closed meanwhile: when this was its
// last session the connection closes here.
void release_share(asf_call_context *context, asf_association *association,
                   const sl_mux_share &share)
{
    sl_mux_control *control = share.control;
    asf_lock(control->recv.lock);
    asf_lock(control->lock);
    // The entry is cleared only while it still names this association, so that an entry that has
    // come to belong to another session is left alone.
    if (control->table[share.slot] == association)
        control->table[share.slot] = nullptr;
    control->slot_state[share.slot] = SL_SLOT_RUNNING;
    // The new count is copied while the lock is held, and the decision below uses the copy. With
    // an opener that has already left, the count goes from 1 to 0 here and this call must close
    // the connection; with the opener still there it goes from 2 to 1 and the control belongs to
    // the others.
    const int32_t left = --control->session_count;
    asf_unlock(control->lock);
    asf_unlock(control->recv.lock);
    if (left > 0)
        return;
    // The driver's close gets only the context and works through its current association. The
    // association therefore borrows the shared driver state once more, so that it is the shared
    // connection that gets closed.
    association->driver_state = share.driver_state;
    association->driver_state_size = sizeof(asf_driver_state);
    association->connection = &share.driver_state->connection;
    association->ops = &share.driver_state->connection.ops;
    sl_mux_return_receive_buffer(association, control);
    // The close can overwrite the context's codes. The caller came here because of a failure or a
    // refusal and still has to see that one, so the context is put back afterwards. The value 10
    // is one of the two that sl_mux_close treats as an abort; a driver table without a close is
    // skipped.
    const asf_call_context failure = *context;
    if (sl_mux_drv.close)
        sl_mux_drv.close(context, 10);
    *context = failure;
    sl_mux_control_free(control);
}

// Detaches the association from a connection that goes on living: its own buffers are freed, while
// the driver state, connection and operations were only borrowed and are just forgotten.
// connect_on calls this before release_share, which sets the pointers again if it has to close the
// connection itself.
void unshare(asf_association *association)
{
    free_session_buffers(association);
    association->driver_state = nullptr;
    association->driver_state_size = 0;
    association->connection = nullptr;
    association->ops = nullptr;
}

// Opens a session on a reserved share or on a connection of its own. The loop runs at most twice:
// a refusal on the shared connection sets share to null, and the second pass sends the same
// request over a new connection. A pass without a share returns in each case. A non-null share is
// owned by this function.
int connect_on(asf_call_context *context, int32_t mode, const sl_mux_connect_request *request,
               int32_t peer_level, const asf_buffer *request_buffer, asf_buffer **reply_out,
               sl_mux_share *share)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    for (;;) {
        clear_session(session);
        session->state = SL_ST_REQUEST;
        if (make_condition(session) != 0) {
            if (share)
                release_share(context, association, *share);
            return sl_mux_fail(context, nullptr, ASF_E_MEMORY);
        }
        if (context->mode == 2) {
            session->saved_callback = context->completion;
            context->completion = run_state_machine;
        }
        const bool sharing = share != nullptr;
        sl_mux_control *control = sharing ? share->control : nullptr;
        const int slot = sharing ? share->slot : 0;
        // Success is judged by context->code at the end of the pass, so a code left from before,
        // such as the refusal of the first pass, has to be cleared here.
        sl_mux_set_error(context, 0);
        if (sharing) {
            session->control = control;
            session->flags = SL_FRAMED | SL_SHARED;
            session->number = slot;
            // The sharing path never calls the driver's connect, so the session has to make its
            // own send and urgent buffers. They come before the driver state is borrowed, so that
            // a failure here has only the slot to give back.
            if (session_buffers(association, share->send_size) != 0) {
                release_share(context, association, *share);
                session->control = nullptr;
                return sl_mux_fail(context, session, ASF_E_MEMORY);
            }
            association->driver_state = share->driver_state;
            association->driver_state_size = sizeof(asf_driver_state);
            association->connection = &share->driver_state->connection;
            association->ops = &share->driver_state->connection.ops;
            // One new session at a time: the answer may name session 0 (a refusal does).
            asf_lock(control->connect_lock);
            // The send header is one per connection, and sl_mux_send clears it while it holds the
            // same claim. Filling it in before the claim is won would let another session's
            // message wipe it out.
            if (slcommon_send_claim(context, association) != 0) {
                asf_unlock(control->connect_lock);
                return sl_mux_fail(context, session, SL_MUX_E_HEADER);
            }
            control->connecting = association;
            control->send.header = {};
            control->send.header.type = SL_MUX_NEW_SESSION;
            control->send.header.session = slot;
        } else {
            control = slcommon_init(context, ASF_E_LOCK);
            if (!control)
                return sl_mux_fail(context, session, context->code);
            session->control = control;
            // The opener of a connection is session 0; sessions that share the connection later
            // get the slots above it.
            control->table[0] = association;
            control->address = asf_strdup(1, request->transport.address.text);
            if (!control->address) {
                sl_mux_control_free(control);
                session->control = nullptr;
                return sl_mux_fail(context, session, ASF_E_MEMORY);
            }
            // A peer below SL_MUX_LEVEL is recorded as level 0, while peer_level keeps the value
            // as it was given. The low seven bits of the header's session byte announce the level,
            // and SL_MUX_FRAMES in the same byte asks for framed, shareable messages.
            // sl_mux_accept takes the byte apart again.
            control->level = peer_level >= SL_MUX_LEVEL ? peer_level : 0;
            control->peer_level = peer_level;
            control->send.header = {};
            control->send.header.type = SL_MUX_REQUEST;
            control->send.header.session = control->level & 0x7f;
            if (request->multiplex) {
                session->flags = SL_FRAMED | SL_SHARED;
                control->send.header.session |= SL_MUX_FRAMES;
            }
        }
        session->flags |= SL_OPENER;
        session->request = request_buffer->data;
        session->request_length = request_buffer->length;
        // Message lengths count the 6-byte header as well: a request of 200 bytes is announced as
        // 206. The reading side subtracts the 6 again.
        control->send.header.length = request_buffer->length + 6;
        control->send.header.extra = 0;
        // The caller's mode packs two values. A mode of 0x203, for example, is stored as 0x200
        // here and as 3 in legacy_kind. When sharing, the upper part is replaced by
        // SL_MODE_SHARING, while legacy_kind is stored in both cases.
        session->mode = sharing ? SL_MODE_SHARING : (mode & 0xf00);
        session->reply_out = reply_out;
        session->legacy_kind = mode & 0xff;

        if (!sharing) {
            // A driver without a connect has no transport for this association.
            const int connected = sl_mux_drv.connect
                                      ? sl_mux_drv.connect(context, &request->transport)
                                      : sl_mux_fail(context, session, ASF_E_ASSOCIATION);
            if (connected == 0)
                adopt_receive_buffer(association, control);
            else if (context->code == 0)
                sl_mux_set_error(context, SL_MUX_E_TIMEOUT);
        }
        // The state machine runs even after a failed connect, and its outcome is read from the
        // context afterwards. All it needs was stored in the session and the control above, which
        // is why those assignments have to come first.
        sl_mux_callback(context);
        if (sharing) {
            // Cleared while the connect lock is still held, so the next session that wants to join
            // never finds this association as the one waiting for an answer.
            control->connecting = nullptr;
            asf_unlock(control->connect_lock);
            // The send side is given back only if this association still owns it, since the claim
            // may already have ended during the callback. In the state SL_ST_REQUEST_PART it stays
            // claimed.
            if (session->state != SL_ST_REQUEST_PART && control->send.owner == association)
                slcommon_send_release(context, association);
        }
        if (context->code == 0)
            return 0;
        // Only a refusal of a shared session is worth a second try. Any other error, and a refusal
        // on a connection of its own, goes back to the caller.
        if (context->code != SL_MUX_STATUS_SESSION_REFUSED || !sharing)
            return -1;
        // Refused on the shared connection: undo the sharing and open a connection of its own.
        if (reply_out && *reply_out) {
            // A refusal can come with a reply. The second pass writes its own reply through the
            // same pointer, so the first one has to be freed or it would be lost.
            sl_mux_buffer_free(*reply_out);
            *reply_out = nullptr;
        }
        unshare(association);
        release_share(context, association, *share);
        share = nullptr;
    }
}

} // namespace

// For callers that reserved a slot with sl_mux_share_reserve beforehand. The reservation passes to
// this call, which is why it is given back even when the association has no session. A share with
// a null control, as a failed reservation leaves it, simply means a connection of its own.
int sl_mux_connect_shared(asf_call_context *context, int32_t mode,
                          const sl_mux_connect_request *request, int32_t peer_level,
                          const asf_buffer *request_buffer, asf_buffer **reply_out,
                          sl_mux_share *share)
{
    if (!sl_mux_session_of(context->current)) {
        if (share && share->control)
            release_share(context, context->current, *share);
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    }
    return connect_on(context, mode, request, peer_level, request_buffer, reply_out,
                      share && share->control ? share : nullptr);
}

// Reserves and connects in one step. A failed reservation is not an error: with no existing
// association, or one whose connection cannot take another session, the request goes over a new
// connection.
int sl_mux_connect(asf_call_context *context, int32_t mode, const sl_mux_connect_request *request,
                   int32_t peer_level, const asf_buffer *request_buffer, asf_buffer **reply_out,
                   asf_association *existing)
{
    asf_association *association = context->current;
    if (!sl_mux_session_of(association))
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    sl_mux_share share{};
    const bool reserved = existing && sl_mux_share_reserve(existing, association, &share) == 0;
    return connect_on(context, mode, request, peer_level, request_buffer, reply_out,
                      reserved ? &share : nullptr);
}

namespace
{

using clock = std::chrono::steady_clock;

// Never negative: a deadline that has passed gives 0. This matters because -1 is a special value
// for time-outs, which sl_mux_accept replaces with its default. Fractions are cut off, so less
// than one millisecond also counts as 0.
int32_t remaining_ms(clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? int32_t(left) : 0;
}

// Receives until the connection's buffer holds at least `want` unread bytes (gathered at its
// front) or a zero byte, within the deadline. -1: -27001 for a time-out, -408 for a closed peer.
int gather(asf_call_context *context, sl_mux_control *control, int32_t want, bool to_zero,
           clock::time_point deadline)
{
    asf_buffer *buffer = control->recv.current;
    for (;;) {
        if (buffer->length >= want)
            return 0;
        if (to_zero && memchr(buffer->data, 0, size_t(buffer->length)))
            return 0;
        // Unread bytes move to the front; the receive goes behind them.
        memmove(buffer->base, buffer->data, size_t(buffer->length));
        buffer->data = buffer->base;
        // A full buffer ends the gathering with success even if fewer than `want` bytes, or no
        // zero byte, have come. A caller that needs more than that has to look at the buffer
        // itself.
        if (buffer->length >= buffer->size)
            return 0;
        // The tail is a window on the free part of the same memory, so the driver appends without
        // knowing about the unread bytes. With a size of 2048 and 100 bytes unread, it starts at
        // base + 100 with room for 1948; 50 bytes received there bring the length to 150.
        asf_buffer tail = *buffer;
        tail.base = buffer->base + buffer->length;
        tail.size = buffer->size - buffer->length;
        tail.data = tail.base;
        tail.length = 0;
        asf_buffer *into = &tail;
        const int32_t saved = context->timeout_ms;
        // The time left is worked out anew before each receive, so a peer that sends its bytes one
        // by one cannot stretch the whole beyond the deadline. The caller's own time-out is put
        // back right after the call.
        context->timeout_ms = remaining_ms(deadline);
        const int result = sl_mux_drv.recv(context, &into);
        context->timeout_ms = saved;
        // A receive that succeeds without bytes counts as an end too; the loop would otherwise go
        // round without progress.
        if (result != 0 || tail.length <= 0) {
            const int32_t code = context->code == NET_STATUS_WOULD_BLOCK ? SL_MUX_E_TIMEOUT
                                                                          : SL_MUX_E_TYPE;
            sl_mux_set_error(context, code, context->second_code);
            return -1;
        }
        buffer->length += tail.length;
    }
}

// Parses the first message's header of a plain connection, whatever its form.
int first_header(asf_call_context *context, sl_mux_control *control, clock::time_point deadline)
{
    asf_buffer *buffer = control->recv.current;
    sl_mux_header_record &header = control->recv.header;
    if (gather(context, control, 9, false, deadline) != 0)
        return -1;
    sl_mux_header_clear(&header);
    sl_mux_header_codec(2, buffer, &header);
    // The length includes the 6 header bytes, so 6 or less means a request without a body.
    if (header.length <= 6)
        return -1;
    // A length above the limit shows that these bytes were not a plain header. The codec has moved
    // data past them, so the 6 bytes are put back before the other two forms, the text line and
    // the encoded header, are tried.
    if (header.length > SL_MUX_MAX_MESSAGE) {
        buffer->data -= 6;
        buffer->length += 6;
        if (!memcmp(buffer->data, "bron", 4)) {
            // A text request line without a header: complete with its zero byte, which the
            // line carries as it does behind a header.
            if (gather(context, control, buffer->size, true, deadline) != 0)
                return -1;
            const void *end = memchr(buffer->data, 0, size_t(buffer->length));
            // The zero byte is counted as part of the text: a line of 30 characters gives 31 and a
            // header length of 37, so that the body read later is 31 bytes. Without a zero byte
            // the buffer is full, and its whole content is taken as the line.
            const int32_t text = end ? int32_t(static_cast<const uint8_t *>(end) - buffer->data) + 1
                                     : buffer->length;
            sl_mux_header_clear(&header);
            header.count = 6;
            header.type = SL_MUX_REQUEST;
            header.length = text + 6;
            return 0;
        }
        // The encoded form is ten bytes long: two leading bytes and eight radix-64 characters,
        // which carry 8 x 6 = 48 bits, exactly one 6-byte header. All ten are skipped below, so
        // that data points at the body as it does for the other forms.
        if (gather(context, control, 10, false, deadline) != 0)
            return -1;
        sl_mux_header_record wrapped{};
        asf_buffer decoded{};
        uint8_t bytes[6];
        asf_radix64_decode(reinterpret_cast<const char *>(buffer->data + 2), bytes, 8);
        decoded.data = bytes;
        decoded.length = 6;
        sl_mux_header_codec(2, &decoded, &wrapped);
        header = wrapped;
        buffer->data += 10;
        buffer->length -= 10;
    }
    // The decoded header gets the same checks as a plain one. The length of at least 7 guarantees
    // sl_mux_accept a body of one byte or more.
    return header.type == SL_MUX_REQUEST && header.length >= 7 &&
                   header.length <= SL_MUX_MAX_MESSAGE
               ? 0
               : -1;
}

} // namespace

// Takes one request, either a new session waiting at a shared listener or a new connection from
// the driver. Both paths end with a header whose body is still unread; the common part then reads
// it into a buffer that passes to the caller and leaves the session in SL_ST_REQUEST_READ, which
// sl_mux_send_request requires. On failure request_out is not set.
int sl_mux_accept(asf_call_context *context, asf_association *accepted, asf_buffer **request_out,
                  asf_peer_info **peer)
{
    asf_association *listening = context->current;
    sl_mux_session *listener = sl_mux_session_of(listening);
    sl_mux_session *session = sl_mux_session_of(accepted);
    if (!listener || !session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    const thr_cond condition = session->condition;
    memcpy(session, listener, sizeof *session);
    session->condition = condition;
    // The copied structure still points at the listener's buffers, and clear_session keeps these
    // two pointers. They must be null by then, or the accepted session and the listener would both
    // free the same memory when they close.
    session->copy = session->mail = nullptr;
    session->mail_length = 0;
    session->state = SL_ST_ACCEPTING;
    session->control = nullptr;
    clear_session(session);
    session->state = SL_ST_ACCEPTING;
    if (make_condition(session) != 0)
        return sl_mux_fail(context, nullptr, ASF_E_MEMORY);
    sl_mux_control *control = nullptr;
    sl_mux_header_record header{};
    // A time-out of -1 is replaced here, so that a peer that connects and then stays silent cannot
    // hold the accept without limit.
    const int32_t timeout =
        context->timeout_ms == -1 ? SL_MUX_ACCEPT_TIMEOUT_MS : context->timeout_ms;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout);

    if (listener->flags & SL_SHARED) {
        sl_mux_pending *pending = sl_mux_take_pending(context, listening);
        if (!pending || sl_mux_join(context, pending, accepted) != 0) {
            // A pending request holds one count of its connection. When the join fails no session
            // will take that count over, so it has to be given back here.
            if (pending) {
                asf_lock(pending->control->lock);
                --pending->control->session_count;
                asf_unlock(pending->control->lock);
            }
            asf_free(1, pending);
            return sl_mux_fail(context, session, SL_MUX_E_QUEUE);
        }
        session->state = SL_ST_READING;
        // The header is copied out because the pending record that holds it is freed on the next
        // line.
        header = pending->header;
        asf_free(1, pending);
        control = session->control;
        const int32_t number = header.session & 0x7f;
        // Joining has given this session the receive side of the connection. Each way out has to
        // pass it on with sl_mux_route_done, or the readers of the other sessions would go on
        // waiting.
        if (header.type != SL_MUX_NEW_SESSION || header.length <= 6) {
            sl_mux_route_done(context, accepted);
            return sl_mux_fail(context, session, SL_MUX_E_TYPE);
        }
        session->flags = SL_FRAMED | SL_SHARED;
        // The number was chosen by the connecting side, which reserved that slot in its own table.
        // Using the same index here lets both ends name the session alike in their data headers.
        session->number = number;
        // Slot 0 of the table is empty once the session that opened the connection has closed, and
        // that session's buffer can be out of its slot. The default size covers both cases.
        asf_buffer *model = control->table[0] ? control->table[0]->slots[0] : nullptr;
        asf_lock(control->recv.lock);
        asf_lock(control->lock);
        control->table[number] = accepted;
        control->slot_state[number] = SL_SLOT_RUNNING;
        asf_unlock(control->lock);
        asf_unlock(control->recv.lock);
        if (session_buffers(accepted, model ? model->size : NET_DEFAULT_BUFFER_SIZE) != 0) {
            sl_mux_route_done(context, accepted);
            return sl_mux_fail(context, session, ASF_E_MEMORY);
        }
    } else {
        control = slcommon_init(context, SL_MUX_E_QUEUE);
        if (!control)
            return sl_mux_fail(context, session, context->code);
        session->control = control;
        control->table[0] = accepted;
        // The new session holds the receive side from the start and keeps it until
        // sl_mux_send_request has answered the request.
        control->recv.owner = accepted;
        if (sl_mux_drv.accept(context, accepted, peer) != 0) {
            session->state = SL_ST_FAILED;
            return -1;
        }
        adopt_receive_buffer(accepted, control);
        if (peer && *peer && (*peer)->host && (*peer)->host->text) {
            control->address = asf_strdup(1, (*peer)->host->text);
            if (!control->address)
                return sl_mux_fail(context, session, ASF_E_MEMORY);
        }
        session->state = SL_ST_READING;
        // The reads work on the context's current association, so the accepted one takes that
        // place for the duration. The listening one is put back before the result is looked at, so
        // that it is in place again on each return.
        context->current = accepted;
        const int parsed = first_header(context, control, deadline);
        context->current = listening;
        if (parsed != 0) {
            sl_mux_header_clear(&control->recv.header);
            return sl_mux_fail(context, session,
                        context->code == SL_MUX_E_TIMEOUT ? SL_MUX_E_TIMEOUT : SL_MUX_E_TYPE);
        }
        header = control->recv.header;
        const int32_t byte = header.session;
        control->peer_level = byte & 0x7f;
        // Both ends have to understand the level in use, so the lower one wins: a peer at 5 and a
        // listener at 3 settle on 3. The peer's own value stays in peer_level.
        control->level = std::min(byte & 0x7f, listener->control->level);
        // Framed and shared messages need both the peer's request and an open listener here.
        // Otherwise the flags stay zero and data goes without headers; the answer tells the peer
        // which of the two applies.
        session->flags = 0;
        if ((byte & SL_MUX_FRAMES) && process_has_listener())
            session->flags = SL_FRAMED | SL_SHARED;
    }

    // A header length of 206 gives a body of 200 bytes and a buffer of 201. The extra byte holds a
    // closing zero, so the request can be read as text, while the length handed out stays 200.
    const int32_t body = header.length - 6;
    asf_buffer *request = sl_mux_buffer_new(body + 1);
    if (!request) {
        sl_mux_route_done(context, accepted);
        return sl_mux_fail(context, session, ASF_E_MEMORY);
    }
    context->current = accepted;
    // The body gets what the header has left of the deadline: if 2 of 10 seconds are gone, the
    // time-out here is 8 seconds.
    const int32_t per_read = remaining_ms(deadline);
    const int read = sl_mux_read_body(context, control, request->base, body, per_read);
    context->current = listening;
    if (read != 0) {
        sl_mux_buffer_free(request);
        sl_mux_header_clear(&control->recv.header);
        return sl_mux_fail(context, session,
                    context->code == NET_STATUS_WOULD_BLOCK ? SL_MUX_E_TIMEOUT : context->code);
    }
    sl_mux_header_clear(&control->recv.header);
    request->base[body] = 0;
    request->length = body;
    session->state = SL_ST_REQUEST_READ;
    *request_out = request;
    return 0;
}

// Answers the request that sl_mux_accept has read. The form follows the agreed level: from
// SL_MUX_LEVEL on a header goes in front, and below it an accepting answer can get a short prefix.
// The session ends up established, refused or failed, so it can be called once for each request.
int sl_mux_send_request(asf_call_context *context, int old_prefix_form, int refuse,
                        const asf_buffer *response)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if (session->state != SL_ST_REQUEST_READ)
        return sl_mux_fail(context, nullptr, SL_MUX_E_STATE);
    sl_mux_control *control = session->control;
    const bool shared = session->number != 0;
    if (shared && slcommon_send_claim(context, association) != 0)
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    // Each return behind the claim has to go through this, or the other sessions on the connection
    // could not send any more. For session 0 nothing was claimed and it does nothing.
    const auto release = [&] {
        if (shared)
            slcommon_send_release(context, association);
    };
    asf_buffer *buffer = nullptr;
    if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) != 0) {
        release();
        return sl_mux_fail(context, session, SL_MUX_E_NO_BUFFER);
    }
    // Only the first part shares its buffer with the header, so it is limited to the room behind
    // data. With room for 2000 bytes, a buffer size of 2048 and a response of 5000, the parts are
    // 2000, 2048 and 952.
    const int32_t room = int32_t(buffer->base + buffer->size - buffer->data);
    const int32_t first = std::min(room, response->length);
    memcpy(buffer->data, response->data, size_t(first));
    buffer->length = first;
    if (control->level >= SL_MUX_LEVEL) {
        sl_mux_header_record header{};
        header.type = shared ? (refuse ? SL_MUX_SESSION_REFUSED : SL_MUX_SESSION_ACCEPTED)
                             : (refuse ? SL_MUX_REFUSED : SL_MUX_ACCEPTED);
        header.session = shared ? session->number : (control->level & 0x7f);
        if (session->flags & SL_FRAMED)
            header.session |= SL_MUX_FRAMES;
        header.extra = buffer->size;
        // The header announces the whole response, not just the part in this buffer, so the parts
        // that follow need no header. The length has to fit 0xffff, which limits a response with a
        // header to 65529 bytes.
        header.length = response->length + 6;
        if (header.length > 0xffff || sl_mux_header_codec(1, buffer, &header) != 0) {
            // The buffer has been taken out of its slot and must go back there on failure, or the
            // session would have no send buffer left for later calls.
            asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
            release();
            return sl_mux_fail(context, session, SL_MUX_E_HEADER);
        }
        // A session that is not framed sends no header after this answer, so the 6 bytes kept free
        // for one are given back to the payload: an offset of 16 becomes 10.
        if (!(session->flags & SL_FRAMED) && buffer->offset >= 6)
            buffer->offset -= 6;
    } else if (!refuse && (old_prefix_form == 1 || old_prefix_form == 2)) {
        static const uint8_t prefix[4] = {0x00, 0x0f, 0x00, 0x0f};
        const int32_t n = old_prefix_form == 1 ? 4 : 2;
        // The prefix goes in front of the payload, so there must be that many bytes between base
        // and data. Form 1 uses four bytes, form 2 the first two of them.
        if (buffer->data - buffer->base < n) {
            asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
            release();
            sl_mux_set_error(context, -1);
            return -1;
        }
        buffer->data -= n;
        buffer->length += n;
        memcpy(buffer->data, prefix, size_t(n));
    }
    session->state = SL_ST_RESPONDING;
    int32_t sent = first;
    int result = sl_mux_drv.send(context, buffer);
    // After a successful send the buffer is expected back in the send slot, from where each
    // further part takes it again. These parts start at the base, since there is no header to
    // leave room for.
    while (result == 0 && sent < response->length) {
        if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) != 0) {
            result = -1;
            sl_mux_set_error(context, SL_MUX_E_NO_BUFFER);
            break;
        }
        buffer->data = buffer->base;
        const int32_t part = std::min(buffer->size, response->length - sent);
        memcpy(buffer->data, response->data + sent, size_t(part));
        buffer->length = part;
        sent += part;
        result = sl_mux_drv.send(context, buffer);
    }
    if (buffer && result != 0)
        asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
    release();
    sl_mux_route_done(context, association); // an idle session holds no receive side
    if (result != 0) {
        session->state = SL_ST_FAILED;
        return -1;
    }
    session->state = refuse ? SL_ST_REFUSED : SL_ST_ESTABLISHED;
    if (refuse && !shared) {
        // Give the peer the time to read the refusal before the connection goes.
        asf_buffer *into = nullptr;
        const int32_t saved = context->timeout_ms;
        context->timeout_ms = saved == -1 ? 1000 : saved;
        // The receive is tried only when no unread bytes are in the buffer, because it writes into
        // that same buffer. Its result does not matter, so the error it may leave is cleared
        // below. SL_ST_FAILED lets sl_mux_close go straight on to closing the connection.
        if (control->recv.current && control->recv.current->length == 0) {
            into = control->recv.current;
            sl_mux_drv.recv(context, &into);
        }
        context->timeout_ms = saved;
        sl_mux_set_error(context, 0);
        session->state = SL_ST_FAILED;
    }
    return 0;
}

namespace
{

// Removes the listener record of an association, if it has one; sl_mux_close calls this for
// listening and other sessions alike, so finding none is a success. The record leaves the global
// list first, which means nobody new can reach it while it is taken apart.
int close_listener_record(asf_association *association)
{
    if (!asf_global)
        return 0;
    asf_lock(asf_global->lock);
    sl_mux_listener **link = &asf_global->mux_listeners;
    while (*link && (*link)->listening != association)
        link = &(*link)->next;
    sl_mux_listener *listener = *link;
    if (listener)
        *link = listener->next;
    asf_unlock(asf_global->lock);
    if (!listener)
        return 0;
    asf_lock(listener->lock);
    // The mark is set before the signal and under the listener's lock, so that a thread woken from
    // its wait finds the listener closed and leaves instead of waiting again.
    listener->closed = 1;
    thr_cond_signal(&listener->available);
    for (sl_mux_pending *p = listener->first; p;) {
        sl_mux_pending *next = p->next;
        asf_lock(p->control->lock);
        --p->control->session_count; // the connection's last session closes it
        asf_unlock(p->control->lock);
        asf_free(1, p);
        p = next;
    }
    asf_unlock(listener->lock);
    // A waiter that was signalled has left once the condition can be destroyed.
    while (thr_cond_destroy(&listener->available) != 0)
        thr_sleep_sec(0);
    asf_lock_destroy(listener->lock);
    asf_free(0, listener);
    return 0;
}

} // namespace

// Ends a session and, when it is the last one, its connection. The order matters: last message and
// module end first, while the connection still works, then the listener record, then the session's
// place in the control, and last either a mere detaching or the driver's close. Closing a closed
// session again returns 0.
int sl_mux_close(asf_call_context *context, uint32_t close_flags, const asf_buffer *last_message)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if ((session->state == SL_ST_REFUSED && session->number == 0 && !session->control) ||
        session->state == SL_ST_CLOSED) {
        session->state = SL_ST_CLOSED;
        return 0;
    }
    int result = 0;
    // These two values abort: no last message is sent and the module is dropped without its
    // regular end. They also work in states from which a normal close is turned down.
    if (close_flags == 10 || close_flags == 0x800A) {
        session->state = SL_ST_CLOSED;
        asf_csm_abort(context);
    } else if (session->state == SL_ST_ESTABLISHED) {
        if (last_message) {
            // sl_mux_send accepts only two states, established and this one, so the closing
            // message can still pass through it.
            session->state = SL_ST_LAST_MESSAGE;
            asf_buffer *buffer = nullptr;
            if (asf_assoc_take_buffer(association, ASF_SLOT_SEND, &buffer) == 0) {
                const int32_t n = std::min(last_message->length, int32_t(buffer->length));
                memcpy(buffer->data, last_message->data, size_t(n));
                buffer->length = n;
                if (sl_mux_send(context, buffer) != 0)
                    result = -1;
            }
        }
        session->state = result == 0 ? SL_ST_CLOSED : SL_ST_FAILED;
        if (asf_csm_active(association) && asf_csm_close(context) != 0) {
            session->state = SL_ST_FAILED;
            result = -1;
        }
    } else if (session->state != SL_ST_REFUSED && session->state != SL_ST_FAILED) {
        // A session that is still connecting or listening can be ended only with the abort flags.
        return sl_mux_fail(context, nullptr, SL_MUX_E_CLOSE_STATE);
    }
    if (asf_csm_active(association)) {
        // Not ended above (a failed session, or the end failed): freed, keeping the error.
        const asf_call_context failure = *context;
        asf_csm_abort(context);
        *context = failure;
    }

    sl_mux_control *control = session->control;
    close_listener_record(association);
    if (control) {
        // Everything that touches the control comes before the count goes down: once it has,
        // the last session may free it at any moment.
        const int slot = session->number;
        // Readers of other sessions deliver into the mail buffer under this lock, so the mail is
        // freed and its pointer cleared while the lock is held. The control's lock is taken inside
        // it, in the same order as elsewhere.
        asf_lock(control->recv.lock);
        sl_mux_buffer_free(session->mail);
        session->mail = nullptr;
        session->mail_length = 0;
        asf_lock(control->lock);
        const int32_t slot_state = control->slot_state[slot];
        if (control->table[slot] == association) {
            control->table[slot] = nullptr;
            control->slot_state[slot] = SL_SLOT_RUNNING;
        }
        const bool last = control->session_count <= 1;
        asf_unlock(control->lock);
        // If the leaving session was the one reading from the connection, another has to take
        // over, or the waiting sessions would sleep on although data arrives. There is nobody to
        // wake when this is the last session.
        if (!last && slot_state != SL_SLOT_FAILED) {
            if (control->recv.owner == association)
                control->recv.owner = nullptr;
            if (!control->recv.owner)
                slcommon_wake_session(context, control, nullptr);
        }
        asf_unlock(control->recv.lock);
        asf_lock(control->lock);
        const int32_t left = --control->session_count;
        asf_unlock(control->lock);
        if (left > 0) {
            if (association->kind != ASF_KIND_CLIENT)
                net_conn_release_hook();
            free_session_buffers(association);
            // The driver state belongs to the connection, which the remaining sessions go on
            // using, so it is only forgotten here and not closed.
            association->driver_state = nullptr;
            association->driver_state_size = 0;
            association->connection = nullptr;
            association->ops = nullptr;
            // The connection lives on for the other sessions, so an earlier error from ending this
            // one is dropped. Only a slot marked as failed keeps its result.
            if (slot_state != SL_SLOT_FAILED) {
                sl_mux_set_error(context, 0);
                result = 0;
            }
        } else {
            // The receive buffer goes back to the association before the driver's close, since it
            // is freed together with the transport's buffers. The control must not be touched
            // after the free below.
            sl_mux_return_receive_buffer(association, control);
            if (association->driver_state) {
                uint32_t flags = close_flags;
                // The bit 0x8000 means something only together with the abort value, so a normal
                // close passes the rest: 0x8001 reaches the driver as 1.
                if (flags != 10 && flags != 0x800A)
                    flags &= ~0x8000u;
                if (sl_mux_drv.close(context, flags) != 0)
                    result = -1;
            }
            sl_mux_control_free(control);
        }
        session->control = nullptr;
    } else if (association->driver_state) {
        if (sl_mux_drv.close(context, close_flags) != 0)
            result = -1;
    }
    sl_mux_buffer_free(session->copy);
    session->copy = nullptr;
    sl_mux_buffer_free(session->mail);
    session->mail = nullptr;
    session->mail_length = 0;
    // The condition is destroyed only after a close without errors. After a failure it stays in
    // the session, where make_condition finds it and uses it again.
    if (result == 0 && session->condition && thr_cond_destroy(&session->condition) != 0)
        return sl_mux_fail(context, nullptr, SL_MUX_E_QUEUE);
    return result;
}

// Sends one message: the header goes in front if the session is framed, and then the buffer goes
// through the support module or straight to the driver. A result of -1 with NET_STATUS_WOULD_BLOCK
// from the module path means that the same buffer has to be offered again.
int sl_mux_send(asf_call_context *context, asf_buffer *buffer)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if (session->state != SL_ST_ESTABLISHED && session->state != SL_ST_LAST_MESSAGE)
        return sl_mux_fail(context, nullptr, SL_MUX_E_STATE);
    sl_mux_control *control = session->control;
    // A buffer offered again after a write that would block has its header already.
    const bool encoded = asf_csm_flag_bit0(association);
    if ((session->flags & SL_FRAMED) && !(encoded && asf_csm_awaits_buffer(association))) {
        sl_mux_header_record header{};
        header.type = SL_MUX_DATA;
        // The length is that of the plain payload plus the 6 header bytes, so 100 bytes are
        // announced as 106. The module encodes afterwards, and its overhead therefore does not
        // show in this length.
        header.length = buffer->length + 6;
        header.session = session->flags & SL_SHARED ? session->number : 0;
        if (sl_mux_header_codec(1, buffer, &header) != 0)
            return sl_mux_fail(context, nullptr, SL_MUX_E_HEADER);
    }
    // The claim covers the whole message, so that two sessions cannot mix their bytes on one
    // connection. Session 0 needs it too once the connection is shareable.
    const bool shared = session->flags & SL_SHARED;
    if (shared && slcommon_send_claim(context, association) != 0)
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    int result;
    if (encoded) {
        result = asf_csm_send(context, buffer);
        // The module needs the same buffer again after a write that would block, so it is put back
        // only when the send is over, whether it succeeded or failed.
        if (result == 0 || context->code != NET_STATUS_WOULD_BLOCK)
            asf_csm_put_buffer(context, buffer);
    } else {
        result = sl_mux_drv.send(context, buffer);
    }
    // The connection's send header is cleared before the claim ends, because the next session to
    // win the claim fills in its own.
    sl_mux_header_clear(&control->send.header);
    if (shared && slcommon_send_release(context, association) != 0)
        return sl_mux_fail(context, session, SL_MUX_E_HEADER);
    return result;
}

// Lends the caller a piece of a message through session->view, which each call overwrites, so a
// result is good only until the next receive. Unframed sessions get whatever is buffered, framed
// ones at most the rest of one message, both in place; shared sessions get their own copy.
int sl_mux_recv_data(asf_call_context *context, asf_buffer **out)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if (session->state != SL_ST_ESTABLISHED)
        return sl_mux_fail(context, nullptr, SL_MUX_E_STATE);
    sl_mux_control *control = session->control;
    asf_buffer &view = session->view;
    view = {};
    view.flags = ASF_BUFFER_HANDED_OUT;
    view.offset = association->header_room;
    if (!(session->flags & SL_FRAMED)) {
        if (!control->recv.current)
            return sl_mux_fail(context, session, SL_MUX_E_QUEUE);
        if (sl_mux_fill(context, control, context->timeout_ms) != 0)
            return -1;
        asf_buffer *buffer = control->recv.current;
        view.data = buffer->data;
        view.length = buffer->length;
        view.base = buffer->base;
        view.size = buffer->size;
        // The bytes count as consumed right away although the caller is still reading them in
        // place. The next fill may reuse this memory.
        buffer->data += buffer->length;
        buffer->length = 0;
        *out = &view;
        return 0;
    }
    const bool shared_now = session->flags & SL_SHARED;
    if (shared_now && (!session->copy || !session->mail)) {
        // The copy and the mail exist before the first wait, so that readers can deliver.
        const int32_t size = control->recv.current ? control->recv.current->size : 0;
        sl_mux_buffer_free(session->copy);
        session->copy = sl_mux_buffer_new(size);
        // Readers of other sessions put messages into the mail under this lock, so the pointer
        // must appear under it as well.
        asf_lock(control->recv.lock);
        if (!session->mail)
            session->mail = sl_mux_buffer_new(size);
        asf_unlock(control->recv.lock);
        if (!session->copy || !session->mail)
            return sl_mux_fail(context, session, ASF_E_MEMORY);
    }
    // Mail that has already arrived is taken without asking for the receive side. From the
    // routing, a negative value is a failure, 1 means that another reader delivered into the mail,
    // and 0 that this session now reads the message in recv.header itself.
    const int routed = session->mail_length > 0 ? 1 : sl_mux_route(context, association);
    if (routed < 0) {
        // A call that would block is no failure: the session stays established and the caller can
        // try again.
        if (context->code != NET_STATUS_WOULD_BLOCK)
            session->state = SL_ST_FAILED;
        return -1;
    }
    sl_mux_header_record &header = control->recv.header;
    const bool shared = session->flags & SL_SHARED;
    if (!shared) {
        // Lent in place: the bytes buffered now, as far as the message goes.
        if (sl_mux_fill(context, control, context->timeout_ms) != 0)
            return -1;
        asf_buffer *buffer = control->recv.current;
        // The header's length counts down as pieces are lent, always with the 6 included. A body
        // of 1000 starts at 1006; 400 buffered bytes leave 606, and the next 600 leave 6. At that
        // point the header is cleared, and the next call starts with a new message.
        const int32_t part = std::min(buffer->length, header.length - 6);
        view.data = buffer->data;
        view.length = part;
        view.base = buffer->base;
        view.size = buffer->size;
        buffer->data += part;
        buffer->length -= part;
        header.length -= part;
        if (header.length <= 6)
            sl_mux_header_clear(&header);
        *out = &view;
        return 0;
    }
    // A shared session reads into its own copy, so that the next reader can refill the
    // connection's buffer while the caller still looks at this one.
    const int32_t size = session->copy->size;
    int32_t part = 0;
    if (routed == 1 || session->mail_length > 0) {
        // Delivered by another session's reader: the mail becomes the copy lent out.
        asf_lock(control->recv.lock);
        // Swapping the two buffers hands over the message without copying and leaves an empty
        // buffer for the next delivery. A mail length of zero marks it as free, so both changes
        // belong under the one lock.
        std::swap(session->copy, session->mail);
        part = session->mail_length;
        session->mail_length = 0;
        asf_unlock(control->recv.lock);
    } else {
        // A message longer than the copy comes in pieces: 5000 bytes with a buffer of 2048 give
        // 2048, 2048 and 904. Until the last piece the session keeps the receive side, because the
        // rest of the stream up to there is its own.
        part = std::min(size, header.length - 6);
        if (sl_mux_read_body(context, control, session->copy->base, part,
                             context->timeout_ms) != 0) {
            // After a real error in the middle of a message nobody can tell where the next header
            // starts, so the other waiting sessions are woken to notice it too. A read that would
            // block leaves header and state as they are for another try.
            if (context->code != NET_STATUS_WOULD_BLOCK) {
                slcommon_wake_all(control);
                session->state = SL_ST_FAILED;
            }
            return -1;
        }
        header.length -= part;
        if (header.length <= 6) {
            sl_mux_header_clear(&header);
            sl_mux_route_done(context, association);
        }
    }
    view.data = view.base = session->copy->base;
    view.length = part;
    view.size = session->copy->size;
    *out = &view;
    return 0;
}

// The interrupt byte concerns a whole connection, so a session with a number of its own reports
// success without sending anything. Otherwise only a client sends it, and only if its urgent
// buffer is in the slot; -1 is returned without one.
int sl_mux_send_oob(asf_call_context *context)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session || session->state != SL_ST_ESTABLISHED)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    if (session->number != 0)
        return 0;
    asf_buffer *buffer = nullptr;
    if (association->kind != ASF_KIND_CLIENT ||
        asf_assoc_take_buffer(association, ASF_SLOT_SEND | ASF_SLOT_URGENT, &buffer) != 0)
        return -1;
    buffer->data = buffer->base;
    buffer->data[0] = 'B';
    buffer->length = 1;
    return sl_mux_drv.send_oob(context, buffer);
}

int sl_mux_get_attr(asf_call_context *context, net_attribute *attribute)
{
    sl_mux_session *session = sl_mux_session_of(context->current);
    if (attribute->code == 9) {
        if (!session || !session->control)
            return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
        // These are the addresses of the live count and flags, not their values. They hold only as
        // long as the session keeps this control.
        attribute->result[0] = reinterpret_cast<uintptr_t>(&session->control->session_count);
        attribute->result[1] = reinterpret_cast<uintptr_t>(&session->flags);
        return 0;
    }
    // These two codes are accepted without touching the result; the remaining ones are the
    // transport's business.
    if (attribute->code == 2 || attribute->code == 258)
        return 0;
    return sl_mux_drv.get_attr(context, attribute);
}

// Writes three 32-bit numbers, state, level and peer level, 12 bytes in all, followed by whatever
// the driver adds. sl_mux_import_state reads them in the same order, so both have to change
// together.
int sl_mux_export_state(asf_call_context *context, asf_marshal_buffer *buffer)
{
    sl_mux_session *session = sl_mux_session_of(context->current);
    if (!session || !session->control)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    void *room = asf_buf_reserve(buffer, int32_t(SL_MUX_STATE_SIZE), nullptr);
    if (!room)
        return sl_mux_fail(context, nullptr, ASF_E_LOCK);
    const int32_t fields[3] = {session->state, session->control->level,
                               session->control->peer_level};
    static_assert(sizeof fields == SL_MUX_STATE_SIZE);
    memcpy(room, fields, sizeof fields);
    if (sl_mux_drv.export_state(context, buffer) != 0)
        return -1;
    // Set only after the driver has written its part, so the record carries the state from before.
    // From now on sending and receiving are turned down here, and sl_mux_release_exported can do
    // its work.
    session->state = SL_ST_EXPORTED;
    return 0;
}

// Frees what this process still holds of an exported session without calling the driver's close,
// since the connection goes on in the process that took it over. Sessions in other states, or
// without a control, are left untouched.
void sl_mux_release_exported(asf_association *association)
{
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session || session->state != SL_ST_EXPORTED || !session->control)
        return;
    sl_mux_control *control = session->control;
    // Another session on the connection goes on using the control.
    if (control->session_count > 1)
        return;
    sl_mux_return_receive_buffer(association, control); // freed with the transport's buffers
    sl_mux_control_free(control);
    session->control = nullptr;
    sl_mux_buffer_free(session->copy);
    session->copy = nullptr;
    sl_mux_buffer_free(session->mail);
    session->mail = nullptr;
    session->mail_length = 0;
    if (session->condition)
        thr_cond_destroy(&session->condition);
}

// The counterpart of sl_mux_export_state: the 12 bytes are read first, then the driver reads its
// own part from the same buffer. The control is built anew here, because only its two levels
// travel in the record.
int sl_mux_import_state(asf_call_context *context, asf_marshal_buffer *buffer)
{
    asf_association *association = context->current;
    sl_mux_session *session = sl_mux_session_of(association);
    if (!session)
        return sl_mux_fail(context, nullptr, ASF_E_ASSOCIATION);
    const void *room = asf_buf_reserve(buffer, int32_t(SL_MUX_STATE_SIZE), nullptr);
    if (!room)
        return sl_mux_fail(context, nullptr, ASF_E_LOCK);
    int32_t fields[3];
    memcpy(fields, room, sizeof fields);
    clear_session(session);
    session->state = SL_ST_IMPORTING;
    sl_mux_control *control = slcommon_init(context, SL_MUX_E_QUEUE);
    if (!control)
        return sl_mux_fail(context, session, context->code);
    control->table[0] = association;
    // The association is the only session on this new control, so it owns both directions from the
    // start and waits for nobody.
    control->recv.owner = association;
    control->send.owner = association;
    control->level = fields[1];
    control->peer_level = fields[2];
    session->control = control;
    if (make_condition(session) != 0)
        return sl_mux_fail(context, session, ASF_E_MEMORY);
    if (sl_mux_drv.import_state(context, buffer) != 0) {
        session->state = SL_ST_FAILED;
        return -1;
    }
    // The transferred state takes effect only once the driver has its transport back; until then
    // the session counts as importing, and a failure marks it as failed.
    session->state = fields[0];
    asf_buffer *receive = nullptr;
    // Unlike adopt_receive_buffer this keeps data and length as they are, so bytes that were
    // received but not yet read are not lost.
    if (asf_assoc_take_buffer(association, ASF_SLOT_RECV | ASF_SLOT_PEEK, &receive) == 0)
        control->recv.current = receive;
    return 0;
}

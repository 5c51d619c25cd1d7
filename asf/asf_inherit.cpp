// Hand-over of associations to a child process: the pipe records, their writing and reading, and
// the packing of one association.
//
// A record is refused unless it arrived whole: the reader drains its pipe to the end first, so a
// cut or over-long record is seen for what it is whatever the close reports, and nothing is
// adopted or stored from it.
#include "asf/asf_inherit.h"

#include "asf/asf.h"
#include "asf/asf_records.h"
#include "asf/asf_requests.h"
#include "asf/mux.h"

#include "oslib/nt_api.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    if (context) {
        context->code = code;
        context->second_code = second;
    }
    return -1;
}

struct ListRef {
    asf_association **head;
    int32_t *count;
};

ListRef list_of(int32_t kind)
{
    switch (kind) {
    case ASF_KIND_CLIENT:
        return {&asf_global->clients, &asf_global->client_count};
    case ASF_KIND_SERVER:
        return {&asf_global->servers, &asf_global->server_count};
    default:
        return {&asf_global->listeners, &asf_global->listener_count};
    }
}

struct BufferFree {
    void operator()(asf_marshal_buffer *buffer) const { asf_buf_free(buffer); }
};
using MarshalBuffer = std::unique_ptr<asf_marshal_buffer, BufferFree>;

struct BlockFree {
    void operator()(uint8_t *block) const { asf_free(1, block); }
};
using Block = std::unique_ptr<uint8_t, BlockFree>;

// Reads the pipe to its end into data (capacity bytes); returns the byte count, which is above
// capacity when the pipe held more, or -1. The descriptor is closed in every case.
int32_t drain(int descriptor, uint8_t *data, int32_t capacity)
{
    int32_t total = 0;
    bool failed = false;
    uint8_t spill[256];
    for (;;) {
        uint8_t *into = total < capacity ? data + total : spill;
        const uint32_t room = total < capacity ? uint32_t(capacity - total) : sizeof spill;
        const int got = nt_retry([&] { return asf_inherit_os.read(descriptor, into, room); });
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > capacity)
            break; // over-long: no need to read the rest
    }
    nt_retry([&] { return asf_inherit_os.close(descriptor); });
    return failed ? -1 : total;
}

// The descriptor a variable names: 0 unset or empty, 1 with *descriptor, -1 malformed.
int variable_handle(const char *name, int *descriptor)
{
    const char *value = asf_inherit_os.get_env ? asf_inherit_os.get_env(name) : nullptr;
    if (!value || !*value)
        return 0;
    *descriptor = asf_inherit_parse_handle(value);
    return *descriptor < 0 ? -1 : 1;
}

// The state words an export marks in this process (request area, multiplexer session, driver
// state): put back when the record does not reach a child, so the association goes on here.
class ExportMarks
{
public:
    explicit ExportMarks(asf_association *association)
        : area_(asf_request_area_of(association)), session_(sl_mux_session_of(association)),
          driver_(association->driver_state)
    {
        area_state_ = area_ ? area_->state : 0;
        session_state_ = session_ ? session_->state : 0;
        driver_state_ = driver_ ? driver_->state : 0;
    }
    void restore() const
    {
        if (area_)
            area_->state = area_state_;
        if (session_)
            session_->state = session_state_;
        if (driver_)
            driver_->state = driver_state_;
    }

private:
    asf_request_area *area_;
    sl_mux_session *session_;
    asf_driver_state *driver_;
    int32_t area_state_, session_state_, driver_state_;
};

} // namespace

const char *asf_inherit_variable(int32_t kind)
{
    switch (kind) {
    case ASF_KIND_CLIENT:
        return "ASF_C";
    case ASF_KIND_SERVER:
        return "ASF_S";
    case ASF_KIND_LISTENER:
        return "ASF_L";
    default:
        return "ASF_G";
    }
}

int asf_inherit_parse_handle(const char *text)
{
    if (!text || !*text)
        return -1;
    int64_t value = 0;
    for (const char *at = text; *at; ++at) {
        if (*at < '0' || *at > '9')
            return -1;
        value = value * 10 + (*at - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return value > 0 ? int(value) : -1;
}

// ---- packing

int asf_pack_assoc(asf_call_context *context, asf_marshal_buffer *buffer)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association))
        return fail(context, ASF_E_ASSOCIATION);
    if (!association->request)
        return fail(context, ASF_E_ASSOCIATION); // nothing to hand over without a request block
    const asf_assoc_control &control = *association->control;
    const asf_conninfo_set records{control.conninfo, control.peer_address,
                                   association->kind == ASF_KIND_CLIENT ? nullptr : control.env_list};
    int result = asf_pack_conninfo(buffer, association->kind, &records);
    if (result == 0)
        result = asf_pack_identity(buffer, &control.peer_identity);
    if (result != 0)
        return fail(context, result, result == ASF_E_MEMORY ? 12 : 0);
    return asf_export_route(context, buffer);
}

int asf_unpack_assoc(asf_call_context *context, asf_marshal_buffer *buffer)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association))
        return fail(context, ASF_E_ASSOCIATION);
    asf_assoc_control &control = *association->control;
    asf_conninfo_set records{};
    if (asf_unpack_conninfo(buffer, association->kind, &records) != 0)
        return fail(context, ASF_E_INHERIT);
    control.conninfo = records.conninfo;
    control.peer_address = records.address;
    control.env_list = records.env_list;
    if (asf_unpack_identity(buffer, &control.peer_identity) != 0)
        return fail(context, ASF_E_INHERIT);
    if (asf_import_route(context, buffer) != 0)
        return context->code ? -1 : fail(context, ASF_E_INHERIT);
    return 0;
}

void asf_inherit_release(asf_association *association)
{
    if (!asf_assoc_valid_front(association))
        return;
    asf_assoc_control &control = *association->control;
    asf_free_conninfo_main(1, control.conninfo);
    asf_free_conninfo_addr(1, control.peer_address);
    asf_free_env_list(1, control.env_list);
    asf_free_identity(1, &control.peer_identity);
    asf_logon_drop(&control); // a child holds no reference in this process's cache
    control.conninfo = nullptr;
    control.peer_address = nullptr;
    control.env_list = nullptr;
    asf_assoc_free_driver_state(association);
    asf_assoc_detach_request(association);
    asf_assoc_destroy(association);
}

// ---- writing

int asf_inherit_pipe_put(int32_t kind, const void *data, int32_t length, const char *variable,
                         asf_call_context *context)
{
    // _putenv may keep the text: each variable has a per-thread buffer of its own.
    static thread_local char texts[4][48];
    if (kind < 0 || kind > ASF_KIND_LISTENER || !variable || length < 0 ||
        strlen(variable) > sizeof texts[0] - 12)
        return fail(context, ASF_E_PARAMETER);
    int read_end = -1;
    int write_end = -1;
    if (nt_retry([&] { return asf_inherit_os.pipe_create(&read_end, &write_end); }) != 0)
        return fail(context, ASF_E_INHERIT, tls_block.nt_errno);
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (int32_t done = 0; done < length;) {
        const int wrote = nt_retry([&] { return asf_inherit_os.write(write_end, bytes + done, uint32_t(length - done)); });
        if (wrote <= 0) {
            const int32_t error = tls_block.nt_errno;
            nt_retry([&] { return asf_inherit_os.close(write_end); });
            nt_retry([&] { return asf_inherit_os.close(read_end); });
            return fail(context, ASF_E_INHERIT, error);
        }
        done += wrote;
    }
    if (nt_retry([&] { return asf_inherit_os.close(write_end); }) != 0) {
        const int32_t error = tls_block.nt_errno;
        nt_retry([&] { return asf_inherit_os.close(read_end); });
        return fail(context, ASF_E_INHERIT, error);
    }
    char *text = texts[kind];
    snprintf(text, sizeof texts[0], "%s=%d", variable, read_end);
    if (asf_inherit_os.put_env(text) != 0) {
        nt_retry([&] { return asf_inherit_os.close(read_end); });
        return fail(context, ASF_E_INHERIT);
    }
    return 0;
}

int asf_inherit_write_global(asf_call_context *context)
{
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    asf_inherit_global record{};
    record.length = ASF_INHERIT_GLOBAL_SIZE;
    record.attributes[0] = asf_global->attributes[0];
    record.attributes[1] = asf_global->attributes[1];
    record.terminated = asf_global->terminated;
    record.settings[0] = asf_global->settings_a[0];
    record.settings[1] = asf_global->settings_a[1];
    return asf_inherit_pipe_put(0, &record, sizeof record, asf_inherit_variable(0), context);
}

int asf_inherit_write(int32_t kind, asf_call_context *context)
{
    if (kind < ASF_KIND_CLIENT || kind > ASF_KIND_LISTENER)
        return fail(context, ASF_E_PARAMETER);
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    asf_association *association = *list_of(kind).head;
    if (!association)
        return 0;
    if (!asf_assoc_valid_back(association))
        return fail(context, ASF_E_ASSOCIATION);
    if (association->control->next)
        return fail(context, ASF_E_HANDOVER_LIST);

    Block data(static_cast<uint8_t *>(asf_zalloc(1, ASF_INHERIT_SIZE)));
    MarshalBuffer buffer(data ? asf_buf_create(0, 1, data.get(), ASF_INHERIT_SIZE) : nullptr);
    if (!buffer)
        return fail(context, ASF_E_MEMORY, 12);
    auto *header = static_cast<asf_inherit_header *>(asf_buf_reserve(buffer.get(), ASF_INHERIT_HEADER_SIZE, nullptr));
    header->length = ASF_INHERIT_HEADER_SIZE;
    header->control_state = association->control->state;
    // The status area is one caller-owned byte: the second byte of the record stays 0.
    if (association->control->caller_status)
        header->status[0] = *association->control->caller_status;

    asf_association *const previous = context->current;
    context->current = association;
    const ExportMarks marks(association);
    int result = asf_pack_assoc(context, buffer.get());
    if (result == 0)
        result = asf_inherit_pipe_put(kind, data.get(), buffer->position, asf_inherit_variable(kind), context);
    if (result != 0)
        marks.restore();
    if (result == 0) {
        // Published: the child owns the transport now. Close our end without a word to the peer.
        sl_mux_release_exported(association);
        if (asf_inherit_os.close_exported)
            asf_inherit_os.close_exported(context);
        auto list = list_of(kind);
        asf_list_move(asf_global->lock, list.head, association, list.count);
        association->control->state = ASF_CTL_UNLINKED;
        asf_inherit_release(association);
    }
    context->current = previous == association ? nullptr : previous;
    if (result == 0) {
        context->code = 0;
        context->second_code = 0;
    }
    return result == 0 ? 0 : -1;
}

// ---- reading

int asf_inherit_adopt_global(asf_call_context *context, const uint8_t *data, int32_t length)
{
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    asf_inherit_global record;
    if (!data || length != ASF_INHERIT_GLOBAL_SIZE)
        return fail(context, ASF_E_INHERIT);
    memcpy(&record, data, sizeof record);
    if (record.length != ASF_INHERIT_GLOBAL_SIZE)
        return fail(context, ASF_E_INHERIT);
    asf_global->attributes[0] = record.attributes[0];
    asf_global->attributes[1] = record.attributes[1];
    asf_global->terminated = record.terminated;
    asf_global->settings_a[0] = record.settings[0];
    asf_global->settings_a[1] = record.settings[1];
    return 0;
}

int asf_inherit_read_global(asf_call_context *context)
{
    int descriptor;
    const int named = variable_handle(asf_inherit_variable(0), &descriptor);
    if (named <= 0)
        return named == 0 ? 0 : fail(context, ASF_E_INHERIT);
    alignas(4) uint8_t data[ASF_INHERIT_GLOBAL_SIZE];
    const int32_t got = drain(descriptor, data, sizeof data);
    if (got < 0)
        return fail(context, ASF_E_INHERIT, tls_block.nt_errno);
    return asf_inherit_adopt_global(context, data, got);
}

int asf_inherit_adopt(int32_t kind, asf_call_context *context, asf_inherit_slot *slot,
                      const uint8_t *data, int32_t length)
{
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (!data || length < ASF_INHERIT_HEADER_SIZE || length > ASF_INHERIT_SIZE)
        return fail(context, ASF_E_INHERIT);
    asf_inherit_header header;
    memcpy(&header, data, sizeof header);
    if (header.length != ASF_INHERIT_HEADER_SIZE)
        return fail(context, ASF_E_INHERIT);

    // The marshalled records need an aligned copy of their own.
    Block copy(static_cast<uint8_t *>(asf_zalloc(1, ASF_INHERIT_SIZE)));
    MarshalBuffer buffer(copy ? asf_buf_create(0, 1, copy.get(), length) : nullptr);
    if (!buffer)
        return fail(context, ASF_E_MEMORY, 12);
    memcpy(copy.get(), data, length);
    asf_buf_reserve(buffer.get(), ASF_INHERIT_HEADER_SIZE, nullptr);

    asf_association *association = asf_assoc_create(context, kind, slot->status);
    if (!association)
        return fail(context, ASF_E_INHERIT);
    asf_assoc_control &control = *association->control;
    control.kind = kind;
    control.caller_status = slot->status;
    control.state = header.control_state;
    memcpy(control.names, header.names, sizeof control.names);
    *slot->status = header.status[0];

    asf_association *const previous = context->current;
    context->current = association;
    if (asf_unpack_assoc(context, buffer.get()) != 0) {
        context->current = previous;
        asf_inherit_release(association);
        return fail(context, ASF_E_INHERIT, context->code);
    }
    context->current = previous;
    auto list = list_of(kind);
    asf_association *old_head;
    if (asf_list_link(association, &old_head, asf_global->lock, list.head, list.count) != 0) {
        asf_inherit_release(association);
        return fail(context, ASF_E_ASSOCIATION);
    }
    slot->association = association;
    context->code = 0;
    context->second_code = 0;
    return 0;
}

int asf_inherit_read(int32_t kind, asf_call_context *context, asf_inherit_slot *slots)
{
    if (kind < ASF_KIND_CLIENT || kind > ASF_KIND_LISTENER)
        return fail(context, ASF_E_PARAMETER);
    asf_inherit_slot *slot = slots ? &slots[kind - 1] : nullptr;
    if (!slot || !slot->status)
        return 0;
    int descriptor;
    const int named = variable_handle(asf_inherit_variable(kind), &descriptor);
    if (named <= 0)
        return named == 0 ? 0 : fail(context, ASF_E_INHERIT);
    Block data(static_cast<uint8_t *>(asf_zalloc(1, ASF_INHERIT_SIZE)));
    if (!data) {
        nt_retry([&] { return asf_inherit_os.close(descriptor); });
        return fail(context, ASF_E_MEMORY, 12);
    }
    const int32_t got = drain(descriptor, data.get(), ASF_INHERIT_SIZE);
    if (got < 0)
        return fail(context, ASF_E_INHERIT, tls_block.nt_errno);
    return asf_inherit_adopt(kind, context, slot, data.get(), got);
}

// Marshalling of an association's records into a flat image for a child process, and the
// ownership helpers of those records and of server entries.
//
// The writer copies each record into a reserved area and replaces each pointer field by the offset
// of the area where the pointed data went (-1 for none); areas follow depth first, strings in the
// order of their fields. The reader reserves the same sizes in the same order, so every offset it
// meets must equal its own position: an image that was cut, shifted or patched fails there. The
// image needs only to round-trip within one build, so pointer fields keep their native width.
#include "asf/asf.h"
#include "asf/asf_records.h"

#include "oslib/nt_api.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

namespace
{

void *as_pointer(int32_t offset)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(offset));
}

int32_t as_offset(const void *field)
{
    const intptr_t value = reinterpret_cast<intptr_t>(field);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return -2; // never a position
    return static_cast<int32_t>(value);
}

// ---- writing
//
// In an unaligned buffer no record may be touched in place: each is built in a local copy, its
// pointer fields set to offsets as the areas behind it are written, and copied in at the end.

// A pointer field's offset as the image stores it.
template <typename T> T *field_offset(int32_t offset)
{
    return static_cast<T *>(as_pointer(offset));
}

void store(uint8_t *area, const void *record, size_t size)
{
    memcpy(area, record, size);
}

bool put_text(asf_marshal_buffer *buffer, char **field, const char *text)
{
    int32_t offset;
    if (asf_buf_put_string(buffer, text, &offset) != 0)
        return false;
    *field = field_offset<char>(offset);
    return true;
}

bool put_bytes(asf_marshal_buffer *buffer, const uint8_t *data, int32_t length, int32_t *offset)
{
    if (length < 0 || length > std::numeric_limits<int32_t>::max() - 5)
        return false;
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, 4 + length + 1, offset));
    if (!area)
        return false;
    const int32_t stored = length + 1;
    memcpy(area, &stored, 4);
    if (length)
        memcpy(area + 4, data, length);
    area[4 + length] = 0;
    return true;
}

// An array of count text offsets (pointer-wide, like the fields they replace), each text after it.
bool put_text_array(asf_marshal_buffer *buffer, char ***field, char *const *texts, int32_t count)
{
    if (!texts) {
        *field = field_offset<char *>(-1);
        return true;
    }
    if (count <= 0 || count > std::numeric_limits<int32_t>::max() / 8)
        return false;
    int32_t offset;
    auto *array = static_cast<uint8_t *>(asf_buf_reserve(buffer, count * int32_t(sizeof(char *)), &offset));
    if (!array)
        return false;
    *field = field_offset<char *>(offset);
    for (int32_t i = 0; i < count; ++i) {
        char *text_offset;
        if (!put_text(buffer, &text_offset, texts[i]))
            return false;
        store(array + i * sizeof(char *), &text_offset, sizeof text_offset);
    }
    return true;
}

bool put_conninfo(asf_marshal_buffer *buffer, const asf_conninfo *info, int32_t *offset)
{
    if (!info) {
        *offset = -1;
        return true;
    }
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_conninfo), offset));
    if (!area)
        return false;
    asf_conninfo copy = *info;
    for (int i = 0; i < 3; ++i)
        if (!put_text(buffer, &copy.texts[i], info->texts[i]))
            return false;
    if (!put_text(buffer, &copy.identity.user, info->identity.user) ||
        !put_text(buffer, &copy.identity.password, info->identity.password))
        return false;
    store(area, &copy, sizeof copy);
    return true;
}

int put_server_part(asf_marshal_buffer *buffer, const asf_addr_server_part &part, int32_t *offset)
{
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_addr_server_part), offset));
    if (!area)
        return ASF_E_MEMORY;
    asf_addr_server_part copy = part;
    for (int i = 0; i < 6; ++i)
        if (!put_text(buffer, &copy.texts[i], part.texts[i]))
            return ASF_E_MEMORY;
    store(area, &copy, sizeof copy);
    return 0;
}

int put_client_part(asf_marshal_buffer *buffer, const asf_addr_client_part &part, int32_t *offset)
{
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_addr_client_part), offset));
    if (!area)
        return ASF_E_MEMORY;
    asf_addr_client_part copy = part;
    copy.texts = field_offset<char *>(-1);
    copy.triples = field_offset<asf_addr_triple>(-1);
    if (part.kind == 1) {
        if (!put_text_array(buffer, &copy.texts, part.texts, part.count))
            return part.count <= 0 && part.texts ? ASF_E_PARAMETER : ASF_E_MEMORY;
    } else if (part.triples) {
        if (part.count <= 0 || part.count > std::numeric_limits<int32_t>::max() / int32_t(sizeof(asf_addr_triple)))
            return ASF_E_PARAMETER;
        int32_t array_offset;
        auto *array = static_cast<uint8_t *>(
            asf_buf_reserve(buffer, part.count * int32_t(sizeof(asf_addr_triple)), &array_offset));
        if (!array)
            return ASF_E_MEMORY;
        copy.triples = field_offset<asf_addr_triple>(array_offset);
        for (int32_t i = 0; i < part.count; ++i) {
            asf_addr_triple triple = part.triples[i];
            int32_t data_offset = -1;
            if (triple.data && !put_bytes(buffer, triple.data, triple.length, &data_offset))
                return ASF_E_MEMORY;
            triple.data = field_offset<uint8_t>(data_offset);
            store(array + i * sizeof triple, &triple, sizeof triple);
        }
    }
    store(area, &copy, sizeof copy);
    return 0;
}

// 0, -406 (no room), -25563 (a form that cannot travel).
int put_address(asf_marshal_buffer *buffer, int32_t kind, const asf_conninfo_addr *address, int32_t *offset)
{
    if (!address) {
        *offset = -1;
        return 0;
    }
    const int16_t wanted = kind == ASF_KIND_CLIENT ? ASF_ADDR_CLIENT : ASF_ADDR_SERVER;
    if (address->type != wanted)
        return ASF_E_PARAMETER;
    if (wanted == ASF_ADDR_CLIENT && address->client && address->client->kind != 1 && address->client->kind != 2)
        return ASF_E_PARAMETER;
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_conninfo_addr), offset));
    if (!area)
        return ASF_E_MEMORY;
    asf_conninfo_addr copy = *address;
    copy.part = as_pointer(-1);
    if (address->part) {
        int32_t part_offset;
        const int result = wanted == ASF_ADDR_SERVER ? put_server_part(buffer, *address->server, &part_offset)
                                                     : put_client_part(buffer, *address->client, &part_offset);
        if (result)
            return result;
        copy.part = as_pointer(part_offset);
    }
    store(area, &copy, sizeof copy);
    return 0;
}

int put_env_list(asf_marshal_buffer *buffer, const asf_env_list *list, int32_t *offset)
{
    if (!list) {
        *offset = -1;
        return 0;
    }
    if (list->count < 0 || (list->count > 0 && (!list->names || !list->values)))
        return ASF_E_PARAMETER;
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_env_list), offset));
    if (!area)
        return ASF_E_MEMORY;
    asf_env_list copy = *list;
    copy.names = field_offset<char *>(-1);
    copy.values = field_offset<char *>(-1);
    if (list->count > 0 && (!put_text_array(buffer, &copy.names, list->names, list->count) ||
                            !put_text_array(buffer, &copy.values, list->values, list->count)))
        return ASF_E_MEMORY;
    store(area, &copy, sizeof copy);
    return 0;
}

// ---- reading

// The reader's walk over an image: each area must start where the reader stands.
class Reader
{
public:
    explicit Reader(asf_marshal_buffer *buffer) : buffer_(buffer), pool_(buffer->pool) {}

    int pool() const { return pool_; }

    // The area of n bytes that the field's offset names, or null.
    const void *area(int32_t offset, int32_t n)
    {
        if (offset != buffer_->position)
            return nullptr;
        return asf_buf_reserve(buffer_, n, nullptr);
    }

    template <typename T> T *record(int32_t offset)
    {
        const void *image = area(offset, sizeof(T));
        if (!image)
            return nullptr;
        auto *copy = static_cast<T *>(asf_zalloc(pool_, sizeof(T)));
        if (copy)
            memcpy(static_cast<void *>(copy), image, sizeof(T));
        return copy;
    }

    // Replaces the field (holding an offset) by a fresh copy of its string.
    bool text(char **field)
    {
        const int32_t offset = as_offset(*field);
        *field = nullptr;
        if (offset != buffer_->position)
            return false;
        int32_t length;
        if (!string_at(offset, &length))
            return false;
        if (length > 0) {
            *field = asf_buf_get_string(buffer_, offset, &length, 1);
            return *field != nullptr;
        }
        return asf_buf_reserve(buffer_, 4, nullptr) != nullptr;
    }

    bool bytes(uint8_t **field, int32_t expected)
    {
        const int32_t offset = as_offset(*field);
        *field = nullptr;
        if (offset == -1)
            return true;
        int32_t length;
        if (offset != buffer_->position || !string_at(offset, &length) || int64_t(length) != int64_t(expected) + 1)
            return false;
        *field = reinterpret_cast<uint8_t *>(asf_buf_get_string(buffer_, offset, &length, 1));
        return *field != nullptr;
    }

    // An array of count text offsets, each text following in turn.
    bool text_array(char ***field, int32_t count)
    {
        const int32_t offset = as_offset(*field);
        *field = nullptr;
        if (offset == -1)
            return true;
        if (count <= 0 || count > (buffer_->size - buffer_->position) / int32_t(sizeof(char *)))
            return false;
        const void *image = area(offset, count * int32_t(sizeof(char *)));
        if (!image)
            return false;
        auto *array = static_cast<char **>(asf_zalloc(pool_, count * sizeof(char *)));
        if (!array)
            return false;
        memcpy(array, image, count * sizeof(char *));
        *field = array;
        for (int32_t i = 0; i < count; ++i)
            if (!text(&array[i])) {
                for (int32_t j = i + 1; j < count; ++j)
                    array[j] = nullptr;
                return false;
            }
        return true;
    }

private:
    bool string_at(int32_t offset, int32_t *length) const
    {
        if (offset < 0 || buffer_->size - offset < 4)
            return false;
        memcpy(length, buffer_->base + offset, 4);
        return *length >= 0 && *length <= buffer_->size - offset - 4;
    }

    asf_marshal_buffer *buffer_;
    int pool_;
};

asf_conninfo *get_conninfo(Reader &reader, int32_t offset, bool *ok)
{
    *ok = true;
    if (offset == -1)
        return nullptr;
    asf_conninfo *info = reader.record<asf_conninfo>(offset);
    if (!info) {
        *ok = false;
        return nullptr;
    }
    char **fields[] = {&info->texts[0], &info->texts[1], &info->texts[2], &info->identity.user,
                       &info->identity.password};
    size_t done = 0;
    while (done < std::size(fields) && reader.text(fields[done]))
        ++done;
    if (done < std::size(fields)) {
        for (size_t i = done + 1; i < std::size(fields); ++i)
            *fields[i] = nullptr;
        asf_free_conninfo_main(reader.pool(), info);
        *ok = false;
        return nullptr;
    }
    return info;
}

asf_conninfo_addr *get_address(Reader &reader, int32_t kind, int32_t offset, bool *ok)
{
    *ok = true;
    if (offset == -1)
        return nullptr;
    *ok = false;
    asf_conninfo_addr *address = reader.record<asf_conninfo_addr>(offset);
    if (!address)
        return nullptr;
    const int16_t wanted = kind == ASF_KIND_CLIENT ? ASF_ADDR_CLIENT : ASF_ADDR_SERVER;
    const int32_t part_offset = as_offset(address->part);
    address->part = nullptr;
    const int pool = reader.pool();
    if (address->type != wanted) {
        asf_free_conninfo_addr(pool, address);
        return nullptr;
    }
    if (part_offset == -1) {
        *ok = true;
        return address;
    }
    bool built = false;
    if (wanted == ASF_ADDR_SERVER) {
        address->server = reader.record<asf_addr_server_part>(part_offset);
        if (address->server) {
            int i = 0;
            while (i < 6 && reader.text(&address->server->texts[i]))
                ++i;
            for (int j = i + 1; j < 6; ++j)
                address->server->texts[j] = nullptr;
            built = i == 6;
        }
    } else if ((address->client = reader.record<asf_addr_client_part>(part_offset)) != nullptr) {
        asf_addr_client_part *part = address->client;
        auto *triples_field = part->triples;
        part->triples = nullptr;
        if (part->kind == 1) {
            built = reader.text_array(&part->texts, part->count);
        } else if (part->kind == 2) {
            part->texts = nullptr;
            const int32_t array_offset = as_offset(triples_field);
            if (array_offset == -1) {
                built = true;
            } else if (part->count > 0 &&
                       part->count <= (INT32_MAX / int32_t(sizeof(asf_addr_triple)))) {
                const void *image = reader.area(array_offset, part->count * int32_t(sizeof(asf_addr_triple)));
                if (image && (part->triples = static_cast<asf_addr_triple *>(
                                  asf_zalloc(pool, part->count * sizeof(asf_addr_triple)))) != nullptr) {
                    memcpy(part->triples, image, part->count * sizeof(asf_addr_triple));
                    int32_t i = 0;
                    while (i < part->count && part->triples[i].length >= 0 &&
                           reader.bytes(&part->triples[i].data, part->triples[i].length))
                        ++i;
                    for (int32_t j = i + 1; j < part->count; ++j)
                        part->triples[j].data = nullptr;
                    if (i < part->count)
                        part->triples[i].data = nullptr;
                    built = i == part->count;
                }
            }
        } else {
            part->texts = nullptr;
        }
    }
    if (!built) {
        asf_free_conninfo_addr(pool, address);
        return nullptr;
    }
    *ok = true;
    return address;
}

asf_env_list *get_env_list(Reader &reader, int32_t offset, bool *ok)
{
    *ok = true;
    if (offset == -1)
        return nullptr;
    *ok = false;
    asf_env_list *list = reader.record<asf_env_list>(offset);
    if (!list)
        return nullptr;
    char **values = list->values;
    list->values = nullptr;
    const bool arrays_ok = list->count == 0 ? (as_offset(list->names) == -1 && as_offset(values) == -1)
                                            : list->count > 0;
    if (!arrays_ok) {
        list->names = nullptr;
        asf_free_env_list(reader.pool(), list);
        return nullptr;
    }
    if (list->count == 0) {
        list->names = nullptr;
        *ok = true;
        return list;
    }
    if (!reader.text_array(&list->names, list->count) || !list->names) {
        asf_free_env_list(reader.pool(), list);
        return nullptr;
    }
    list->values = values;
    if (!reader.text_array(&list->values, list->count) || !list->values) {
        asf_free_env_list(reader.pool(), list);
        return nullptr;
    }
    *ok = true;
    return list;
}

void free_texts(int pool, char **texts, int32_t count)
{
    if (!texts)
        return;
    for (int32_t i = 0; i < count; ++i)
        asf_free(pool, texts[i]);
    asf_free(pool, texts);
}

} // namespace

int asf_buf_put_string(asf_marshal_buffer *buffer, const char *text, int32_t *offset)
{
    const size_t length = text ? strlen(text) + 1 : 0;
    if (length > size_t(std::numeric_limits<int32_t>::max() - 4)) {
        *offset = -1;
        tls_block.nt_errno = NT_ENOMEM;
        return -1;
    }
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, int32_t(4 + length), offset));
    if (!area)
        return -1;
    const int32_t word = int32_t(length);
    memcpy(area, &word, 4);
    if (length)
        memcpy(area + 4, text, length);
    return 0;
}

char *asf_buf_get_string(asf_marshal_buffer *buffer, int32_t offset, int32_t *length, int sequential)
{
    *length = 0;
    if (!buffer || offset < 0 || buffer->size - offset < 4)
        return nullptr;
    memcpy(length, buffer->base + offset, 4);
    if (*length <= 0 || *length > buffer->size - offset - 4) {
        if (*length > 0)
            *length = 0;
        return nullptr;
    }
    auto *copy = static_cast<char *>(asf_zalloc(buffer->pool, *length));
    if (!copy)
        return nullptr;
    memcpy(copy, buffer->base + offset + 4, *length);
    copy[*length - 1] = 0;
    if (sequential && offset == buffer->position)
        asf_buf_reserve(buffer, 4 + *length, nullptr);
    return copy;
}

int asf_pack_conninfo(asf_marshal_buffer *buffer, int32_t kind, const asf_conninfo_set *records)
{
    if (!buffer || !records || kind < ASF_KIND_CLIENT || kind > ASF_KIND_LISTENER)
        return ASF_E_PARAMETER;
    const int32_t header_size = kind == ASF_KIND_CLIENT ? 8 : 12;
    if (kind != ASF_KIND_CLIENT && records->env_list &&
        (records->env_list->count < 0 ||
         (records->env_list->count > 0 && (!records->env_list->names || !records->env_list->values))))
        return ASF_E_PARAMETER;
    int32_t header_offset;
    auto *header = static_cast<uint8_t *>(asf_buf_reserve(buffer, header_size, &header_offset));
    if (!header)
        return ASF_E_MEMORY;
    int32_t offsets[3] = {-1, -1, -1};
    if (!put_conninfo(buffer, records->conninfo, &offsets[0]))
        return ASF_E_MEMORY;
    if (const int result = put_address(buffer, kind, records->address, &offsets[1]))
        return result;
    if (kind != ASF_KIND_CLIENT)
        if (const int result = put_env_list(buffer, records->env_list, &offsets[2]))
            return result;
    memcpy(header, offsets, header_size);
    return 0;
}

int asf_pack_identity(asf_marshal_buffer *buffer, const asf_process_identity *identity)
{
    if (!buffer || !identity)
        return ASF_E_PARAMETER;
    int32_t offset;
    auto *area = static_cast<uint8_t *>(asf_buf_reserve(buffer, sizeof(asf_process_identity), &offset));
    if (!area)
        return ASF_E_MEMORY;
    asf_process_identity copy = *identity;
    if (!put_text(buffer, &copy.host_name, identity->host_name) ||
        !put_text(buffer, &copy.computer_name, identity->computer_name) ||
        !put_text(buffer, &copy.current_dir, identity->current_dir) ||
        !put_text(buffer, &copy.fourth_text, identity->fourth_text))
        return ASF_E_MEMORY;
    store(area, &copy, sizeof copy);
    return 0;
}

int asf_unpack_conninfo(asf_marshal_buffer *buffer, int32_t kind, asf_conninfo_set *out)
{
    if (!out)
        return -1;
    *out = {};
    if (!buffer || kind < ASF_KIND_CLIENT || kind > ASF_KIND_LISTENER)
        return -1;
    const int32_t header_size = kind == ASF_KIND_CLIENT ? 8 : 12;
    const void *header = asf_buf_reserve(buffer, header_size, nullptr);
    if (!header)
        return -1;
    int32_t offsets[3] = {-1, -1, -1};
    memcpy(offsets, header, header_size);
    Reader reader(buffer);
    bool ok;
    asf_conninfo_set records{};
    records.conninfo = get_conninfo(reader, offsets[0], &ok);
    if (ok)
        records.address = get_address(reader, kind, offsets[1], &ok);
    if (ok && kind != ASF_KIND_CLIENT)
        records.env_list = get_env_list(reader, offsets[2], &ok);
    if (!ok) {
        asf_free_conninfo_main(buffer->pool, records.conninfo);
        asf_free_conninfo_addr(buffer->pool, records.address);
        return -1;
    }
    *out = records;
    return 0;
}

int asf_unpack_identity(asf_marshal_buffer *buffer, asf_process_identity *out)
{
    if (!buffer || !out)
        return -1;
    *out = {};
    int32_t offset;
    const void *image = asf_buf_reserve(buffer, sizeof(asf_process_identity), &offset);
    if (!image)
        return -1;
    asf_process_identity identity;
    memcpy(&identity, image, sizeof identity);
    Reader reader(buffer);
    char **fields[] = {&identity.host_name, &identity.computer_name, &identity.current_dir,
                       &identity.fourth_text};
    size_t done = 0;
    while (done < std::size(fields) && reader.text(fields[done]))
        ++done;
    if (done < std::size(fields)) {
        for (size_t i = done + 1; i < std::size(fields); ++i)
            *fields[i] = nullptr;
        asf_free_identity(buffer->pool, &identity);
        return -1;
    }
    *out = identity;
    return 0;
}

// ---- ownership

uint8_t *asf_bytes_dup(int pool, const void *bytes, size_t n)
{
    auto *copy = static_cast<uint8_t *>(asf_zalloc(pool, n + 1));
    if (copy && n)
        memcpy(copy, bytes, n);
    return copy;
}

void asf_free_conninfo_main(int pool, asf_conninfo *info)
{
    if (!info)
        return;
    for (char *text : info->texts)
        asf_free(pool, text);
    asf_free(pool, info->identity.user);
    asf_free(pool, info->identity.password);
    asf_free(pool, info);
}

void asf_free_conninfo_client_addr(int pool, asf_addr_client_part *part)
{
    if (!part)
        return;
    free_texts(pool, part->texts, part->count);
    if (part->triples) {
        for (int32_t i = 0; i < part->count; ++i)
            asf_free(pool, part->triples[i].data);
        asf_free(pool, part->triples);
    }
    asf_free(pool, part);
}

void asf_free_conninfo_addr(int pool, asf_conninfo_addr *address)
{
    if (!address)
        return;
    if (address->part) {
        switch (address->type) {
        case ASF_ADDR_SERVER:
            for (char *text : address->server->texts)
                asf_free(pool, text);
            asf_free(pool, address->server);
            break;
        case ASF_ADDR_CLIENT:
            asf_free_conninfo_client_addr(pool, address->client);
            break;
        case ASF_ADDR_OPAQUE:
            asf_free(pool, address->opaque->data);
            asf_free(pool, address->opaque);
            break;
        default:
            asf_free(pool, address->part);
        }
    }
    asf_free(pool, address);
}

void asf_free_env_list(int pool, asf_env_list *list)
{
    if (!list)
        return;
    free_texts(pool, list->names, list->count);
    free_texts(pool, list->values, list->count);
    asf_free(pool, list);
}

void asf_free_identity(int pool, asf_process_identity *identity)
{
    if (!identity)
        return;
    for (char **text : {&identity->host_name, &identity->computer_name, &identity->current_dir,
                        &identity->fourth_text}) {
        asf_free(pool, *text);
        *text = nullptr;
    }
}

void asf_free_server_entry(int pool, asf_server_entry *entry, int free_record)
{
    if (!entry)
        return;
    for (char **text : {&entry->server_name, &entry->database, &entry->address.text, &entry->user,
                        &entry->password, &entry->options.csm}) {
        asf_free(pool, *text);
        *text = nullptr;
    }
    if (free_record)
        asf_free(pool, entry);
}

asf_server_entry *asf_dup_server_entry(int pool, const asf_server_entry *entry)
{
    if (!entry)
        return nullptr;
    auto *copy = static_cast<asf_server_entry *>(asf_zalloc(pool, sizeof(asf_server_entry)));
    if (!copy)
        return nullptr;
    *copy = *entry;
    char **fields[] = {&copy->server_name, &copy->database, &copy->address.text, &copy->user,
                       &copy->password, &copy->options.csm};
    bool failed = false;
    for (char **field : fields) {
        const char *original = *field;
        *field = failed ? nullptr : asf_strdup(pool, original);
        failed |= original && !*field;
    }
    if (failed) {
        asf_free_server_entry(pool, copy, 1);
        return nullptr;
    }
    return copy;
}

void asf_free_server_list(int pool, asf_server_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->count && i < ASF_MAX_SERVERS; ++i)
        asf_free_server_entry(pool, &list->entries[i], 0);
    asf_free(pool, list);
}

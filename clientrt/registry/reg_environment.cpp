// Transfers a server's environment between its registry key and the caller's record or list.
#include "clientrt/registry/reg_environment.h"

#include "clientrt/registry/reg_access.h"
#include "clientrt/registry/reg_strings.h"

#include <cctype>
#include <span>

namespace
{

struct env_field {
    int32_t id;
    size_t offset;
    uint32_t size;
    bool letter_only = false; // is stored as its first character, in lower case
};

#define FIELD(id, member, ...)                                                                     \
    {                                                                                              \
        id, offsetof(dlvt_env_record, member), sizeof dlvt_env_record::member, __VA_ARGS__         \
    }

// In the order of transfer, with the two variable strings between the tables.
constexpr env_field leading_fields[] = {
    FIELD(4, server),         FIELD(13, dbtemp),          FIELD(10, dbdate),
    FIELD(12, dblang),        FIELD(14, dbtime),          FIELD(38, dbprint),
    FIELD(11, dbmoney),       FIELD(9, delimident, true), FIELD(26, dbvclose, true),
    FIELD(47, client_locale), FIELD(48, db_locale),       FIELD(3, product_dir),
};
constexpr env_field trailing_fields[] = {
    FIELD(30, dbnls),        FIELD(31, collchar),     FIELD(33, lc_collate),
    FIELD(32, lang),         FIELD(34, lc_ctype),     FIELD(35, lc_monetary),
    FIELD(36, lc_numeric),   FIELD(37, lc_time),      FIELD(17, connect_retries),
    FIELD(18, connect_time), FIELD(39, sqlhosts),     FIELD(43, fet_buf_size),
    FIELD(44, dbcentury),    FIELD(45, optofc),       FIELD(51, optcompind),
    FIELD(52, zm_date),      FIELD(53, dbalsbc),      FIELD(54, dbasciibc),
    FIELD(55, dbapicode),    FIELD(56, zmt8bitfsys),  FIELD(57, dbblobbuf),
    FIELD(58, nosortindex),  FIELD(59, dbupspace),    FIELD(60, pdqpriority),
    FIELD(61, stack_size),   FIELD(62, psort_nprocs), FIELD(63, subqcachesz),
};

#undef FIELD

int32_t transfer_field(HKEY key, int32_t mode, const env_field &field, char *text)
{
    char letter[2] = {};
    if (field.letter_only && mode == REG_MODE_WRITE) {
        letter[0] = std::tolower(static_cast<unsigned char>(text[0]));
        return reg_transfer(key, mode, field.id, letter);
    }
    if (field.size == 1) { // no room for the stored terminator
        const int32_t result = reg_transfer(key, mode, field.id, letter);
        text[0] = letter[0];
        return result;
    }
    return reg_transfer(key, mode, field.id, {text, field.size});
}

int32_t transfer_fields(HKEY key, int32_t mode, std::span<const env_field> fields,
                        dlvt_env_record *record)
{
    for (const env_field &field : fields)
        if (const int32_t error =
                transfer_field(key, mode, field, reinterpret_cast<char *>(record) + field.offset))
            return error;
    return 0;
}

int32_t read_variable_string(HKEY key, int32_t id, std::span<char> room, char *&text)
{
    const int32_t result = reg_transfer(key, REG_MODE_READ, id, room);
    text = room[0] ? room.data() : nullptr;
    return result;
}

int32_t read_variable_strings(HKEY key, dlvt_env_record *&record, dlvt_reallocator reallocate)
{
    record->dbpath = record->dbspacetemp = nullptr;
    uint32_t first_size = 0;
    uint32_t second_size = 0;
    int32_t result = reg_value_by_id(key, REG_MODE_READ, REG_ID_DBPATH, nullptr, &first_size);
    if (result == 0)
        result = reg_value_by_id(key, REG_MODE_READ, REG_ID_DBSPACETEMP, nullptr, &second_size);
    if (result != 0 || first_size + second_size == 0)
        return result;
    if (!reallocate)
        return ERROR_INVALID_PARAMETER;

    // One byte more for each, because a stored value may lack its terminator.
    void *larger = reallocate(record, sizeof *record + ++first_size + ++second_size);
    if (!larger)
        return ERROR_OUTOFMEMORY;
    record = static_cast<dlvt_env_record *>(larger);

    char *room = reinterpret_cast<char *>(record + 1);
    if (const int32_t error =
            read_variable_string(key, REG_ID_DBPATH, {room, first_size}, record->dbpath))
        return error;
    return read_variable_string(key, REG_ID_DBSPACETEMP, {room + first_size, second_size},
                                record->dbspacetemp);
}

int32_t write_variable_strings(HKEY key, const dlvt_env_record &record)
{
    if (const int32_t error = reg_store(key, reg_string(REG_ID_DBPATH), record.dbpath))
        return error;
    return reg_store(key, reg_string(REG_ID_DBSPACETEMP), record.dbspacetemp);
}

void terminate_reserved_fields(dlvt_env_record &record)
{
    for (std::span<char> field : record.reserved_a)
        field.back() = '\0';
    std::span(record.reserved_b).back() = '\0';
    for (std::span<char> field : record.reserved_c)
        field.back() = '\0';
}

} // namespace

int32_t DlvtRegEnv(reg_key root, int32_t mode, dlvt_env_record **record,
                   dlvt_reallocator reallocate)
{
    if ((mode != REG_MODE_READ && mode != REG_MODE_WRITE) || !record || !*record)
        return ERROR_INVALID_PARAMETER;
    const key_handle key = reg_kind_key(root, REG_KIND_ENVIRONMENT, mode);
    if (!key)
        return REG_NO_KEY;

    int32_t result = transfer_fields(key.get(), mode, leading_fields, *record);
    if (result == 0)
        result = mode == REG_MODE_READ ? read_variable_strings(key.get(), *record, reallocate)
                                       : write_variable_strings(key.get(), **record);
    if (result == 0)
        result = transfer_fields(key.get(), mode, trailing_fields, *record);
    if (mode == REG_MODE_READ)
        terminate_reserved_fields(**record);
    return result;
}

int32_t DlvtRegGetEnv(reg_key root, const char *name, char *buffer, uint32_t *size)
{
    if (!name || !size)
        return ERROR_INVALID_PARAMETER;
    if (!buffer)
        *size = 0;
    const key_handle key = reg_kind_key(root, REG_KIND_ENVIRONMENT, REG_MODE_READ);
    return key ? reg_value_by_name(key.get(), REG_MODE_READ, name, buffer, size) : REG_NO_KEY;
}

int32_t DlvtRegGetEnvEnum(reg_key root, char *buffer, uint32_t *size, uint32_t *count)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    const key_handle key = reg_kind_key(root, REG_KIND_ENVIRONMENT, REG_MODE_READ);
    if (!key)
        return REG_NO_KEY;

    packed_list list(buffer, *size);
    const int32_t result = reg_for_each_value(key.get(), [&](const char *name, const char *text) {
        list.add({name, "=", text});
    });
    return list.finish(result, size, count);
}

int32_t DlvtRegSetEnv(reg_key root, const char *strings, int32_t count)
{
    if (count > 0 && !strings)
        return ERROR_INVALID_PARAMETER;
    const key_handle key = reg_kind_key(root, REG_KIND_ENVIRONMENT, REG_MODE_WRITE);
    if (!key)
        return REG_NO_KEY;

    for (; count > 0; count--, strings += std::strlen(strings) + 1) {
        const char *equals = std::strchr(strings, '=');
        if (!equals)
            return REG_BAD_REQUEST;
        const auto name = reg_buffer(equals - strings + 1);
        if (!name)
            return ERROR_OUTOFMEMORY;
        std::memcpy(name.get(), strings, equals - strings);
        if (const int32_t error = reg_store(key.get(), name.get(), equals + 1))
            return error;
    }
    return 0;
}

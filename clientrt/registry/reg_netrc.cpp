// Netrc entries with their scrambled passwords, and the protocol list. Other programs of the
// product read and write the same stored forms.
#include "clientrt/registry/reg_netrc.h"

#include "clientrt/registry/reg_access.h"
#include "clientrt/registry/reg_strings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace
{

// A scrambled text is the tag and then each byte of password XOR user name as a decimal number.
constexpr std::string_view SCRAMBLE_TAG = "DV";
constexpr size_t PASSWORD_LENGTH = NETRC_FIELD_SIZE - 1;
constexpr size_t NUMBER_WIDTH = 3;
constexpr int LOWEST_THAT_FITS = -99;
static_assert(SCRAMBLE_TAG.size() + PASSWORD_LENGTH * NUMBER_WIDTH + 1 == SCRAMBLED_PASSWORD_SIZE);

constexpr char NO_PASSWORD = 'N';
constexpr char PROTOCOL_END = ';';

std::array<char, PASSWORD_LENGTH> zero_padded(const char *text)
{
    std::array<char, PASSWORD_LENGTH> bytes{};
    std::memcpy(bytes.data(), text, strnlen(text, PASSWORD_LENGTH));
    return bytes;
}

void scramble(char *scrambled, const char *password, const char *user)
{
    const auto clear = zero_padded(password);
    const auto key = zero_padded(user);
    scrambled += SCRAMBLE_TAG.copy(scrambled, SCRAMBLE_TAG.size());
    for (size_t i = 0; i < PASSWORD_LENGTH; i++) {
        const int8_t byte = clear[i] ^ key[i];
        // The unsigned number always fits, and reads back as the same byte.
        scrambled += std::sprintf(scrambled, "%3d",
                                  byte < LOWEST_THAT_FITS ? static_cast<uint8_t>(byte) : byte);
    }
}

// Any tag is accepted. False, with an empty password, when the text is damaged.
bool restore(const char *scrambled, char *password, const char *user)
{
    password[0] = '\0';
    if (strnlen(scrambled, SCRAMBLED_PASSWORD_SIZE) < SCRAMBLED_PASSWORD_SIZE - 1)
        return false;

    auto clear = zero_padded(user);
    for (size_t i = 0; i < PASSWORD_LENGTH; i++) {
        char number[NUMBER_WIDTH + 1] = "";
        std::memcpy(number, scrambled + SCRAMBLE_TAG.size() + i * NUMBER_WIDTH, NUMBER_WIDTH);
        char *end;
        clear[i] ^= std::strtol(number, &end, 10);
        if (*end)
            return false;
    }
    *std::ranges::copy(clear, password).out = '\0';
    return true;
}

int32_t write_password(HKEY key, netrc_entry &entry)
{
    if (entry.flag[0] == NO_PASSWORD)
        entry.password[0] = '\0';
    char scrambled[SCRAMBLED_PASSWORD_SIZE];
    scramble(scrambled, entry.password, entry.user);
    return reg_transfer(key, REG_MODE_WRITE, REG_ID_PASSWORD, scrambled);
}

int32_t read_password(HKEY key, netrc_entry &entry)
{
    entry.password[0] = '\0';
    char scrambled[SCRAMBLED_PASSWORD_SIZE];
    const int32_t result = reg_transfer(key, REG_MODE_READ, REG_ID_PASSWORD, scrambled);
    if (result != 0 || !scrambled[0] || entry.flag[0] == NO_PASSWORD)
        return result;
    return restore(scrambled, entry.password, entry.user) ? 0 : ERROR_INVALID_DATA;
}

// Reads the whole list first, so that a caller with too small a buffer also learns the count.
int32_t read_protocols(HKEY key, char *buffer, uint32_t *size, uint32_t *count)
{
    uint32_t stored = 0;
    if (const int32_t error =
            reg_value_by_id(key, REG_MODE_READ, REG_ID_PROTOCOL_LIST, nullptr, &stored))
        return error;
    const auto text = reg_buffer(++stored);
    if (!text)
        return ERROR_OUTOFMEMORY;
    const int32_t result =
        reg_value_by_id(key, REG_MODE_READ, REG_ID_PROTOCOL_LIST, text.get(), &stored);

    packed_list list(buffer, *size);
    std::string_view rest = text.get();
    for (size_t end; (end = rest.find(PROTOCOL_END)) != rest.npos; rest.remove_prefix(end + 1))
        list.add({rest.substr(0, end)});
    return list.finish(result, size, count, rest);
}

int32_t write_protocols(HKEY key, const char *buffer, uint32_t size, uint32_t count)
{
    const auto text = reg_buffer(size);
    if (!text)
        return ERROR_OUTOFMEMORY;
    for (uint32_t i = 0; i < size; i++) {
        if (buffer[i] == '\0' && count-- == 0)
            return reg_store(key, reg_string(REG_ID_PROTOCOL_LIST), text.get());
        text[i] = buffer[i] ? buffer[i] : PROTOCOL_END;
    }
    return ERROR_MORE_DATA; // the list runs past the end of its buffer
}

} // namespace

int32_t DlvtRegNetrc(int32_t mode, netrc_entry *entry)
{
    if (!is_record_mode(mode) || !entry || !is_subkey_name(entry->host))
        return ERROR_INVALID_PARAMETER;
    const key_handle netrc = reg_kind_key(HKEY_CURRENT_USER, REG_KIND_NETRC, mode);
    if (!netrc)
        return REG_NO_KEY;
    if (mode == REG_MODE_DELETE)
        return RegDeleteKeyA(netrc.get(), entry->host);

    key_handle key;
    if (reg_subkey(netrc.get(), entry->host, mode, key) != 0)
        return REG_NO_KEY;
    if (const int32_t error = reg_transfer(key.get(), mode, REG_ID_PASSWORD_FLAG, entry->flag))
        return error;
    if (const int32_t error = reg_transfer(key.get(), mode, REG_ID_USER, entry->user))
        return error;
    return mode == REG_MODE_WRITE ? write_password(key.get(), *entry)
                                  : read_password(key.get(), *entry);
}

int32_t DlvtRegNetrcEnum(char *buffer, uint32_t *size, uint32_t *count)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    const key_handle netrc = reg_kind_key(HKEY_CURRENT_USER, REG_KIND_NETRC, REG_MODE_READ);
    return netrc ? reg_list_subkeys(netrc.get(), NETRC_FIELD_SIZE, buffer, size, count)
                 : REG_NO_KEY;
}

int32_t DlvtRegProtocolEnum(int32_t mode, char *buffer, uint32_t *size, uint32_t *count)
{
    const bool writing = mode == REG_MODE_WRITE && buffer && count;
    if ((mode != REG_MODE_READ && !writing) || !size)
        return ERROR_INVALID_PARAMETER;
    const key_handle netrc = reg_kind_key(HKEY_CURRENT_USER, REG_KIND_NETRC, mode);
    if (!netrc)
        return REG_NO_KEY;
    return writing ? write_protocols(netrc.get(), buffer, *size, *count)
                   : read_protocols(netrc.get(), buffer, size, count);
}

char *EnP(char *scrambled, char *password, const char *user, int32_t mode)
{
    if (!scrambled || !password || !user)
        return nullptr;
    switch (mode) {
    case ENP_SCRAMBLE:
        scramble(scrambled, password, user);
        return scrambled;
    case ENP_RESTORE:
        restore(scrambled, password, user);
        return password;
    default:
        return nullptr;
    }
}

// The product's values under the local machine. They are outside input: only a string that fits
// the caller's 256-byte buffer counts.
#include "client/setup/dll/varnock/product_key.h"

#include "client/setup/dll/varnock/registry_value.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace
{

constexpr char client_home_value[] = "BX_CLIENT_HOME";
constexpr char server_value[] = "BX_SERVER";

key_handle open_product_key()
{
    key_handle key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, product_key_path, 0, KEY_QUERY_VALUE, key.put());
    return key;
}

std::optional<std::string> product_value(HKEY key, const char *name)
{
    RegistryText value;
    if (read_registry_value(key, name, value) != ERROR_SUCCESS || !is_string(value) ||
        value.text.size() >= system_text_size)
        return std::nullopt;
    return value.text;
}

} // namespace

LONG set_product_value(const char *name, const char *text)
{
    key_handle key;
    LONG error =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, product_key_path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (error == ERROR_SUCCESS)
        error = RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                               std::strlen(text) + 1);
    return error;
}

int __stdcall DLLRegDBDeleteValue(HKEY root, const char *subkey, const char *value_name)
{
    key_handle key;
    const LONG error = RegOpenKeyExA(root, subkey, 0, KEY_SET_VALUE, key.put());
    return error != ERROR_SUCCESS ? error : RegDeleteValueA(key.get(), value_name);
}

int __stdcall DLLGetRegDB(char *parameter_file, char *client_home, char *server)
try {
    const key_handle key = open_product_key();
    if (!key)
        return 0;
    const auto parameters = product_value(key.get(), parameter_file_value);
    if (parameters)
        copy_text(parameter_file, system_text_size, parameters->c_str());
    copy_text(client_home, system_text_size,
              product_value(key.get(), client_home_value).value_or("c:\\bexmoor").c_str());
    copy_text(server, system_text_size,
              product_value(key.get(), server_value).value_or("default").c_str());
    return parameters.has_value();
} catch (const std::bad_alloc &) {
    return 0;
}

int __stdcall DLLInstallRegDB(const char *parameter_file, const char *client_home,
                              const char *server)
try {
    const key_handle key = open_product_key();
    const std::pair<const char *, const char *> values[] = {
        {parameter_file_value, parameter_file},
        {client_home_value, client_home},
        {server_value, server},
    };
    for (const auto &[name, text] : values) {
        if (or_empty(text)[0] == '\0' || (key && product_value(key.get(), name) == text))
            continue;
        if (set_product_value(name, text) != ERROR_SUCCESS)
            return 0;
    }
    return 1;
} catch (const std::bad_alloc &) {
    return 0;
}

// The product's daemon service. The connection to the service manager is opened and closed in each
// call. The binary path is quoted, so that a product directory with blanks cannot make the service
// manager start another program as the local system.
#include "client/setup/dll/varnock/product_key.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr char dependencies[] = "Tcpip\0"; // a list, ended by a second zero byte

class ErrorText
{
public:
    explicit ErrorText(char *buffer) : buffer_(buffer) {}

    [[gnu::format(printf, 2, 3)]] int set(const char *format, ...)
    {
        if (buffer_) {
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(buffer_, system_text_size, format, arguments);
            va_end(arguments);
        }
        return 1;
    }

private:
    char *buffer_;
};

int fail(ErrorText &error, const char *call, const char *service)
{
    return error.set("%s %s Failed (error = %ld)", service, call,
                     static_cast<long>(GetLastError()));
}

// A double quote is in no path, and would end the quoted binary path early.
bool is_product_directory(const char *text)
{
    return std::strpbrk(text, "/\\:") != nullptr && !std::strchr(text, '"');
}

// A missing key or value is nothing to delete: the key is not created to be emptied.
bool delete_parameter_file_value()
{
    key_handle key;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, product_key_path, 0, KEY_SET_VALUE, key.put());
    if (error == ERROR_SUCCESS)
        error = RegDeleteValueA(key.get(), parameter_file_value);
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
}

int remove_service(SC_HANDLE manager, const char *service, ErrorText &error)
{
    int result =
        delete_parameter_file_value() ? 0 : error.set("RegDeleteValue(BX_SYSPARAMS) failed");

    const service_handle handle(OpenServiceA(manager, service, DELETE | SERVICE_QUERY_STATUS));
    if (!handle)
        return fail(error, "OpenService", service);
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(handle.get(), &status) || status.dwCurrentState != SERVICE_STOPPED)
        return error.set("Removing the Bexmoor Service");
    if (!DeleteService(handle.get()))
        return fail(error, "DeleteService", service);
    return result;
}

int install_service(SC_HANDLE manager, const char *service, const char *directory,
                    const char *parameter_file, ErrorText &error)
{
    const std::string parameters = *or_empty(parameter_file)
                                       ? std::string(parameter_file)
                                       : std::string(directory) + "\\bxparams";
    int result = set_product_value(parameter_file_value, parameters.c_str()) == ERROR_SUCCESS
                     ? 0
                     : error.set("RegSetValue(BX_SYSPARAMS) failed");

    const std::string binary = "\"" + std::string(directory) + "\\bin\\bxdaemon.exe\"";
    const service_handle created(CreateServiceA(manager, service, service, SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                                SERVICE_ERROR_NORMAL, binary.c_str(), nullptr,
                                                nullptr, dependencies, nullptr, nullptr));
    if (created)
        return result;
    if (GetLastError() != ERROR_SERVICE_EXISTS)
        return fail(error, "CreateService", service);

    const service_handle existing(OpenServiceA(manager, service, SERVICE_CHANGE_CONFIG));
    if (!existing)
        return fail(error, "OpenService", service);
    if (!ChangeServiceConfigA(existing.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, dependencies,
                              "LocalSystem", nullptr, service))
        return fail(error, "ChangeServiceConfig", service);
    return result;
}

} // namespace

int __stdcall DLLInstallServices(const char *name, const char *directory, const char *,
                                 const char *, const char *parameter_file, const char *,
                                 const char *, char *error_buffer)
try {
    ErrorText error(error_buffer);
    char service[system_text_size];
    std::snprintf(service, sizeof service, "Bexmoor %s", or_empty(name));
    directory = or_empty(directory);

    const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return error.set("Cannot connect to the Service Manager");
    if (std::strcmp(directory, "remove") == 0)
        return remove_service(manager.get(), service, error);
    if (is_product_directory(directory))
        return install_service(manager.get(), service, directory, parameter_file, error);
    return error.set("Second arg '%s' must be 'remove' or <path>\n", directory);
} catch (const std::bad_alloc &) {
    return ErrorText(error_buffer).set("Out of memory");
}

// The named-pipe transport ipcnmp: byte-mode pipes, opened by name on the client side and one
// instance per accept on the listening side. Its I/O is synchronous and ignores the time-out.
#include "asf/transports.h"

#include "asf/asf.h"
#include "oslib/nt_api.h"
#include "oslib/nt_host.h"
#include "oslib/thr_shim.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

int refuse(asf_call_context *context)
{
    net_set_error(context, NET_E_UNSUPPORTED, 0);
    return -1;
}

int32_t mapped_w32(DWORD error)
{
    const int32_t mapped = nt_errno_from_w32(error);
    tls_block.nt_errno = mapped;
    return mapped;
}

nmp_private *private_of(net_connection *connection)
{
    return static_cast<nmp_private *>(connection->priv);
}

bool new_private(net_connection *connection, asf_call_context *context)
{
    if (connection->priv)
        return true;
    connection->priv = asf_zalloc(1, sizeof(nmp_private));
    if (!connection->priv) {
        net_set_error(context, NET_E_MEMORY, NT_ENOMEM);
        return false;
    }
    return true;
}

void drop_private(net_connection *connection)
{
    asf_free(1, connection->priv);
    connection->priv = nullptr;
}

int32_t setting(const char *name, int32_t fallback)
{
    char value[32];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value)
        return fallback;
    return atoi(value);
}

HANDLE open_pipe(const char *path)
{
    // Identification only: the server end cannot act as the connecting user.
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                       nullptr);
}

// A service component ".." would lead the path out of the pipe namespace.
bool climbs_out(std::string_view service)
{
    size_t start = 0;
    for (;;) {
        const size_t end = service.find_first_of("\\/", start);
        if (service.substr(start, end - start) == "..")
            return true;
        if (end == service.npos)
            return false;
        start = end + 1;
    }
}

} // namespace

int nmp_init(asf_call_context *, const asf_init_params *, int32_t, const char *)
{
    return 0;
}

int nmp_term(asf_call_context *, const asf_init_params *)
{
    return 0;
}

int nmp_parse_address(const char *text, net_address *address, asf_call_context *context,
                      net_connection *)
{
    const auto bad = [&] {
        net_set_error(context, NET_E_ADDRESS, 0);
        return -1;
    };
    if (!text || !*text || strlen(text) > NET_ADDRESS_TEXT_MAX)
        return bad();
    const std::string_view all(text);
    const size_t first = all.find('|');
    const size_t second = first == all.npos ? all.npos : all.find('|', first + 1);
    if (second == all.npos)
        return bad();
    const std::string_view host = all.substr(0, first);
    const std::string_view service = all.substr(first + 1, second - first - 1);
    if (host.size() >= sizeof address->nmp.host || service.size() >= sizeof address->nmp.service)
        return bad();
    if (host.find_first_of("\\/") != host.npos || climbs_out(service))
        return bad();
    memset(&address->nmp, 0, sizeof address->nmp);
    memcpy(address->nmp.host, host.data(), host.size());
    memcpy(address->nmp.service, service.data(), service.size());
    return 0;
}

int nmp_pipe_name(const net_address *address, void *path)
{
    const char *computer = nt_computer_name();
    const char *host = computer && !_stricmp(computer, address->nmp.host) ? "." : address->nmp.host;
    snprintf(static_cast<char *>(path), NMP_PATH_SIZE, "\\\\%s\\PIPE\\%s", host,
             address->nmp.service);
    return 0;
}

int nmp_open_retry(const char *path, nmp_private *pipe, asf_call_context *context, void **handle)
{
    const int32_t pause = setting("DLVT_NPIPE_CONN_TIMEOUT", 3);
    const int32_t attempts = setting("DLVT_NPIPE_CONN_RETRY", 60);
    for (int32_t attempt = 0; attempt < (attempts > 1 ? attempts : 1); ++attempt) {
        thr_sleep_sec(pause > 0 ? uint32_t(pause) : 0);
        HANDLE opened = open_pipe(path);
        if (opened != INVALID_HANDLE_VALUE) {
            pipe->busy = 0;
            *handle = opened;
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_PIPE_BUSY) {
            net_set_error(context, NET_E_SYSTEM, mapped_w32(error));
            return -1;
        }
        pipe->busy = 1;
    }
    return 0;
}

int nmp_connect(net_connection *connection, const asf_transport_request *request,
                asf_call_context *context)
{
    connection->flags |= NET_CONNECTING;
    if (net_select_ops(connection) != 0) {
        net_set_error(context, NET_NO_TRANSPORT, 0);
        return -1;
    }
    if (!new_private(connection, context))
        return -1;
    if (request->address.kind == ASF_ADDRESS_TEXT &&
        connection->ops.parse_address(request->address.text, &connection->address, context,
                                      connection) != 0) {
        net_set_error(context, NET_E_CONNECT, context->second_code);
        drop_private(connection);
        return -1;
    }
    char path[NMP_PATH_SIZE];
    connection->ops.to_native(&connection->address, path);

    nmp_private *pipe = private_of(connection);
    void *handle = open_pipe(path);
    if (handle == INVALID_HANDLE_VALUE) {
        handle = nullptr;
        const DWORD error = GetLastError();
        if (error != ERROR_PIPE_BUSY) {
            net_set_error(context, NET_E_SYSTEM, mapped_w32(error));
        } else {
            pipe->busy = 1;
            if (nmp_open_retry(path, pipe, context, &handle) == 0 && !handle)
                tls_block.nt_errno = NT_EBUSY;
            if (!handle)
                net_set_error(context, NET_E_CONNECT, tls_block.nt_errno);
        }
        if (!handle) {
            drop_private(connection);
            return -1;
        }
    }
    connection->buffer_size = net_request_buffer_size(request);
    if (net_alloc_buffers(connection, context->current, context) != 0) {
        CloseHandle(handle);
        drop_private(connection);
        return -1;
    }
    pipe->pipe = handle;
    connection->handle = reinterpret_cast<uintptr_t>(handle);
    return 0;
}

int nmp_listen(net_connection *connection, const asf_transport_request *request, int mode,
               asf_call_context *context)
{
    if (mode != 0 && mode != 2)
        return 0;
    connection->flags |= NET_LISTENING;
    if (!new_private(connection, context))
        return -1;
    if (net_select_ops(connection) != 0) {
        net_set_error(context, NET_NO_TRANSPORT, 0);
        drop_private(connection);
        return -1;
    }
    if (mode == 0) {
        if (!request || request->address.kind != ASF_ADDRESS_TEXT ||
            connection->ops.parse_address(request->address.text, &connection->address, context,
                                          connection) != 0) {
            if (!context->code)
                net_set_error(context, NET_E_ADDRESS, 0);
            drop_private(connection);
            return -1;
        }
        connection->buffer_size = net_request_buffer_size(request);
    }
    private_of(connection)->last_operation = 2;
    return 0;
}

void *nmp_build_security()
{
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID users = nullptr, administrators = nullptr;
    HANDLE token = nullptr;
    DWORD size = 0;
    TOKEN_USER *creator = nullptr;
    void *result = nullptr;

    if (AllocateAndInitializeSid(&nt_authority, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0,
                                 0, 0, &users) &&
        AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators) &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        creator = static_cast<TOKEN_USER *>(size ? malloc(size) : nullptr);
        if (creator && GetTokenInformation(token, TokenUser, creator, size, &size)) {
            const DWORD acl_size = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) +
                                   GetLengthSid(users) + GetLengthSid(administrators) +
                                   GetLengthSid(creator->User.Sid);
            auto *block =
                static_cast<uint8_t *>(calloc(1, SECURITY_DESCRIPTOR_MIN_LENGTH + acl_size));
            auto *descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(block);
            auto *acl = reinterpret_cast<PACL>(block + SECURITY_DESCRIPTOR_MIN_LENGTH);
            // Users may read and write but not create instances of the pipe: an instance of
            // theirs would take the listener's clients.
            const DWORD user_rights =
                (FILE_GENERIC_READ | FILE_GENERIC_WRITE) & ~DWORD(FILE_CREATE_PIPE_INSTANCE);
            if (block && InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                InitializeAcl(acl, acl_size, ACL_REVISION) &&
                AddAccessAllowedAce(acl, ACL_REVISION, user_rights, users) &&
                AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, creator->User.Sid) &&
                AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, administrators) &&
                SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) {
                result = block;
            } else {
                free(block);
            }
        }
    }
    free(creator);
    if (token)
        CloseHandle(token);
    if (users)
        FreeSid(users);
    if (administrators)
        FreeSid(administrators);
    if (!result)
        tls_block.nt_errno = NT_EACCES;
    return result;
}

void (*nmp_before_wait)(const char *path);

void nmp_free_security(void *descriptor)
{
    free(descriptor);
}

namespace
{

int create_instance(net_connection *connection, nmp_private *pipe, const char *path)
{
    pipe->pipe = nullptr;
    if (!path || !*path)
        return nt_fail(NT_ENOENT);
    void *descriptor = nmp_build_security();
    if (!descriptor)
        return -1;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const DWORD size =
        DWORD(connection->buffer_size > 0 ? connection->buffer_size : NET_DEFAULT_BUFFER_SIZE);
    HANDLE created =
        CreateNamedPipeA(path, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, size, size, 30000, &attributes);
    const DWORD error = GetLastError();
    nmp_free_security(descriptor);
    if (created == INVALID_HANDLE_VALUE) {
        mapped_w32(error);
        return -1;
    }
    pipe->pipe = created;
    return 0;
}

} // namespace

int nmp_accept(net_connection *listener, asf_association *accepted, asf_peer_info **,
               asf_call_context *context)
{
    nmp_private *own = private_of(listener);
    net_connection *connection = &accepted->driver_state->connection;
    own->last_operation = 3;
    char path[NMP_PATH_SIZE];
    listener->ops.to_native(&listener->address, path);
    if (create_instance(listener, own, path) != 0) {
        net_set_error(context, NET_E_ACCEPT, tls_block.nt_errno);
        return -1;
    }
    HANDLE instance = own->pipe;
    own->pipe = nullptr;
    if (nmp_before_wait)
        nmp_before_wait(path);
    // A client that opened the instance before the wait is connected as well.
    if (!ConnectNamedPipe(instance, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        net_set_error(context, NET_E_SYSTEM, mapped_w32(GetLastError()));
        CloseHandle(instance);
        return -1;
    }
    connection->priv = nullptr;
    if (!new_private(connection, context)) {
        CloseHandle(instance);
        return -1;
    }
    tls_block.nt_errno = 0;
    connection->flags |= NET_ACCEPTED;
    if (net_alloc_buffers(connection, accepted, context) != 0) {
        CloseHandle(instance);
        drop_private(connection);
        return -1;
    }
    private_of(connection)->pipe = instance;
    connection->handle = reinterpret_cast<uintptr_t>(instance);
    return 0;
}

int nmp_send(net_connection *connection, asf_buffer *buffer, asf_call_context *context)
{
    nmp_private *pipe = private_of(connection);
    pipe->last_operation = 4;
    while (buffer->length > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe->pipe, buffer->data, DWORD(buffer->length), &written, nullptr)) {
            net_set_error(context, NET_E_WRITE, mapped_w32(GetLastError()));
            net_give_back(context, ASF_SLOT_SEND, buffer);
            return -1;
        }
        buffer->data += written;
        buffer->length -= int32_t(written);
    }
    net_give_back(context, ASF_SLOT_SEND, buffer);
    return 0;
}

int nmp_recv(net_connection *connection, asf_buffer **buffer, asf_call_context *context)
{
    nmp_private *pipe = private_of(connection);
    pipe->last_operation = 5;
    asf_buffer *into = *buffer;
    const bool from_slot = !into;
    if (from_slot && asf_assoc_take_buffer(context->current, ASF_SLOT_RECV, &into) != 0) {
        net_set_error(context, NET_E_NO_RECV_BUFFER, 0);
        return -1;
    }
    const DWORD most = DWORD(into->size < 4096 ? into->size : 4096);
    DWORD got = 0;
    const BOOL read = ReadFile(pipe->pipe, into->base, most, &got, nullptr);
    if (!read || got == 0) {
        net_set_error(context, NET_E_SYSTEM,
                      read ? tls_block.nt_errno : mapped_w32(GetLastError()));
        if (from_slot)
            asf_assoc_put_buffer(context->current, ASF_SLOT_RECV, into);
        return -1;
    }
    // The size stays: it is the buffer's capacity for every later read.
    into->length = int32_t(got);
    into->data = into->base;
    *buffer = into;
    return 0;
}

int nmp_close(net_connection *connection, uint32_t, asf_call_context *context)
{
    nmp_private *pipe = private_of(connection);
    if (!pipe)
        return 0;
    if (pipe->pipe)
        CloseHandle(pipe->pipe);
    connection->flags |= NET_CLOSED;
    net_free_buffers(connection, context);
    context->code = 0;
    return 0;
}

int nmp_refuse_state(net_connection *, asf_marshal_buffer *, asf_call_context *context)
{
    return refuse(context);
}

const net_ops nmp_ops = {
    nmp_init,
    nmp_term,
    nmp_connect,
    nmp_listen,
    nmp_accept,
    nmp_send,
    nmp_recv,
    [](net_connection *, asf_buffer *, asf_call_context *context) { return refuse(context); },
    [](net_connection *, asf_buffer **, asf_call_context *context) { return refuse(context); },
    nmp_close,
    nmp_refuse_state,
    nmp_refuse_state,
    [](net_connection *, net_attribute *, asf_call_context *context) { return refuse(context); },
    [](net_connection *, void *, asf_call_context *context) { return refuse(context); },
    nmp_parse_address,
    nullptr,
    [] { return 0; },
    nmp_pipe_name,
    [](const void *, net_address *) { return -1; },
    [](net_connection *, uintptr_t, uint32_t) { return 0; },
    [](asf_association *, net_connection *) { return -1; },
    [] { return 0; },
};

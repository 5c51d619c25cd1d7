// Stands in for the message service DizOvud: a service that serves the message-mode pipe
// \\.\pipe\MorvelDizOvud.
//
// Every request is appended to <program>.requests as "<length>:<bytes>\n". The reply is the
// content of <program>.reply when that file exists, else "S". While <program>.no_pipe exists at
// the start, the service runs without a pipe.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

static std::string program_path;
static SERVICE_STATUS_HANDLE status_handle;

static void report(DWORD state)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(status_handle, &status);
}

static bool exists(const char *suffix)
{
    return GetFileAttributesA((program_path + suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
}

static std::string reply()
{
    std::string text = "S";
    if (FILE *file = std::fopen((program_path + ".reply").c_str(), "rb")) {
        char buffer[256];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return text;
}

static void serve(HANDLE pipe)
{
    char request[16384];
    DWORD length;
    while (ReadFile(pipe, request, sizeof request, &length, nullptr)) {
        if (FILE *file = std::fopen((program_path + ".requests").c_str(), "ab")) {
            std::fprintf(file, "%lu:", length);
            std::fwrite(request, 1, length, file);
            std::fputc('\n', file);
            std::fclose(file);
        }
        const std::string answer = reply();
        DWORD written;
        WriteFile(pipe, answer.data(), answer.size(), &written, nullptr);
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
}

static HANDLE new_instance()
{
    return CreateNamedPipeA("\\\\.\\pipe\\MorvelDizOvud", PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 16384, 16384, 0, nullptr);
}

static void WINAPI on_control(DWORD control)
{
    if (control != SERVICE_CONTROL_STOP)
        return;
    report(SERVICE_STOPPED);
    ExitProcess(0);
}

static void WINAPI service_main(DWORD, char **words)
{
    status_handle = RegisterServiceCtrlHandlerA(words[0], on_control);
    report(SERVICE_START_PENDING);
    if (exists(".no_pipe")) {
        report(SERVICE_RUNNING);
        Sleep(INFINITE);
    }
    HANDLE pipe = new_instance(); // before the service counts as running
    report(SERVICE_RUNNING);
    for (;;) {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED)
            std::thread(serve, pipe).detach();
        else
            CloseHandle(pipe);
        pipe = new_instance();
    }
}

int main()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    program_path = path;
    char ignored_name[] = "";
    const SERVICE_TABLE_ENTRYA table[] = {{ignored_name, service_main}, {}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// Stands in for Fenlock.exe and osagent.exe: a service that records how it was started.
//
// Each start appends "<command-line arguments>|<start arguments>" to <program>.starts. While a file
// <program>.hold_start or <program>.hold_stop exists, the service stays in that pending state.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string program_path;
static SERVICE_STATUS_HANDLE status_handle;
static HANDLE stop_requested;

static void report(DWORD state)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(status_handle, &status);
}

static void wait_while_exists(const char *suffix)
{
    while (GetFileAttributesA((program_path + suffix).c_str()) != INVALID_FILE_ATTRIBUTES)
        Sleep(20);
}

// Without the first word, which is the name of the program or service.
static std::string arguments(int count, char **words)
{
    std::string joined;
    for (int i = 1; i < count; i++)
        joined.append(i > 1 ? " " : "").append(words[i]);
    return joined;
}

static void WINAPI on_control(DWORD control)
{
    if (control != SERVICE_CONTROL_STOP)
        return;
    report(SERVICE_STOP_PENDING);
    SetEvent(stop_requested);
}

static void WINAPI service_main(DWORD count, char **words)
{
    status_handle = RegisterServiceCtrlHandlerA(words[0], on_control);
    report(SERVICE_START_PENDING);
    if (FILE *starts = std::fopen((program_path + ".starts").c_str(), "ab")) {
        std::fprintf(starts, "%s|%s\n", arguments(__argc, __argv).c_str(),
                     arguments(count, words).c_str());
        std::fclose(starts);
    }
    wait_while_exists(".hold_start");
    report(SERVICE_RUNNING);

    WaitForSingleObject(stop_requested, INFINITE);
    wait_while_exists(".hold_stop");
    report(SERVICE_STOPPED);
}

int main()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    program_path = path;
    stop_requested = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    char ignored_name[] = "";
    const SERVICE_TABLE_ENTRYA table[] = {{ignored_name, service_main}, {}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

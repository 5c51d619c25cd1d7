// vortle.exe carries the communication library whole: its import table names the socket and
// pipe calls that only the library makes.
#include "common/win_handle.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <set>
#include <string>

namespace
{

std::set<std::string> imported_names(const std::string &image_path)
{
    const module_handle image(
        LoadLibraryExA(image_path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    EXPECT_TRUE(image) << image_path;
    if (!image)
        return {};
    const auto *base = reinterpret_cast<const char *>(image.get());
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> names;
    for (const auto *dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         directory.Size && dll->Name; ++dll) {
        const auto *thunk =
            reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + dll->OriginalFirstThunk);
        for (; thunk->u1.AddressOfData; ++thunk)
            if (!(thunk->u1.Ordinal & IMAGE_ORDINAL_FLAG32))
                names.insert(reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(
                                 base + thunk->u1.AddressOfData)
                                 ->Name);
    }
    return names;
}

TEST(VortleImports, HoldTheCommunicationLibrarysCalls)
{
    const auto imported = imported_names(test::built_file("vortle.exe"));
    for (const char *name :
         {"socket", "bind", "listen", "accept", "connect", "send", "recv", "select", "setsockopt",
          "shutdown", "closesocket", "ioctlsocket", "WSAStartup", "WSACleanup", "CreateNamedPipeA",
          "ConnectNamedPipe"})
        EXPECT_TRUE(imported.contains(name)) << name;
}

} // namespace

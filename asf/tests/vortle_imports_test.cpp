// vortle.exe carries the communication library whole: its import table names the socket and
// pipe calls that only the library makes.
#include "testsupport/pe_imports.h"
#include "testsupport/process.h"

#include <gtest/gtest.h>

namespace
{

TEST(VortleImports, HoldTheCommunicationLibrarysCalls)
{
    std::set<std::string> imported;
    for (const auto &[library, names] : test::imported_names(test::built_file("vortle.exe")))
        imported.insert(names.begin(), names.end());
    for (const char *name :
         {"socket", "bind", "listen", "accept", "connect", "send", "recv", "select", "setsockopt",
          "shutdown", "closesocket", "ioctlsocket", "WSAStartup", "WSACleanup", "CreateNamedPipeA",
          "ConnectNamedPipe"})
        EXPECT_TRUE(imported.contains(name)) << name;
}

} // namespace

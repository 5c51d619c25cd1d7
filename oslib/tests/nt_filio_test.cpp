#include "oslib/oslib.h"
#include "testsupport/files.h"

#include <gmock/gmock.h>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace
{

struct NtFile : testing::Test {
    test::TempDir dir;
    const std::string path = dir / "file";
};

TEST_F(NtFile, OpenFlagsDecideWhatAWriteLeaves)
{
    const std::pair<int, const char *> cases[] = {
        {0x301, "new"},      {0x201, "new"},         {0x101, "new text"},
        {0x002, "new text"}, {0x109, "old textnew"},
    };
    for (const auto &[flags, expected] : cases) {
        test::write_file(path, "old text");
        const int file = nt_open(path.c_str(), flags);
        EXPECT_EQ(nt_write(file, "new", 3), 3);
        EXPECT_EQ(nt_close(file), 0);
        EXPECT_EQ(test::read_file(path), expected) << std::hex << flags;
    }
}

TEST_F(NtFile, ReadsAndSeeks)
{
    test::write_file(path, "0123456789");
    const int file = nt_open(path.c_str(), NT_O_RDONLY);
    char bytes[8] = {};
    EXPECT_EQ(nt_lseek(file, -3, NT_SEEK_END), 7);
    EXPECT_EQ(nt_lseek(file, -1, NT_SEEK_CUR), 6);
    EXPECT_EQ(nt_read(file, bytes, sizeof bytes), 4);
    EXPECT_STREQ(bytes, "6789");
    EXPECT_EQ(nt_read(file, bytes, sizeof bytes), 0);
    EXPECT_EQ(nt_lseek(file, 0, 3), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EINVAL);
    nt_close(file);
}

TEST_F(NtFile, EverydayFailuresAreNotReported)
{
    CaptureStdout();
    EXPECT_EQ(nt_open(path.c_str(), NT_O_RDONLY), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_ENOENT);
    EXPECT_EQ(nt_open(("**" + path).c_str(), NT_O_CREAT), -1);
    EXPECT_EQ(nt_close(0x7FF0), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EBADF);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(NtFile, OtherFailuresAreReported)
{
    test::write_file(path, "text");
    CaptureStdout();
    EXPECT_EQ(nt_open(path.c_str(), 0x501), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EEXIST);

    const int appending = nt_open(path.c_str(), NT_O_RDWR | NT_O_APPEND); // opens for writing only
    char byte;
    EXPECT_EQ(nt_read(appending, &byte, 1), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EACCES);
    nt_close(appending);
    EXPECT_THAT(GetCapturedStdout(),
                testing::MatchesRegex("CreateFile..: w32ec=80 at nt_filio.cpp:\\d+\n"
                                      "ReadFile..: w32ec=5 at nt_filio.cpp:\\d+\n"));
}

TEST_F(NtFile, Access)
{
    EXPECT_EQ(nt_access(dir.path().c_str(), 0), 0);
    EXPECT_EQ(nt_access(path.c_str(), 0), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_ENOENT);
    nt_close(nt_creat(path.c_str(), 0644));
    EXPECT_EQ(nt_access(path.c_str(), 6), 0);
    EXPECT_EQ(nt_access(path.c_str(), 3), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EACCES);
}

TEST_F(NtFile, DescriptorOneIsStandardOutput)
{
    CaptureStdout();
    EXPECT_EQ(nt_write(1, "text", 4), 4);
    EXPECT_EQ(GetCapturedStdout(), "text");
}

} // namespace

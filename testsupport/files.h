// Scratch directories and whole-file reads and writes.
#pragma once

#include <string>
#include <string_view>

namespace test
{

// A new empty directory, removed with its contents at the end of the scope.
class TempDir
{
public:
    TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir();

    const std::string &path() const { return path_; }
    // The path of `relative` inside the directory, with the platform's separators.
    std::string operator/(std::string_view relative) const;

private:
    std::string path_;
};

// Writes the bytes as they are, creating the directories on the way.
void write_file(const std::string &path, std::string_view bytes);
// The file's bytes as they are; empty when it cannot be read.
std::string read_file(const std::string &path);

// Console programs write CR LF; tests compare text with plain newlines.
std::string normalize_newlines(std::string_view text);

} // namespace test

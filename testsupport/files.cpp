#include "testsupport/files.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test
{

TempDir::TempDir()
{
    std::random_device random;
    do
        path_ = (fs::temp_directory_path() / ("t" + std::to_string(random() % 10000000))).string();
    while (!fs::create_directory(path_));
}

TempDir::~TempDir()
{
    std::error_code still_in_use;
    fs::remove_all(path_, still_in_use);
}

std::string TempDir::operator/(std::string_view relative) const
{
    return (fs::path(path_) / relative).make_preferred().string();
}

void write_file(const std::string &path, std::string_view bytes)
{
    fs::create_directories(fs::absolute(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    if (!file.write(bytes.data(), bytes.size()).flush())
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

std::string normalize_newlines(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); i++)
        if (text.substr(i, 2) != "\r\n")
            result += text[i];
    return result;
}

} // namespace test

// The files of the client runtime library below the install directory, and the order of the steps.
#include "client/setup/dll/tembrel/runtime_library.h"

#include "client/setup/dll/tembrel/export_probe.h"
#include "common/win_handle.h"

#include <sys/stat.h>

#include <cstdio>

namespace
{

constexpr char new_build_file[] = "bin\\vorqt07c.79x";
constexpr char library_file[] = "bin\\vorqt07c.dll";
constexpr char backup_file[] = "bin\\vorqt07c.72x";
constexpr char bill_of_materials_file[] = "uninstall\\uninstall.bom";
constexpr size_t longest_file_length = sizeof bill_of_materials_file - 1;

constexpr char current_build_export[] = "ThisIsTMDll";

// Looks at the file as data: an installer must not run whatever code it finds lying there.
export_probe probe_library(const std::string &path)
{
    const kernel_handle file(CreateFileA(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    if (!file)
        return export_probe::not_a_library;
    const kernel_handle mapping(
        CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    const owned_handle<void *, UnmapViewOfFile> view(
        mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr);
    if (!view)
        return export_probe::not_a_library;
    return probe_export({static_cast<const char *>(view.get()), GetFileSize(file.get(), nullptr)},
                        current_build_export);
}

// False when the library in place must not be replaced.
bool preserve_old_build(const std::string &library, const std::string &backup)
{
    if (!file_exists(library))
        return true;
    const export_probe marker = probe_library(library);
    if (marker == export_probe::missing)
        return CopyFileA(library.c_str(), backup.c_str(), FALSE);
    return marker == export_probe::found;
}

void record_library(const std::string &bill_of_materials, const char *component, long size)
{
    if (FILE *file = std::fopen(bill_of_materials.c_str(), "a")) {
        std::fprintf(file, "C=%s,S= ,F=%s,Z=%ld,X=A\n", component, library_file, size);
        std::fclose(file);
    }
}

} // namespace

replacement install_runtime_library(const std::string &install_dir, const char *component)
{
    // Without a directory the paths would lead to the root of whichever drive is current.
    const std::string prefix = install_dir + '\\';
    if (install_dir.empty() || prefix.size() + longest_file_length >= MAX_PATH)
        return replacement::failed;

    const std::string new_build = prefix + new_build_file, library = prefix + library_file;
    struct stat new_build_status;
    if (stat(new_build.c_str(), &new_build_status) != 0 ||
        !preserve_old_build(library, prefix + backup_file))
        return replacement::failed;

    const replacement outcome = copy_or_replace(new_build, library);
    if (outcome != replacement::failed)
        record_library(prefix + bill_of_materials_file, component, new_build_status.st_size);
    return outcome;
}

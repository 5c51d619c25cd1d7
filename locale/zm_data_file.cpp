// One search serves both kinds of stream; it is given the function that opens a path.
#include "locale/zm_data_file.h"

#include "locale/zm_crt_file.h"
#include "locale/zm_debug_log.h"
#include "locale/zm_text.h"

namespace
{

using path_text = zm_text<ZM_MAX_PATH_LENGTH>;
using opener = decltype(&zm_ext_fopen);

constexpr char DEFAULT_PRODUCT_DIRECTORY[] = "c:\\delvanta";

void log_attempt(bool opened, std::string_view path)
{
    // The extra 16 characters hold the longer prefix, "Could not open: ", in front of a path of
    // full length.
    zm_text<ZM_MAX_PATH_LENGTH + 16> line;
    zm_debug_log(line.add(opened ? "Opened: " : "Could not open: ").add(path).c_str());
}

zm_stream try_path(opener open, const path_text &path)
{
    // A path that did not fit counts as one that could not be opened, with no attempt and no log
    // line, so a search goes on to its next candidate.
    if (path.overflowed())
        return nullptr;
    const zm_stream stream = open(path.c_str(), "r");
    log_attempt(stream != nullptr, path.view());
    return stream;
}

// The marker is the last such byte: in a directory's name the same byte is a letter.
zm_stream try_marked(opener open, std::string_view name)
{
    const size_t marker = name.rfind(ZM_DIR_MARKER);
    path_text path;
    if (marker != name.npos)
        path.add(name.substr(0, marker)).add('\\');
    // Without a marker, npos + 1 wraps to 0, so the whole name is opened as it stands.
    return try_path(open, path.add(name.substr(marker + 1)));
}

bool is_absolute(std::string_view name)
{
    // A drive letter alone is not enough: "c:\x" is absolute, but "c:x" is not and goes through
    // the search.
    if (name.size() >= 2 && zm_ascii_alpha(name[0]) && name[1] == ':')
        name.remove_prefix(2);
    return name.starts_with('\\') || name.starts_with('/');
}

zm_stream try_directories(opener open, std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const std::string_view directory = list.substr(0, list.find(';'));
        // The last directory has no ";" after it, so the step is capped at what is left. For "a;b"
        // the steps are 2 and then 1.
        list.remove_prefix(std::min(directory.size() + 1, list.size()));
        // An empty entry, as in "a;;b", would otherwise give "\name", a path at the root of the
        // current drive.
        if (directory.empty())
            continue;
        if (const zm_stream stream = try_path(open, path_text().add(directory).add('\\').add(name)))
            return stream;
    }
    return nullptr;
}

zm_stream try_product_directory(opener open, std::string_view name, const char *subdirectory,
                                const char *version)
{
    const char *product = zm_getenv_set("DUDODAZAVUD");
    path_text base;
    base.add(product ? product : DEFAULT_PRODUCT_DIRECTORY).add("\\zmt\\").add(subdirectory);
    // The version follows the subdirectory without a separator, so it must bring any it needs. The
    // copy keeps the base unchanged for the second attempt, which leaves the version out.
    if (const zm_stream stream = try_path(open, path_text(base).add(version).add('\\').add(name)))
        return stream;
    return try_path(open, base.add('\\').add(name));
}

zm_stream search(opener open, const char *name, const char *subdirectory, const char *version)
{
    if (zm_has_dir_marker(name))
        return try_marked(open, name);

    // Just one branch runs: when ZM_PATH is set and the file is in none of its directories, the
    // product directory is not tried.
    zm_stream stream;
    if (is_absolute(name))
        stream = try_path(open, path_text().add(name));
    else if (const char *list = zm_getenv_set("ZM_PATH"))
        // A copy, because the log's own look-ups may reuse the getenv hook's buffer.
        stream = try_directories(open, path_text().add(list).view(), name);
    else
        stream = try_product_directory(open, name, subdirectory, version);
    if (!stream)
        log_attempt(false, name);
    return stream;
}

zm_stream checked(void *error_object, zm_stream stream)
{
    // On success an earlier error in the object stays as it was.
    if (!stream)
        zm_set_error(error_object, ZM_EOPEN);
    return stream;
}

} // namespace

zm_stream zm_open_data_file(void *error_object, const char *name, const char *subdirectory,
                            const char *version)
{
    return checked(error_object, search(_zm_ext_fopen, name, subdirectory, version));
}

std::FILE *zm_open_data_file_crt(void *error_object, const char *name, const char *subdirectory,
                                 const char *version)
{
    // Both openers share one stream type, so this cast is right only because zm_ext_fopen is the
    // one passed here.
    return static_cast<std::FILE *>(
        checked(error_object, search(zm_ext_fopen, name, subdirectory, version)));
}

bool zm_has_dir_marker(const char *name)
{
    return std::string_view(name).find(ZM_DIR_MARKER) != std::string_view::npos;
}

zm_stream zm_open_marked_path(void *error_object, const char *name)
{
    return checked(error_object, try_marked(_zm_ext_fopen, name));
}

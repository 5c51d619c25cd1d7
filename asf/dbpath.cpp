// The DBPATH search for a database named without a server, and the resolution of a standard-engine
// database on this host to the directory that holds it ("<name>.dbs").
//
// DBPATH is a ':'-separated list of directories and "//server/directory" elements. A drive letter
// and a colon before a '/' or '\' belong to their element, so "C:/db:/other" is two elements. The
// absolute form of a directory comes from the file system's own answer: the current directory is
// never changed, since it belongs to every thread of the process.
#include "asf/srv_lookup.h"

#include "asf/srv_chars.h"
#include "asf/srv_host.h"
#include "clientrt/environment.h"
#include "clientrt/value_helpers.h"

#include <cstring>
#include <string>

namespace
{

// Size of the working buffers for paths here; callers' own buffers may be smaller, so results pass
// through copy_text, which checks the room again.
constexpr size_t CWD_SIZE = 1026;
constexpr size_t DIR_SIZE = ASF_DATABASE_MAX + 1;

// Fails without touching out when the text and its terminator do not fit: a size of 5 takes "abcd"
// but not "abcde". Nothing is ever truncated, since a shortened path could name another directory.
bool copy_text(char *out, size_t size, const std::string &text)
{
    if (text.size() >= size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool ends_with(const std::string &text, const char *tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The tests run left to right and stop at the first mismatch, so a string shorter than three
// characters is never read past its terminator. "a:b" is no drive prefix and splits at the colon.
bool is_drive_prefix(const char *p)
{
    const char c = p[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && p[1] == ':' &&
           (p[2] == '/' || p[2] == '\\');
}

// The name with the case of its last component folded.
std::string fold_last_component(const char *name)
{
    std::string folded = name;
    // The basename points into the caller's string; only its offset carries over to the copy,
    // which is the one being folded. The name must not be null, which both callers check first.
    const size_t offset = dbpath_basename(name) - name;
    dbpath_fold_case(folded.data() + offset);
    return folded;
}

} // namespace

int dbpath_getcwd(char *buffer, size_t size)
{
    char cwd[CWD_SIZE];
    if (asf_os_getcwd(cwd, sizeof cwd) != 0)
        return -1;
    // The client's file-name converter would apply here; until there is one the name is as read.
    return copy_text(buffer, size, cwd) ? 0 : -1;
}

int32_t dbpath_fold_case(char *name)
{
    if (!name)
        return -7;
    if (client_locale()) {
        str_downshift(name);
    } else {
        // Without a client locale only A to Z change; bytes outside ASCII stay as they are.
        for (char *p = name; *p; p++)
            if (*p >= 'A' && *p <= 'Z')
                *p = static_cast<char>(*p - 'A' + 'a');
    }
    return 0;
}

// The result points into path and lives as long as it does. "C:stores" gives "stores", "/a/b"
// gives "b", and a path ending in a separator gives an empty string.
const char *dbpath_basename(const char *path)
{
    if (!path)
        return nullptr;
    const char *start = path;
    if (((start[0] >= 'A' && start[0] <= 'Z') || (start[0] >= 'a' && start[0] <= 'z')) &&
        start[1] == ':')
        start += 2;
    const char *last = asf_last_char_of(start, '/', '\\');
    return last ? last + 1 : start;
}

// Keeps two failures apart for dbpath_resolve: -1 when path is no directory or the result does not
// fit, where another way can be tried, and ASF_E_CWD when the system cannot give the full path,
// which ends the resolution.
int dbpath_absolute_dir(const char *path, char *out, size_t size)
{
    if (!path || !asf_os_is_directory(path))
        return -1;
    char full[CWD_SIZE];
    if (asf_os_full_path(path, full, sizeof full) != 0)
        return ASF_E_CWD;
    return copy_text(out, size, full) ? 0 : -1;
}

int dbpath_split(const char *path, char *directory, char *last, size_t size)
{
    const char *slash = asf_last_char_of(path, '/', 0);
    if (!slash)
        return copy_text(directory, size, ".") && copy_text(last, size, path) ? 0 : -1;
    // A slash in first place is itself the directory, so "/x" splits into "/" and "x" rather than
    // an empty directory and "x".
    const std::string dir(path, slash == path ? 1 : slash - path);
    return copy_text(directory, size, dir) && copy_text(last, size, slash + 1) ? 0 : -1;
}

int dbpath_copy_dir(char *out, size_t size, const char *text, size_t length)
{
    if (length >= size)
        return -1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return 0;
}

// A null or empty name counts as existing. A name ending in '/' is tested as a directory without
// that slash, though "/" itself is kept; for others the last component is folded and ".dbs" added,
// so "/a/Stores" tests "/a/stores.dbs".
int dbpath_dbs_exists(const char *name)
{
    if (!name || !*name)
        return 1;
    std::string path = name;
    if (path.back() == '/') {
        if (path.size() > 1)
            path.pop_back();
    } else {
        path = fold_last_component(name) + ".dbs";
    }
    return asf_os_path_exists(path.c_str()) ? 1 : 0;
}

// Tries the "<name>.dbs" directory first, then its parent, then falls back to the name as given.
// For "/a/stores" with no "/a/stores.dbs" but an existing "/a", the split gives "/a" and
// "stores.dbs", which are joined again and lose the suffix: "/a/stores". The server is always left
// empty.
int dbpath_resolve(const char *database, char *directory, char *server)
{
    if (!database || !directory || !server)
        return -1;
    server[0] = '\0';
    // An empty name means the current directory; the trailing slash keeps ".dbs" from being added
    // to it.
    std::string name = *database ? database : "./";
    const char *last_slash = asf_last_char_of(name.c_str(), '/', 0);
    const bool ends_in_slash = last_slash && last_slash[1] == '\0';
    if (!ends_in_slash)
        name += ".dbs";

    char found[CWD_SIZE];
    std::string result;
    const int absolute = dbpath_absolute_dir(name.c_str(), found, sizeof found);
    if (absolute == ASF_E_CWD)
        return -1;
    if (absolute == 0) {
        result = found;
    } else if (!ends_in_slash) {
        char dir[CWD_SIZE], last[CWD_SIZE];
        if (dbpath_split(name.c_str(), dir, last, sizeof dir) == 0 &&
            dbpath_absolute_dir(dir, found, sizeof found) == 0) {
            result = found;
            // A root directory already ends in its separator, so none is added.
            if (result.back() != '/' && result.back() != '\\')
                result += '/';
            result += last;
        } else {
            result = database;
        }
    } else {
        result = database;
    }
    if (ends_with(result, ".dbs"))
        result.resize(result.size() - 4);
    return copy_text(directory, DIR_SIZE, result) ? 0 : -1;
}

int dbpath_local_node(const asf_host_node *node, const char *database, asf_host_node *copy,
                      char *directory)
{
    // The directory is not checked here: dbpath_resolve rejects a null one, by which time the node
    // has already been copied.
    if (!node || !database || !copy)
        return -1;
    *copy = *node;
    copy->next = nullptr;
    char server[257];
    return dbpath_resolve(fold_last_component(database).c_str(), directory, server);
}

// Returns 1 with an element, 0 at the end, or a negative code. An empty element between two colons
// is returned as "", while a colon at the very end adds none.
int dbpath_next_element(const char **cursor, char *element)
{
    const char *p = *cursor;
    if (!p || !*p)
        return 0;
    const char *start = p;
    // Steps over the drive's own colon, which the loop below would take for a separator.
    if (is_drive_prefix(p))
        p += 2;
    while (*p && *p != ':')
        p++;
    const size_t length = p - start;
    *cursor = *p ? p + 1 : p;
    // The cursor has already moved past the long element, and element is left unwritten.
    if (length > ASF_DATABASE_MAX)
        return ASF_E_DBPATH_LONG;
    std::memcpy(element, start, length);
    element[length] = '\0';
    return 1;
}

// With database "stores", "/data" gives no server and "/data/stores"; "//srv/dbs" gives "srv" and
// "dbs/stores". The slash after the server is dropped, so an absolute directory there needs a
// second one: "//srv//data" gives "/data/stores".
int dbpath_element_dir(const char *element, const char *database, char *server, char *directory)
{
    server[0] = '\0';
    std::string dir = element;
    if (element[0] == '/' && element[1] == '/') {
        const char *name = element + 2;
        const char *slash = std::strchr(name, '/');
        const size_t length = slash ? slash - name : std::strlen(name);
        if (length > ASF_SERVER_NAME_MAX)
            return ASF_E_SERVER_PART;
        std::memcpy(server, name, length);
        server[length] = '\0';
        dir = slash ? slash + 1 : "";
    }
    if (dir.size() > ASF_DATABASE_MAX)
        return ASF_E_NAME_PART;
    std::string joined = database ? database : "";
    if (!dir.empty())
        joined = dir + (dir.back() == '/' ? "" : "/") + joined;
    return copy_text(directory, DIR_SIZE, joined) ? 0 : ASF_E_DBPATH_LONG;
}

int dbpath_node_skip(const asf_host_node *node, const char *database)
{
    const std::string name = database ? database : "";
    // A "qx" node on this host is left out when the database directory is not there; on another
    // host that cannot be seen from here, so the node stays.
    if (std::strcmp(node->kind, "qx") == 0 && !name.empty() && asf_is_local_host(node->host))
        return dbpath_dbs_exists(name.c_str()) ? 0 : 1;
    // Skips names with a path but no server: "/a/stores" is skipped, while "stores" and
    // "//srv/stores" are kept.
    if (std::strcmp(node->kind, "mv") == 0 || std::strcmp(node->kind, "mw") == 0)
        return !name.empty() && name.find('/') != std::string::npos && name.rfind("//", 0) != 0;
    return 0;
}

int dbpath_add_matching(void *hosts, const asf_host_node *nodes, const char *database,
                        const asf_lookup_identity *identity, asf_server_list *list, int32_t error)
{
    for (const asf_host_node *node = nodes; node; node = node->next) {
        if (dbpath_node_skip(node, database))
            continue;
        if (const int result =
                asf_entry_from_node(hosts, node, database, identity, list, nullptr, error))
            return result;
    }
    return 0;
}

// Elements are taken in order and the first non-zero result ends the search; entries already added
// stay in the list.
int dbpath_search(void *hosts, const char *database, const asf_host_node *default_nodes,
                  const asf_lookup_identity *identity, asf_server_list *list)
{
    const char *value = env_get("DBPATH");
    if (!value || !*value)
        return 0;
    const std::string path = value; // env_get's buffer is the thread's, and the hook may use it
    const char *cursor = path.c_str();
    // Ends after 100 elements or once the list is full; the count is looked at before each
    // element, not within one.
    for (int elements = 0; elements < 100 && list->count <= ASF_MAX_SERVERS - 1; elements++) {
        char element[ASF_DATABASE_MAX + 1];
        const int more = dbpath_next_element(&cursor, element);
        if (more <= 0)
            return more;
        char server[ASF_SERVER_NAME_MAX + 1], directory[DIR_SIZE];
        if (const int result = dbpath_element_dir(element, database, server, directory))
            return result;
        // Without a server the element applies to the default nodes, with the joined directory
        // standing in for the database name.
        if (!server[0]) {
            if (const int result =
                    dbpath_add_matching(hosts, default_nodes, directory, identity, list, 0))
                return result;
            continue;
        }
        asf_host_node node{};
        const int found = asf_server_lookup(hosts, server, &node);
        // An unknown server does not end the search: it gets an entry carrying the error, and the
        // later elements still get their turn. Other lookup failures do end it.
        if (found == ASF_E_NOT_FOUND) {
            asf_host_node unknown{};
            std::strcpy(unknown.name, server);
            if (const int result = asf_entry_from_node(hosts, &unknown, directory, identity, list,
                                                       server, ASF_E_UNKNOWN_SERVER))
                return result;
            continue;
        }
        if (found != 0)
            return found;
        // Makes the node a list of one, whatever chain it was copied from.
        node.next = nullptr;
        asf_host_node *members = nullptr;
        const asf_host_node *nodes = &node;
        // A group stands for its members, so their list replaces the group's own node.
        if (std::strcmp(node.connection_type, "group") == 0) {
            if (const int result = asf_read_server_entries(hosts, server, &node, &members))
                return result;
            nodes = members;
        }
        const int result =
            asf_entries_from_nodes(hosts, nodes, ASF_MAX_SERVERS, directory, identity, list,
                                   server, 0);
        // The members belong to this function and are released before the result is tested, so
        // that a failure does not leak them.
        asf_free_nodes(members);
        if (result)
            return result;
    }
    return 0;
}

// Both variables come straight from the process environment, not from the environment layer.
#include "vortle/server_attach.h"

#include "oslib/oslib.h"
#include "vortle/server_memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

int infos_path(const char *prefix, const char *suffix, char (&path)[INFOS_PATH_SIZE])
{
    const char *product_dir = std::getenv("DUDODAZAVUD");
    // A null suffix stands for the server's name: infos_open passes ".infos." and null, so a
    // server named abc gives etc/.infos.abc under the product directory.
    if (!suffix)
        suffix = std::getenv("DELVANTASERVER");
    if (!product_dir || !suffix)
        return -1;

    const std::string joined = std::string(product_dir) + "/etc/" + prefix + suffix;
    // The terminating zero needs room too, so 259 characters is the longest path accepted. The
    // copy below has no bound of its own and relies on this check.
    if (joined.size() >= sizeof path)
        return -1;
    std::strcpy(path, joined.c_str());
    return 0;
}

int infos_open(bool read_only)
{
    char path[INFOS_PATH_SIZE];
    if (infos_path(".infos.", nullptr, path) == -1)
        return -1;
    return nt_retry([&] { return nt_open(path, read_only ? NT_O_RDONLY : NT_O_RDWR); });
}

int infos_find_record(int16_t type, int16_t subtype, infos_record *record)
{
    const int file = infos_open(true);
    if (file == -1)
        return -1;
    bool found = false;
    // Testing found first keeps the matching record from being overwritten by another read. A
    // short read, at the end or on a cut-off record, ends the search.
    while (!found && nt_read(file, record, sizeof *record) == sizeof *record)
        found = record->type == type && record->subtype == subtype;
    nt_close(file);
    return found ? 0 : -1;
}

int32_t infos_get_shm_key(shm_addr *address)
{
    infos_record record;
    if (infos_find_record(INFOS_SHM_TYPE, INFOS_SHM_SUBTYPE, &record) == -1) {
        *address = -1;
        return -1;
    }
    *address = record.address;
    return record.base_key;
}

int server_shm_attach(int minimum_state)
{
    shm_addr address;
    const int32_t key = infos_get_shm_key(&address);
    if (key == -1)
        return SERVER_NOT_FOUND;
    int error = 0;
    if (mt_shm_attach_all(address ? address : SERVER_DEFAULT_ADDRESS, key, &error) == -1)
        return error ? error : SERVER_NOT_FOUND;

    // The root is null when the control block does not lie wholly inside a segment; that counts as
    // a state too low, and the attach is undone.
    server_root = server_object<const user_control_block>(shm_addr_of(mt_shm_get_usercbp()));
    if (server_root && server_root->server_state >= minimum_state)
        return 0;
    server_shm_detach();
    return SERVER_NOT_UP;
}

void server_shm_detach()
{
    // Cleared first, because it points into the memory that the next call detaches.
    server_root = nullptr;
    mt_shm_detach_all();
}

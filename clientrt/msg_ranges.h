// Which catalogue file holds which message numbers. An error code belongs where its absolute value
// does. The build reads this table too, to share catalogue/en_us.txt out among the files.
#pragma once

#include <cstdint>

enum msg_product : int32_t { MSG_CLIENT = 1, MSG_SERVER, MSG_NETWORK };

struct msg_file_range {
    msg_product product; // takes no part in the lookup
    int32_t first;
    int32_t last;
    const char *file;
};

// The first row that matches wins.
inline constexpr msg_file_range msg_file_ranges[] = {
    {MSG_NETWORK, 900, 999, "net.pmq"},
    {MSG_CLIENT, 1200, 1299, "client.pmq"}, // value routines and the catalogue itself
    {MSG_SERVER, 1590, 1599, "server.pmq"}, // alarms
    {MSG_NETWORK, 5000, 5009, "csm.pmq"},
    {MSG_SERVER, 12800, 12899, "server.pmq"}, // users and the UID map
    {MSG_NETWORK, 14500, 14599, "csm.pmq"},
    {MSG_SERVER, 16000, 16999, "server.pmq"}, // shared memory and threads
    {MSG_SERVER, 19000, 19999, "server.pmq"}, // the same, and assertion reports
    {MSG_CLIENT, 23100, 23199, "client.pmq"}, // locale set-up
    {MSG_NETWORK, 25500, 25599, "net.pmq"},
    {MSG_NETWORK, 27000, 27099, "net.pmq"},
    {MSG_NETWORK, 28080, 28099, "csm.pmq"},
    {MSG_CLIENT, 32765, 32766, "client.pmq"}, // the two texts about missing texts
    {MSG_SERVER, 35500, 35599, "server.pmq"}, // alarms
    {MSG_CLIENT, 1, 79699, "general.pmq"},
};

// Null when no row matches.
constexpr const msg_file_range *msg_range_of(int32_t number)
{
    const int64_t magnitude = number < 0 ? -int64_t{number} : number;
    for (const msg_file_range &range : msg_file_ranges)
        if (magnitude >= range.first && magnitude <= range.last)
            return &range;
    return nullptr;
}

// The servers installed on this machine. These functions open their keys with full access.
#pragma once

#include "clientrt/registry/reg_keys.h"

#include <cstddef>

// A text that the registry does not give reads "<Unknown>".
struct server_info_texts {
    char product_dir[255]; // DUDODAZAVUD
    char config_file[255]; // MVCONFIG
    char host_file[255];   // DELVANTASQLHOSTS
    char reserved[64];
    char host[19]; // of the server's SQLHOSTS entry
};
static_assert(sizeof(server_info_texts) == 848 && offsetof(server_info_texts, host) == 829);

struct server_info_record {
    int32_t words[5]; // set to 0, -1, -1, untouched, -1
    server_info_texts texts;
};
static_assert(sizeof(server_info_record) == 868 && offsetof(server_info_record, texts) == 20);

struct dv_server_info_record {
    int32_t words[6]; // set to 0, 1, -1, untouched, -1, -1
    server_info_texts texts;
};
static_assert(sizeof(dv_server_info_record) == 872 && offsetof(dv_server_info_record, texts) == 24);

extern "C" {

// One name a line. Returns 1, or 234 when some did not fit, or 0 when there is no list to read.
int32_t DlvtGetInstalledServerNames(char *buffer, int32_t size, int32_t *count);

// 1 when the server's product directory was read, else 0.
int32_t DlvtGetDlvtDirForServer(const char *server, char *buffer, int32_t size);

// The record is filled as far as it can be, whatever the result: REG_NO_KEY for an unknown server,
// 234 when a text is too long. A server need not have an SQLHOSTS entry on this machine.
int32_t DlvtGetServerInfo(const char *server, server_info_record *record);
int32_t dvDlvtGetServerInfo(const char *server, dv_server_info_record *record);
}

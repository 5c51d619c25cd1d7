// The environment settings in the registry of the server that DELVANTASERVER names.
#pragma once

#include "clientrt/registry/reg_keys.h"

#include <cstddef>

// Each field holds the registry value of the same name, or of the name beside it.
struct dlvt_env_record {
    char server[19]; // DELVANTASERVER
    char dbtemp[129];
    char dbdate[6];
    char dblang[19];
    char dbprint[81];
    char dbtime[81];
    char dbmoney[19];
    char delimident;       // one letter, stored in lower case
    char product_dir[255]; // DUDODAZAVUD
    char *dbpath;          // null when empty; a read puts the text behind the record
    char *dbspacetemp;     // null when empty; a read puts the text behind the record
    char dbnls[3];
    char collchar[3];
    char lang[81];
    char lc_collate[81];
    char lc_ctype[81];
    char lc_monetary[81];
    char lc_numeric[81];
    char lc_time[81];
    char connect_retries[4]; // DELVANTACONRETRY
    char connect_time[4];    // DELVANTACONTIME
    char dbvclose[5];        // only its first letter is stored, in lower case
    char reserved_a[3][19];
    char reserved_b[2];
    char reserved_c[2][19];
    char unused_a[19];
    char sqlhosts[255]; // DELVANTASQLHOSTS
    char fet_buf_size[6];
    char dbcentury[2];
    char optofc[2];
    char client_locale[129];
    char db_locale[129];
    char optcompind[2];
    char zm_date[24];
    char dbalsbc[2];
    char dbasciibc[2];
    char dbapicode[24];
    char zmt8bitfsys[2];
    char dbblobbuf[9];
    char nosortindex[2];
    char dbupspace[12];
    char pdqpriority[4];
    char stack_size[6]; // DELVANTASTACKSIZE
    char psort_nprocs[5];
    char subqcachesz[5];
    char unused_b[257];
};
static_assert(sizeof(dlvt_env_record) == 2120);
static_assert(offsetof(dlvt_env_record, delimident) == 354);
static_assert(offsetof(dlvt_env_record, dbpath) == 612);
static_assert(offsetof(dlvt_env_record, dbnls) == 620);
static_assert(offsetof(dlvt_env_record, dbvclose) == 1120);
static_assert(offsetof(dlvt_env_record, reserved_b) == 1182);
static_assert(offsetof(dlvt_env_record, sqlhosts) == 1241);
static_assert(offsetof(dlvt_env_record, subqcachesz) == 1858);

// Enlarges a record as realloc does.
using dlvt_reallocator = void *(*)(void *record, size_t size);

extern "C" {

// Reads or writes the whole record; the first value that fails ends the transfer. A read may move
// the record, and returns 14 when `reallocate` fails.
int32_t DlvtRegEnv(reg_key root, int32_t mode, dlvt_env_record **record,
                   dlvt_reallocator reallocate);

// One value, as reg_value_by_name reads it. A null buffer asks for the size.
int32_t DlvtRegGetEnv(reg_key root, const char *name, char *buffer, uint32_t *size);

// Every value, as a packed list of NAME=value.
int32_t DlvtRegGetEnvEnum(reg_key root, char *buffer, uint32_t *size, uint32_t *count);

// Writes `count` consecutive NAME=value strings. An empty value deletes.
int32_t DlvtRegSetEnv(reg_key root, const char *strings, int32_t count);
}

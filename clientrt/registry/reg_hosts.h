// The server entries under SQLHOSTS and OSAHOSTS, and their groups. A group is an entry whose
// protocol is "group"; the names of its subkeys are those of its members, which are entries too.
//
// `machine` may be null or empty for this one, which also stands in for a machine that is
// unavailable or whose key cannot be opened. `kind` is REG_KIND_SQLHOSTS or REG_KIND_OSAHOSTS.
#pragma once

#include "clientrt/registry/reg_keys.h"

#include <cstddef>

constexpr size_t SQLHOSTS_FIELD_SIZE = 19;

template <size_t OptionsSize> struct sqlhosts_record {
    char name[SQLHOSTS_FIELD_SIZE]; // of the entry's subkey
    char host[SQLHOSTS_FIELD_SIZE];
    char service[SQLHOSTS_FIELD_SIZE];
    char protocol[SQLHOSTS_FIELD_SIZE];
    char options[OptionsSize];
};
using sqlhosts_entry = sqlhosts_record<256>;
using sqlhosts_short_entry = sqlhosts_record<20>;
static_assert(sizeof(sqlhosts_entry) == 332 && offsetof(sqlhosts_entry, options) == 76);
static_assert(sizeof(sqlhosts_short_entry) == 96 && offsetof(sqlhosts_short_entry, options) == 76);

extern "C" {

// Reads, writes or deletes entries by their names. The first failure ends a read or a write.
// Deleting tries them all, takes a group's member list with it, and accepts a missing entry.
int32_t DlvtRegSqlHostsEx(const char *machine, int32_t mode, char kind, int32_t count,
                          sqlhosts_entry *entries);

// The same for one short entry, whose options are cut to fit.
int32_t DlvtRegSqlHosts(const char *machine, int32_t mode, char kind, sqlhosts_short_entry *entry);

// The entries' names as a packed list.
int32_t DlvtRegSqlHostsEnum(const char *machine, char kind, char *buffer, uint32_t *size,
                            uint32_t *count);

// The number of groups in SQLHOSTS, and their names as a packed list. An entry whose protocol
// cannot be read ends the scan with that error.
int32_t DlvtRegNoGroups(const char *machine, uint32_t *count);
int32_t DlvtRegGroupsEnum(const char *machine, char *buffer, uint32_t *size, uint32_t *count);
}

// `hosts` is the open SQLHOSTS key.
int reg_is_group(reg_key hosts, const char *name);
uint32_t reg_group_member_count(reg_key hosts, const char *name);

// Reads up to *count members and stores how many it read; a member without an entry is left out.
// REG_BAD_REQUEST when there is no such group or no member; 234 when a field or a member did not
// fit.
int32_t reg_group_members(reg_key hosts, const char *group, sqlhosts_short_entry *members,
                          uint32_t *count);

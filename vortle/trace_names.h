// The names that the utility gives to trace levels, components and features.
#pragma once

#include <string_view>

enum trace_level : unsigned { TRACE_OFF, TRACE_LITE, TRACE_MED, TRACE_HEAVY, TRACE_NAMED_LEVELS };
extern const char *const trace_level_names[TRACE_NAMED_LEVELS];

struct trace_name {
    const char *name; // null ends a table
    int id;
};
extern const trace_name trace_components[];
extern const trace_name trace_features[];

int trace_name_lookup(std::string_view name, const trace_name *table); // -1 when unknown
const char *trace_id_name(int id, const trace_name *table);            // empty when unknown

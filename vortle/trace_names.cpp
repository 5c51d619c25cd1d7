#include "vortle/trace_names.h"

const char *const trace_level_names[TRACE_NAMED_LEVELS] = {"off", "lite", "med", "heavy"};

const trace_name trace_components[] = {
    {"VRF_TEST_C", 1},      {"VRF_BFR_MGR", 2},    {"VRF_LCK_MGR", 3},    {"VRF_ACC_MGR", 4},
    {"VRF_XN_MGR", 5},      {"VRF_CMPLR", 6},      {"VRF_OPTMZR", 7},     {"VRF_TREE_GEN", 8},
    {"VRF_OPRTR", 9},       {"VRF_MDM", 10},       {"VRF_RQM", 11},       {"VRF_RGM", 12},
    {"VRF_SCH", 13},        {"VRF_DFM", 14},       {"VRF_XMF", 15},       {"VRF_BUM", 16},
    {"VRF_XBAR", 17},       {"VRF_SKELM", 18},     {"VRF_SORT", 19},      {"VRF_SHMEM", 20},
    {"VRF_ASF", 21},        {"VRF_TLI", 22},       {"VRF_MUTEX", 23},     {"VRF_SOCKETS", 24},
    {"VRF_HDR", 25},        {"VRF_C_GFI", 26},     {"VRF_IDXBUILD", 27},  {"VRF_EX", 28},
    {"VRF_TEMP_COMP", 29},  {"VRF_GENPG", 30},     {"VRF_AM", 31},        {"VRF_SAPI", 32},
    {"VRF_ELM", 33},        {"VRF_RSAM_MISC", 34}, {"VRF_BLOB", 35},      {"VRF_MVCHECK", 36},
    {"VRF_RSAMACCESS", 37}, {"VRF_SBLOB", 38},     {"VRF_TIMESTAMP", 39}, {"VRF_ARCBU", 40},
    {"VRF_CDR_RQM", 41},    {"VRF_CDRIF_NIF", 42}, {"VRF_CDR_DBX", 43},   {"VRF_CDR_DSS", 44},
    {"VRF_CDR_GCC", 45},    {"VRF_CDR_GRP", 46},   {"VRF_CDR_NIF", 47},   {"VRF_CDR_QUE", 48},
    {"VRF_CDR_RMM", 49},    {"VRF_CDR_NET", 50},   {"VRF_CDR_SMAN", 51},  {"VRF_CDR", 52},
    {"VRF_SQERR", 53},      {"VRF_expr", 54},      {"VRF_SQL", 55},       {nullptr, 0},
};

// VRF_INFO and VRF_ARGS are two names for one feature.
const trace_name trace_features[] = {
    {"VRF_TEST_F", 1},      {"VRF_MEM", 2},
    {"VRF_CALL", 3},        {"VRF_MSG", 4},
    {"VRF_TRANS", 5},       {"VRF_PRED", 6},
    {"VRF_CNTRL", 7},       {"VRF_ERR", 8},
    {"VRF_EVENT", 9},       {"VRF_SYSCALLS", 10},
    {"VRF_RESULT", 11},     {"VRF_F_GFI", 12},
    {"VRF_PLAN", 13},       {"VRF_TEMP_FEATURE", 14},
    {"VRF_INFO", 15},       {"VRF_ARGS", 15},
    {"VRF_DEBUG", 16},      {"VRF_LLBUFF", 17},
    {"VRF_PASS", 18},       {"VRF_TRANX", 19},
    {"VRF_DB", 20},         {"VRF_MEMP", 21},
    {"VRF_CDR_CALL", 22},   {"VRF_CDR_CLOSE", 23},
    {"VRF_CDR_UPDATE", 24}, {"VRF_CDR_ERROR", 25},
    {"VRF_CDR_INIT", 26},   {"VRF_CDR_INTERNAL", 27},
    {"VRF_CDR_TRACK", 28},  {"VRF_CDR_UT", 29},
    {"VRF_CDR_SES", 30},    {"VRF_USEC", 31},
    {"VRF_RSAMCALL", 32},   {nullptr, 0},
};

int trace_name_lookup(std::string_view name, const trace_name *table)
{
    for (; table->name; table++)
        if (name == table->name)
            return table->id;
    return -1;
}

const char *trace_id_name(int id, const trace_name *table)
{
    for (; table->name; table++)
        if (id == table->id)
            return table->name;
    return "";
}

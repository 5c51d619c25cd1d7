// The names behind the string ids.
#include "clientrt/registry/reg_strings.h"

const char *reg_string(int32_t id)
{
    static constexpr struct {
        int32_t id;
        const char *text;
    } strings[] = {
        {1, "Software"},
        {2, "Delvanta"},
        {3, "DUDODAZAVUD"},
        {4, "DELVANTASERVER"},
        {9, "DELIMIDENT"},
        {10, "DBDATE"},
        {11, "DBMONEY"},
        {12, "DBLANG"},
        {13, "DBTEMP"},
        {14, "DBTIME"},
        {15, "DBSPACETEMP"},
        {16, "DBPATH"},
        {17, "DELVANTACONRETRY"},
        {18, "DELVANTACONTIME"},
        {20, "HOST"},
        {21, "USER"},
        {22, "PASSWORD"},
        {23, "SERVICE"},
        {24, "PROTOCOL"},
        {25, "PROTOCOLS"},
        {26, "DBVCLOSE"},
        {27, "PASSWORDFLAG"},
        {30, "DBNLS"},
        {31, "COLLCHAR"},
        {32, "LANG"},
        {33, "LC_COLLATE"},
        {34, "LC_CTYPE"},
        {35, "LC_MONETARY"},
        {36, "LC_NUMERIC"},
        {37, "LC_TIME"},
        {38, "DBPRINT"},
        {39, "DELVANTASQLHOSTS"},
        {40, "SQLHOSTS"},
        {41, "netrc"},
        {42, "OPTIONS"},
        {43, "FET_BUF_SIZE"},
        {44, "DBCENTURY"},
        {45, "OPTOFC"},
        {46, "OSAHOSTS"},
        {47, "CLIENT_LOCALE"},
        {48, "DB_LOCALE"},
        {51, "OPTCOMPIND"},
        {52, "ZM_DATE"},
        {53, "DBALSBC"},
        {54, "DBASCIIBC"},
        {55, "DBAPICODE"},
        {56, "ZMT8BITFSYS"},
        {57, "DBBLOBBUF"},
        {58, "NOSORTINDEX"},
        {59, "DBUPSPACE"},
        {60, "PDQPRIORITY"},
        {61, "DELVANTASTACKSIZE"},
        {62, "PSORT_NPROCS"},
        {63, "SUBQCACHESZ"},
    };
    for (const auto &string : strings)
        if (string.id == id)
            return string.text;
    return nullptr;
}

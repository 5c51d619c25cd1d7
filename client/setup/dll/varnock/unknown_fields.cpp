// The exports that switch the record matcher's collection of unknown field names and fetch them.
#include "client/setup/dll/varnock/record_query.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

int __stdcall DLLSetBuildListOfUnknownFieldsFlag(int on)
{
    qgrep_collect_unknown_fields(on != 0);
    return 1;
}

int __stdcall DLLGetListOfUnknownFields(char *buffer)
{
    copy_text(buffer, unknown_fields_size, qgrep_unknown_fields());
    return 1;
}

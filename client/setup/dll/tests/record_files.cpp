#include "client/setup/dll/tests/record_files.h"

namespace test
{

std::string record_file(const std::vector<Record> &records, RecordFileStyle style)
{
    std::string file;
    for (const Record &record : records) {
        for (size_t i = 0; i < record.size(); i++) {
            if (i > 0)
                file += ',';
            if (i > 0 && style.fields_per_line > 0 && i % style.fields_per_line == 0)
                file += "\\" + std::string(style.line_end);
            file += record[i];
        }
        file += style.line_end;
    }
    return file;
}

std::string uninstall_line(std::string_view component, std::string_view file, long size,
                           std::string_view second)
{
    return "C=" + std::string(component) + ",S=" + std::string(second) + ",F=" + std::string(file) +
           ",Z=" + std::to_string(size) + ",X=A\n";
}

std::string generated_bom(size_t count)
{
    std::string file;
    for (size_t i = 0; i < count; i++)
        file += "component=c" + std::to_string(i % 10) + ",size=" + std::to_string(i) +
                ",file=dir\\f" + std::to_string(i) + ".dll\n";
    return file;
}

} // namespace test

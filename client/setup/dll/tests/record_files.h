// Files of the record matcher for the tests: component files, bills of materials and uninstall
// bills of materials, generated from readable tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test
{

// One record; each field a "name=value" text.
using Record = std::vector<std::string>;

struct RecordFileStyle {
    std::string_view line_end = "\n";
    // When not 0, a record is broken into continuation lines after this many fields.
    size_t fields_per_line = 0;
};

std::string record_file(const std::vector<Record> &records, RecordFileStyle style = {});

// A line of the uninstall bill of materials as the custom action writes it, its end included.
std::string uninstall_line(std::string_view component, std::string_view file, long size,
                           std::string_view second = " ");

// A bill of materials of `count` lines "component=c<i mod 10>,size=<i>,file=dir\f<i>.dll".
std::string generated_bom(size_t count);

} // namespace test

// Follows the headers of a Portable Executable file to its table of exported names. Every read is
// checked against the file's size.
#include "client/setup/dll/tembrel/export_probe.h"

#include <cstdint>
#include <cstring>

namespace
{

// Offsets of fields: in the file, then from the "PE" signature,
constexpr size_t signature_offset_field = 0x3C;
constexpr size_t section_count_field = 6;
constexpr size_t optional_header_size_field = 20;
constexpr size_t optional_header = 24;
constexpr size_t directory_count_field = optional_header + 92;
constexpr size_t export_directory_field = optional_header + 96;
// in a section header,
constexpr size_t section_address_field = 12;
constexpr size_t section_data_size_field = 16;
constexpr size_t section_data_offset_field = 20;
constexpr size_t section_header_size = 40;
// and in the export directory.
constexpr size_t name_count_field = 24;
constexpr size_t name_table_field = 32;

constexpr uint16_t dos_signature = 0x5A4D;    // "MZ"
constexpr uint32_t pe_signature = 0x00004550; // "PE\0\0"
constexpr uint16_t magic_32_bit = 0x10B;
constexpr unsigned max_sections = 96; // the loader's own limit

struct damaged_file {
};

std::string_view from(std::string_view bytes, size_t offset)
{
    if (offset > bytes.size())
        throw damaged_file{};
    return bytes.substr(offset);
}

template <typename Word> Word field(std::string_view bytes, size_t offset)
{
    Word word;
    if (from(bytes, offset).size() < sizeof word)
        throw damaged_file{};
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

class library_image
{
public:
    explicit library_image(std::string_view file)
        : file_(file), headers_(from(file, field<uint32_t>(file, signature_offset_field))),
          section_count_(field<uint16_t>(headers_, section_count_field))
    {
        if (field<uint16_t>(file, 0) != dos_signature ||
            field<uint32_t>(headers_, 0) != pe_signature ||
            field<uint16_t>(headers_, optional_header) != magic_32_bit ||
            section_count_ > max_sections)
            throw damaged_file{};
    }

    bool exports(std::string_view name) const
    {
        if (field<uint32_t>(headers_, directory_count_field) == 0)
            return false;
        const auto directory_address = field<uint32_t>(headers_, export_directory_field);
        if (directory_address == 0)
            return false;

        const std::string_view directory = at_address(directory_address);
        const auto name_count = field<uint32_t>(directory, name_count_field);
        for (uint32_t i = 0; i < name_count; i++) {
            const std::string_view table = at_address(field<uint32_t>(directory, name_table_field));
            const std::string_view text = at_address(field<uint32_t>(table, i * sizeof(uint32_t)));
            if (text.starts_with(name) && field<char>(text, name.size()) == '\0')
                return true;
        }
        return false;
    }

private:
    // The file's bytes from the place that a loaded image would have at this relative address.
    std::string_view at_address(uint32_t address) const
    {
        const std::string_view sections =
            from(headers_, optional_header + field<uint16_t>(headers_, optional_header_size_field));
        for (unsigned i = 0; i < section_count_; i++) {
            const std::string_view section = from(sections, i * section_header_size);
            const auto start = field<uint32_t>(section, section_address_field);
            if (address >= start &&
                address - start < field<uint32_t>(section, section_data_size_field))
                return from(from(file_, field<uint32_t>(section, section_data_offset_field)),
                            address - start);
        }
        throw damaged_file{};
    }

    std::string_view file_;
    std::string_view headers_; // from the "PE" signature on
    unsigned section_count_;
};

} // namespace

export_probe probe_export(std::string_view file, std::string_view name)
try {
    return library_image(file).exports(name) ? export_probe::found : export_probe::missing;
} catch (const damaged_file &) {
    return export_probe::not_a_library;
}

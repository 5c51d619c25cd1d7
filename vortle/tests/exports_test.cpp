// Other programs bind vortle.exe's functions by name, so its export table is checked against the
// export lists. The build passes their paths in EXPORT_LISTS.
#include "testsupport/files.h"
#include "testsupport/pe_exports.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <cstring>
#include <sstream>

static std::set<std::string> listed_names()
{
    std::set<std::string> names;
    for (const char *path : {EXPORT_LISTS}) {
        std::istringstream list(test::read_file(path));
        EXPECT_FALSE(list.str().empty()) << path;
        for (std::string line; std::getline(list, line);) {
            std::istringstream fields(line.substr(0, line.find('#')));
            if (std::string name, bytes, form; fields >> name >> bytes >> form)
                names.insert(form == "decorated" ? "_" + name + "@" + bytes : name);
        }
    }
    return names;
}

static std::set<std::string> without(std::set<std::string> names,
                                     const std::set<std::string> &others)
{
    std::erase_if(names, [&](const std::string &name) { return others.contains(name); });
    return names;
}

TEST(VortleExports, AreExactlyTheListedNames)
{
    const auto exported = test::exported_names(test::built_file("vortle.exe"));
    EXPECT_THAT(without(listed_names(), exported), testing::IsEmpty()) << "not exported";
    EXPECT_THAT(without(exported, listed_names()), testing::IsEmpty()) << "not listed";
    // Spelled out, in case the build and this test misread the lists in the same way.
    for (const char *name : {"_zm_lc_load@16", "_zm_ext_fgets@12", "__zm_ext_fgets@12", "_zm_cv_mconv@28",
                             "_zm_wcscat@8", "__dlv_zm_mbsncat@24"})
        EXPECT_TRUE(exported.contains(name)) << name;
}

// A 64-bit system gives such a program 4 GB of addresses, where larger dumps fit.
TEST(VortleImage, IsLargeAddressAware)
{
    const std::string image = test::read_file(test::built_file("vortle.exe"));
    ASSERT_GT(image.size(), 0x40u);
    uint32_t pe_offset;
    std::memcpy(&pe_offset, image.data() + 0x3C, sizeof pe_offset);
    ASSERT_LT(pe_offset + 24, image.size());
    uint16_t characteristics;
    std::memcpy(&characteristics, image.data() + pe_offset + 22, sizeof characteristics);
    EXPECT_NE(characteristics & 0x20, 0); // IMAGE_FILE_LARGE_ADDRESS_AWARE
}

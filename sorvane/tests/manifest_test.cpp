// The manifest reader: how rows expand, and the mistakes that it must stop before the resource
// compiler or the tests see them.
#include "sorvane/sorvane.h"

#include <gmock/gmock.h>

namespace
{

using sorvane::Kind;
using sorvane::ResourceId;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

TEST(Manifest, ExpandsRowsAndGivesStringsTheirBlocks)
{
    sorvane::Manifest manifest;
    ASSERT_EQ(read_manifest("# kind lang count ids family\r\n"
                            "\n"
                            "dialog  1033  4    10..20   Spread  over a range\r\n"
                            "dialog  4105  1    PRINT    Named\n"
                            "string  1033  3    15..17   Across two blocks\n"
                            "icon    1033  3    1..3     Images\n"
                            "icon_group 1033 1x2 7       Two\n"
                            "icon_group 1033 1x1 9       One",
                            manifest),
              "");
    ASSERT_EQ(manifest.rows.size(), 6u);
    const sorvane::Row &spread = manifest.rows[0];
    EXPECT_EQ(spread.line, 3);
    EXPECT_EQ(spread.kind, Kind::dialog);
    EXPECT_EQ(spread.family, "Spread  over a range");
    EXPECT_THAT(spread.ids, ElementsAre(ResourceId{10, ""}, ResourceId{13, ""}, ResourceId{16, ""},
                                        ResourceId{20, ""}));
    EXPECT_THAT(manifest.rows[1].ids, ElementsAre(ResourceId{0, "PRINT"}));
    EXPECT_EQ(manifest.rows[1].language, sorvane::english_canada);
    EXPECT_EQ(manifest.rows[4].images_each, 2u);

    std::vector<std::string> resources;
    for (const sorvane::Resource &resource : sorvane::resources(manifest))
        resources.push_back(resource.type.text() + " " + resource.name.text() + " " +
                            std::to_string(resource.language));
    EXPECT_THAT(resources,
                UnorderedElementsAre("3 1 1033", "3 2 1033", "3 3 1033", "5 10 1033", "5 13 1033",
                                     "5 16 1033", "5 20 1033", "5 PRINT 4105", "6 1 1033",
                                     "6 2 1033", "14 7 1033", "14 9 1033"));
}

TEST(Manifest, RefusesRowsThatCannotBeBuiltOrMatched)
{
    const std::pair<const char *, const char *> cases[] = {
        {"widget 1033 1 5 x", "line 1: no such kind of resource"},
        {"dialog 1031 1 5 x", "line 1: the language is 1033 or 4105"},
        {"dialog 1033 1 5", "line 1: expected kind, language, count, identifiers and family"},
        {"dialog 1033 0 5 x", "line 1: expected a count from 1 to 65535"},
        {"dialog 1033 1 0 x", "line 1: expected an identifier from 1 to 65535, a range or a name"},
        {"dialog 1033 2 5 x", "line 1: one identifier is one resource"},
        {"dialog 1033 4 1..3 x",
         "line 1: a range holds from two resources to one for each of its identifiers"},
        {"dialog 1033 2 9..3 x",
         "line 1: expected a range FIRST..LAST of identifiers from 1 to 65535"},
        {"dialog 1033 2 1..70000 x",
         "line 1: expected a range FIRST..LAST of identifiers from 1 to 65535"},
        {"menu 1033 1 MAIN x", "line 1: resources of this kind have numbers"},
        {"dialog 1033 2 MAIN x", "line 1: a name is one resource"},
        {"dialog 1033 1 5 a\n\ndialog 1033 2 4..5 b", "line 3: this identifier is already taken"},
        {"string 1033 1 16 a\nstring 4105 1 31 b",
         "line 2: a string table block of these strings has another language"},
        {"string 1033 1 15 a\nstring 4105 1 16 b", ""},
        {"helpmap 1033 1 7 x", "line 1: no dialog of this identifier and language"},
        {"dialog 4105 1 7 x\ndlginit 1033 1 7 x",
         "line 2: no dialog of this identifier and language"},
        {"cursor_group 1033 2 9..10 y", "line 1: a group count is GROUPSxIMAGES"},
        {"cursor 1033 3 1..3 x\ncursor_group 1033 1x2 9 y",
         "line 1: the groups hold another number of images than these rows give"},
        {"icon 1033 3 1..3 x\ncursor_group 1033 1x3 9 y",
         "line 1: the groups hold another number of images than these rows give"},
        {"icon_group 1033 1x1 9 y",
         "line 1: the groups hold another number of images than these rows give"},
    };
    for (const auto &[text, problem] : cases) {
        sorvane::Manifest manifest;
        EXPECT_EQ(read_manifest(text, manifest), problem) << text;
    }
}

} // namespace

#include "clientrt/registry/reg_strings.h"
#include "clientrt/tests/private_registry.h"

#include <cstring>
#include <functional>

using namespace std::string_literals;

namespace
{

const HKEY root = HKEY_LOCAL_MACHINE;

// Every fixed field that is stored as it stands: offset, size and string id.
constexpr struct {
    size_t offset, size;
    int32_t id;
} plain_fields[] = {
    {0, 19, 4},     {19, 129, 13}, {148, 6, 10},    {154, 19, 12},   {173, 81, 38},
    {254, 81, 14},  {335, 19, 11}, {355, 255, 3},   {620, 3, 30},    {623, 3, 31},
    {626, 81, 32},  {707, 81, 33}, {788, 81, 34},   {869, 81, 35},   {950, 81, 36},
    {1031, 81, 37}, {1112, 4, 17}, {1116, 4, 18},   {1241, 255, 39}, {1496, 6, 43},
    {1502, 2, 44},  {1504, 2, 45}, {1506, 129, 47}, {1635, 129, 48}, {1764, 2, 51},
    {1766, 24, 52}, {1790, 2, 53}, {1792, 2, 54},   {1794, 24, 55},  {1818, 2, 56},
    {1820, 9, 57},  {1829, 2, 58}, {1831, 12, 59},  {1843, 4, 60},   {1847, 6, 61},
    {1853, 5, 62},  {1858, 5, 63},
};

size_t requested_size;

void *move_record(void *record, size_t size)
{
    requested_size = size;
    void *moved = std::memcpy(std::malloc(size), record, sizeof(dlvt_env_record));
    std::free(record);
    return moved;
}

class RegEnvironment : public PrivateRegistry
{
protected:
    ~RegEnvironment() override { std::free(record); }

    char *at(size_t offset) { return reinterpret_cast<char *>(record) + offset; }
    int32_t transfer(int32_t mode) { return DlvtRegEnv(root, mode, &record, move_record); }

    static Listing get(const char *name, uint32_t size)
    {
        return listing(size, [name](char *buffer, uint32_t *size, uint32_t *) {
            return DlvtRegGetEnv(root, name, buffer, size);
        });
    }
    static Listing get_all(uint32_t size)
    {
        return listing(size, std::bind_front(DlvtRegGetEnvEnum, root));
    }

    const test::ScopedEnv server{"DELVANTASERVER", "alpha"};
    const test::RegistryKey key = product / "Morvel\\alpha\\Environment";
    dlvt_env_record *record = static_cast<dlvt_env_record *>(std::calloc(1, sizeof *record));
};

TEST_F(RegEnvironment, AFullRecordRoundTrips)
{
    for (const auto &field : plain_fields)
        std::memset(at(field.offset), '0' + field.id, field.size - 1);
    record->delimident = 'Y';
    std::strcpy(record->dbvclose, "NO");
    char path[] = "//one://two", spaces[] = "temp";
    record->dbpath = path;
    record->dbspacetemp = spaces;
    ASSERT_EQ(transfer(REG_MODE_WRITE), 0);
    EXPECT_EQ(key.raw("DELIMIDENT", REG_SZ), "y\0"s);
    EXPECT_EQ(key.text("DBVCLOSE"), "n");
    EXPECT_EQ(key.text("DBPATH"), path);

    std::memset(record, '~', sizeof *record);
    ASSERT_EQ(transfer(REG_MODE_READ), 0);
    for (const auto &field : plain_fields) {
        const std::string text(field.size - 1, '0' + field.id);
        EXPECT_EQ(key.text(reg_string(field.id)), text);
        EXPECT_EQ(at(field.offset), text);
    }
    EXPECT_EQ(record->delimident, 'y');
    EXPECT_STREQ(record->dbvclose, "n");
    EXPECT_EQ(requested_size, 2122 + sizeof path + sizeof spaces);
    EXPECT_EQ(record->dbpath, at(2120));
    EXPECT_EQ(record->dbspacetemp, at(2121 + sizeof path));
    EXPECT_STREQ(record->dbpath, path);
    EXPECT_STREQ(record->dbspacetemp, spaces);
    for (const size_t last_reserved_byte : {1143, 1162, 1181, 1183, 1202, 1221})
        EXPECT_EQ(*at(last_reserved_byte), '\0');
}

TEST_F(RegEnvironment, EmptyFieldsAreMissingValues)
{
    key.set("DBDATE", "MDY4/");
    key.set("DBPATH", "old");
    ASSERT_EQ(transfer(REG_MODE_WRITE), 0);
    EXPECT_EQ(get_all(9), (Listing{0, "|", 1, 0}));

    std::strcpy(record->dbdate, "stale");
    EXPECT_EQ(DlvtRegEnv(root, REG_MODE_READ, &record, nullptr), 0);
    EXPECT_STREQ(record->dbdate, "");

    set_unterminated(key, "DBSPACETEMP", "only");
    ASSERT_EQ(transfer(REG_MODE_READ), 0);
    EXPECT_EQ(record->dbpath, nullptr);
    EXPECT_EQ(record->dbspacetemp, at(2121));
    EXPECT_STREQ(record->dbspacetemp, "only");
}

TEST_F(RegEnvironment, TheFirstFailureEndsATransfer)
{
    key.set("DBPATH", "path");
    key.set("DBLANG", "german");
    key.set("DBDATE", "too long");
    EXPECT_EQ(transfer(REG_MODE_READ), 234);
    EXPECT_STREQ(record->dblang, "");

    std::memset(record->dbdate, 'x', sizeof record->dbdate);
    EXPECT_EQ(transfer(REG_MODE_WRITE), 87);
    EXPECT_EQ(key.text("DBLANG"), "german");

    key.remove_value("DBDATE");
    EXPECT_EQ(
        DlvtRegEnv(root, REG_MODE_READ, &record, [](void *, size_t) -> void * { return nullptr; }),
        14);
    EXPECT_STREQ(record->dblang, "german");
}

TEST_F(RegEnvironment, RefusesBadArgumentsAndMissingKeys)
{
    EXPECT_EQ(transfer(REG_MODE_DELETE), 87);
    EXPECT_EQ(DlvtRegEnv(root, REG_MODE_READ, nullptr, move_record), 87);
    EXPECT_EQ(get(nullptr, 9).result, 87);
    EXPECT_EQ(DlvtRegGetEnvEnum(root, nullptr, nullptr, nullptr), 87);

    EXPECT_EQ(transfer(REG_MODE_READ), -2);
    EXPECT_EQ(get("A", 9).result, -2);
    EXPECT_EQ(get_all(9).result, -2);
    const test::ScopedEnv no_server("DELVANTASERVER", nullptr);
    EXPECT_EQ(transfer(REG_MODE_WRITE), -2);
    EXPECT_EQ(DlvtRegSetEnv(root, "A=1", 1), -2);
    const test::ScopedEnv long_server("DELVANTASERVER", std::string(2000, 's'));
    EXPECT_EQ(DlvtRegSetEnv(root, "A=1", 1), -2);
    HKEY unknown;
    EXPECT_EQ(reg_open_kind(root, 99, REG_MODE_WRITE, &unknown), -1);
    EXPECT_FALSE(product.exists());
}

TEST_F(RegEnvironment, ReadsOneValueWithinItsBuffer)
{
    key.set("TEXT", "four");
    set_unterminated(key, "BARE", "four");
    key.set("NUMBER", DWORD{0x64636261});
    EXPECT_EQ(get("TEXT", 5), (Listing{0, "four|", 5, 0}));
    EXPECT_EQ(get("TEXT", 0), (Listing{0, "", 5, 0}));
    EXPECT_EQ(get("TEXT", 4), (Listing{234, "|", 5, 0}));
    EXPECT_EQ(get("MISSING", 4), (Listing{0, "|", 0, 0}));
    EXPECT_EQ(get("BARE", 5), (Listing{0, "four|", 5, 0}));
    EXPECT_EQ(get("BARE", 4), (Listing{234, "fou|", 5, 0}));
    EXPECT_EQ(get("NUMBER", 5), (Listing{0, "abcd|", 5, 0}));
    EXPECT_EQ(get("NUMBER", 3), (Listing{234, "|", 4, 0}));
}

TEST_F(RegEnvironment, ListsValuesUpToTheFirstThatDoesNotFit)
{
    key.set("A", "1");
    set_unterminated(key, "BBBB", "22222");
    EXPECT_EQ(get_all(0), (Listing{0, "", 16, 2}));
    EXPECT_EQ(get_all(10), (Listing{234, "A=1||", 16, 2}));
    EXPECT_EQ(get_all(15), (Listing{234, "A=1|BBBB=22222|", 16, 2}));
    EXPECT_EQ(get_all(16), (Listing{0, "A=1|BBBB=22222||", 16, 2}));

    key.set("C", DWORD{'3'}); // its zero bytes must not end the list
    EXPECT_EQ(get_all(10), (Listing{234, "A=1||", 20, 3}));
    EXPECT_EQ(get_all(20), (Listing{0, "A=1|BBBB=22222|C=3||", 20, 3}));
}

TEST_F(RegEnvironment, SetsAndDeletesValues)
{
    EXPECT_EQ(DlvtRegSetEnv(root, nullptr, 0), 0);
    EXPECT_TRUE(key.exists());
    key.set("DBDATE", "MDY4/");
    EXPECT_EQ(DlvtRegSetEnv(root, "A=b=c\0DBDATE=\0NEVER=\0BEYOND=1", 3), 0);
    EXPECT_EQ(DlvtRegSetEnv(root, "B=2\0no equals sign\0C=3", 3), -1);
    EXPECT_EQ(key.raw("A", REG_SZ), "b=c\0"s);
    EXPECT_EQ(get_all(99).bytes, "A=b=c|B=2||");
}

} // namespace

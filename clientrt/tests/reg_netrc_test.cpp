#include "clientrt/tests/private_registry.h"

#include <functional>

namespace
{

class RegNetrc : public PrivateRegistry
{
protected:
    // The result, then the user, the password and the flag.
    static std::string read_box()
    {
        netrc_entry entry{"box", "?", "?", "?"};
        const int32_t result = DlvtRegNetrc(1, &entry);
        return std::to_string(result) + ' ' + entry.user + ' ' + entry.password + ' ' + entry.flag;
    }
    static Listing protocols(uint32_t size)
    {
        return listing(size, std::bind_front(DlvtRegProtocolEnum, 1));
    }

    const test::RegistryKey netrc{HKEY_CURRENT_USER, "Software\\Delvanta\\netrc"};
};

std::string scrambled(std::string password, const char *user)
{
    std::string text(80, '~');
    EXPECT_EQ(EnP(text.data(), password.data(), user, 1), text.data());
    EXPECT_EQ(text.find('~'), 57u);
    return text.c_str();
}

std::string restored(std::string text, const char *user)
{
    std::string password(20, '~');
    EXPECT_EQ(EnP(text.data(), password.data(), user, 2), password.data());
    EXPECT_EQ(password.back(), '~');
    return password.c_str();
}

TEST(Scrambling, KeepsTheStoredForm)
{
    const std::string numbers = " 17  0-23122  0  0  0  0  0  0  0  0  0  0  0  0  0  0";
    EXPECT_EQ(scrambled("pn\x87z", "ann"), "DV" + numbers);
    EXPECT_EQ(restored("??" + numbers, "ann"), "pn\x87z");
    EXPECT_EQ(restored("DV 17", "ann"), "");
    EXPECT_EQ(restored("DV 1x" + numbers.substr(3), "ann"), "");
}

TEST(Scrambling, RestoresEveryByteOfTheFirstEighteen)
{
    for (const char *user : {"", "ann", "a user name of more than eighteen"})
        for (int byte = 1; byte < 256; byte++)
            for (const size_t length : {1, 18, 30})
                ASSERT_EQ(restored(scrambled(std::string(length, byte), user), user),
                          std::string(std::min<size_t>(length, 18), byte));
}

TEST_F(RegNetrc, EntriesRoundTrip)
{
    EXPECT_EQ(read_box(), "-2 ? ? ?");
    netrc_entry entry{"box", "ann", "a secret", "Y"};
    ASSERT_EQ(DlvtRegNetrc(2, &entry), 0);
    EXPECT_EQ((netrc / "box").text("USER"), "ann");
    EXPECT_EQ((netrc / "box").text("PASSWORDFLAG"), "Y");
    EXPECT_EQ((netrc / "box").raw("PASSWORD", REG_SZ), scrambled("a secret", "ann") + '\0');
    EXPECT_EQ(read_box(), "0 ann a secret Y");

    (netrc / "box").set("PASSWORDFLAG", "N");
    EXPECT_EQ(read_box(), "0 ann  N");
    entry.flag[0] = 'N';
    ASSERT_EQ(DlvtRegNetrc(2, &entry), 0);
    EXPECT_EQ((netrc / "box").text("PASSWORD"), scrambled("", "ann"));

    (netrc / "other").create();
    EXPECT_EQ(listing(11, DlvtRegNetrcEnum), (Listing{0, "box|other||", 11, 2}));
    EXPECT_EQ(listing(9, DlvtRegNetrcEnum), (Listing{234, "box||", 11, 2}));
    EXPECT_EQ(DlvtRegNetrc(4, &entry), 0);
    EXPECT_EQ(DlvtRegNetrc(4, &entry), 2);
    EXPECT_EQ(read_box(), "-2 ? ? ?");
}

TEST_F(RegNetrc, AMissingOrDamagedPasswordReadsAsEmpty)
{
    (netrc / "box").set("USER", "ann");
    EXPECT_EQ(read_box(), "0 ann  ");
    (netrc / "box").set("PASSWORD", "DV 17");
    EXPECT_EQ(read_box(), "13 ann  ");
}

TEST_F(RegNetrc, RefusesBadArgumentsAndMissingKeys)
{
    netrc_entry entry{"box", "", "", ""}, nameless{};
    EXPECT_EQ(DlvtRegNetrc(3, &entry), 87);
    EXPECT_EQ(DlvtRegNetrc(1, nullptr), 87);
    EXPECT_EQ(DlvtRegNetrc(4, &nameless), 87);
    EXPECT_EQ(listing(9, std::bind_front(DlvtRegProtocolEnum, 4)).result, 87);
    EXPECT_EQ(listing(9, DlvtRegNetrcEnum).result, -2);
    EXPECT_EQ(protocols(9).result, -2);
}

TEST_F(RegNetrc, ProtocolsAreStoredWithSemicolons)
{
    char list[] = "tcp\0pipe\0";
    uint32_t size = sizeof list, count = 2;
    ASSERT_EQ(DlvtRegProtocolEnum(2, list, &size, &count), 0);
    EXPECT_EQ(netrc.text("PROTOCOLS"), "tcp;pipe;");
    EXPECT_STREQ(list, "tcp");
    EXPECT_EQ(protocols(10), (Listing{0, "tcp|pipe||", 10, 2}));
    EXPECT_EQ(protocols(8), (Listing{234, "tcp||", 10, 2}));
    EXPECT_EQ(protocols(0), (Listing{0, "", 10, 2}));

    count = 3;
    EXPECT_EQ(DlvtRegProtocolEnum(2, list, &size, &count), 234);
    EXPECT_EQ(netrc.text("PROTOCOLS"), "tcp;pipe;");

    set_unterminated(netrc, "PROTOCOLS", "tcp;pipe");
    EXPECT_EQ(protocols(9), (Listing{0, "tcp|pipe|", 9, 1}));
}

} // namespace

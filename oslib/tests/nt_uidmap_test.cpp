/*
 * Exercises the registry map between account names and 16-bit ids, in this process and against
 * map_users.exe helpers. A lookup returns the recorded id, or takes the lock, raises UIDSeed by
 * one and writes the name and its "UID" entry. The lock is itself a registry key, so a test can
 * hold it here while a helper waits. Each helper prints "ready" when it has started, and later one
 * result for each name.
 */
#include "oslib/nt_uidmap.h"
#include "oslib/tests/security_fixture.h"
#include "testsupport/process.h"

#include <chrono>
#include <set>
#include <sstream>

namespace
{

class UidMap : public StartedSecurityFixture
{
protected:
    bool locked() const { return (registry.users() / "Lock").exists(); }

    static std::vector<std::string> map_users(const std::vector<std::string> &names)
    {
        return test::built_command("map_users.exe", names);
    }

    // Waits for all of them before releasing the first, so that one slow start does not let
    // another finish its work alone.
    static void release_when_ready(std::initializer_list<test::Process *> processes)
    {
        for (const test::Process *process : processes)
            ASSERT_TRUE(test::eventually([&] { return process->out() == "ready\n"; }));
        for (test::Process *process : processes)
            process->write_input("\n");
    }

    uint16_t uid = 0;
};

TEST_F(UidMap, AssignsTheNextIdOnceAndRecordsBothDirections)
{
    registry.users().set("UIDSeed", 41);
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\ann", &uid), 0);
    EXPECT_EQ(uid, 42);
    EXPECT_EQ(registry.usernames().number("SALES\\ann"), 42u);
    EXPECT_EQ(registry.usernames().text("UID42"), "SALES\\ann");
    EXPECT_FALSE(locked());

    // A known name needs no lock.
    ASSERT_TRUE(uidmap_lock());
    // Cleared so that the 42 below must come from this call. The name is found whatever its case,
    // and the seed does not move.
    uid = 0;
    EXPECT_EQ(uidmap_lookup_or_assign("sales\\ANN", &uid), 0);
    EXPECT_EQ(uid, 42);
    EXPECT_EQ(registry.users().number("UIDSeed"), 42u);
}

TEST_F(UidMap, RunsOutOfIdsAtTheSixteenBitLimit)
{
    // 0xFFFE + 1 is the last id that fits 16 bits. The next request fails and leaves the seed at
    // 0xFFFF, so it does not wrap round to low ids.
    registry.users().set("UIDSeed", 0xFFFE);
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\last", &uid), 0);
    EXPECT_EQ(uid, 0xFFFF);
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\late", &uid), NT_USER_NO_NEW_ID);
    EXPECT_EQ(registry.users().number("UIDSeed"), 0xFFFFu);
    EXPECT_EQ(registry.usernames().number("SALES\\late"), std::nullopt);
    EXPECT_FALSE(locked());
}

TEST_F(UidMap, ReportsADamagedMap)
{
    // No lasting key can be made below a volatile one.
    registry.users().remove();
    key_handle users;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, registry.users().path().c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, users.put(), nullptr),
              0);
    // Three kinds of damage in turn: no seed, a seed stored as text, and a good seed under a key
    // where the names cannot be stored.
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\ann", &uid), NT_USER_NO_NEW_ID);
    registry.users().set("UIDSeed", "5");
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\ann", &uid), NT_USER_NO_NEW_ID);
    registry.users().set("UIDSeed", 5);
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\ann", &uid), NT_USER_MAP_NOT_WRITTEN);
    EXPECT_FALSE(locked());

    registry.users().remove();
    EXPECT_EQ(uidmap_lookup_or_assign("SALES\\ann", &uid), NT_USER_MAP_LOCK);
    EXPECT_FALSE(registry.users().exists());
}

TEST_F(UidMap, TheLockIsVolatile)
{
    ASSERT_TRUE(uidmap_lock());
    // The throw shows that the lock is volatile. Windows drops such keys at shutdown, so a lock
    // left by a dead process does not outlast a restart.
    EXPECT_ANY_THROW((registry.users() / "Lock" / "lasting").create());
    EXPECT_TRUE(uidmap_unlock());
    EXPECT_FALSE(uidmap_unlock());
}

TEST_F(UidMap, GivesUpOnALockThatAnotherProcessKeeps)
{
    ASSERT_TRUE(uidmap_lock());
    test::Process writer(map_users({"SALES\\ann"}));
    ASSERT_TRUE(test::eventually([&] { return writer.out() == "ready\n"; }));
    // Taken after "ready", so that the helper's start-up is not counted.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(writer.wait().out, "ready\n-12885\n");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_TRUE(locked());
    EXPECT_EQ(registry.usernames().number("SALES\\ann"), std::nullopt);
}

TEST_F(UidMap, AWaiterTakesTheIdThatTheHolderGaveTheSameUser)
{
    ASSERT_TRUE(uidmap_lock());
    test::Process waiter(map_users({"SALES\\ann"}));
    release_when_ready({&waiter});
    // A second later the helper is still waiting for the lock. It then prints 77, so it must look
    // the name up again once it holds the lock.
    EXPECT_EQ(WaitForSingleObject(waiter.handle(), 1000), WAIT_TIMEOUT);
    ASSERT_EQ(uidmap_add("SALES\\ann", 77), 0);
    ASSERT_TRUE(uidmap_unlock());
    EXPECT_EQ(waiter.wait().out, "ready\n77\n");
}

TEST_F(UidMap, TwoProcessesMappingAtOnceGetDistinctIds)
{
    constexpr size_t users_each = 40;
    std::vector<std::string> sales, plant;
    for (size_t i = 0; i < users_each; i++) {
        sales.push_back("SALES\\user" + std::to_string(i));
        plant.push_back("PLANT\\user" + std::to_string(i));
    }
    test::Process first(map_users(sales)), second(map_users(plant));
    release_when_ready({&first, &second});

    std::set<int> ids;
    for (const auto &[process, names] : {std::pair{&first, sales}, std::pair{&second, plant}}) {
        // sizeof counts the terminating null, so this skips 6 characters, the length of "ready"
        // and its line break.
        std::istringstream lines(process->wait().out.substr(sizeof "ready"));
        for (const std::string &name : names) {
            int id = 0;
            lines >> id;
            // Had both processes given out the same id, only one of the two names could stand
            // here.
            EXPECT_EQ(registry.usernames().text("UID" + std::to_string(id)), name);
            ids.insert(id);
        }
    }
    EXPECT_EQ(ids.size(), 2 * users_each);
}

} // namespace

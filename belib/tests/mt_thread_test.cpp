// The scheduler's queues, wake-ups, timed-wait list and synchronisation objects, driven in this
// process on two hand-made VPs. The test thread plays VP 1 and runs as its scheduler thread, so
// every switch it makes finds itself as the next thread and no stack is ever swapped.
#include "belib/belib.h"
#include "belib/tests/captured_stderr.h"
#include "oslib/oslib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include <windows.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace
{

// Two VPs form one ring, each with a class of its own. Control block and thread-local block are
// pointed at the fixture's members, so the tests can inspect each queue and list directly.
struct Scheduler : testing::Test {
    Scheduler()
    {
        site.copy_product_data();
        // The control block holds shared-memory addresses rather than pointers, so ordinary
        // members are published through shm_addr_of.
        mcb->class_table = shm_addr_of(class_table);
        mcb->timed_wait_list = shm_addr_of(&timed);
        mcb->vp_ring = shm_addr_of(&vps[0]);
        for (int i = 0; i < 2; i++) {
            classes[i].kind = i + 1;
            classes[i].first_vp = &vps[0];
            class_table[i] = shm_addr_of(&classes[i]);
            vps[i].id = i + 1;
            // With two VPs, 1 - i is the other one, so both the ring of all VPs and the class ring
            // lead from each to the other.
            vps[i].next = vps[i].class_next = &vps[1 - i];
            vps[i].wake = &vps[i].own_wake;
            // -1 is an invalid handle; a test that wants a working port puts one in.
            vps[i].port = -1;
        }
        mt_thread_block &block = mt_tls().mt;
        block = {};
        block.vp = &vps[0];
        block.vp_id = 1;
        block.vpclass = &classes[0];
        block.queues = vps[0].queues;
        self = mt_scheduler_thread();
        block.thread = self;
        // Clears the whole thread, so the context, the bound VP and the VP id can only be set
        // after this.
        prepare(self, 0);
        self->context = reinterpret_cast<mt_context *>(block.scheduler_context);
        self->bound_vp = &vps[0];
        self->vp_id = 1;
        for (int i = 0; i < 4; i++)
            prepare(&threads[i], i + 1);
    }
    ~Scheduler() override
    {
        // The members are about to disappear while the thread-local block lives on, so nothing may
        // keep pointing at them. The server is still up at this point, which makes writing to the
        // control block possible.
        mt_tls().mt = {};
        mcb->class_table = mcb->timed_wait_list = mcb->vp_ring = 0;
    }

    // Gives a thread of normal priority 2 with no boost to undo and no deadline, both shown by -1.
    // It isn't bound to a VP; a test sets bound_vp before making it ready. The class index counts
    // from 0.
    void prepare(mt_tcb *thread, int id, int class_index = 0)
    {
        *thread = {};
        thread->id = id;
        thread->priority = 2;
        thread->saved_priority = -1;
        thread->deadline = -1;
        thread->class_index = class_index;
        thread->vpclass = &classes[class_index];
    }

    // The queue of the priority on the VP, from its head.
    static std::vector<const mt_tcb *> queued(const mt_vp &vp, int priority = 2)
    {
        std::vector<const mt_tcb *> members;
        const mt_tcb *head = vp.queues[priority].head;
        // The queue is a ring, so reaching the head again ends it. The limit of 10 keeps a wrongly
        // linked ring from hanging the test.
        for (const mt_tcb *at = head; at && members.size() < 10;) {
            members.push_back(at);
            at = at->link_next == head ? nullptr : at->link_next;
        }
        return members;
    }

    template <typename Action> std::string logged(Action action) { return test::stderr_of(action); }

    test::Installation site;
    test::SimulatedServer server;
    uint32_t class_table[MT_MAX_CLASSES] = {};
    mt_vpclass classes[2] = {};
    mt_vp vps[2] = {};
    mt_timed_list timed = {};
    mt_tcb threads[4] = {};
    mt_tcb *self;
};

// Each sleeper goes in with its delay; the list gives (sleeper, remaining delay) from the head.
TEST_F(Scheduler, TimedSleepersAreOrderedByDeadlineWithRelativeDelays)
{
    // Each member stores only the delay beyond its predecessor's. Delays of 5, 3 and 8 become 3, 5
    // - 3 = 2 and 8 - 5 = 3. Taking out sleeper 0 adds its 2 to the next one, 3 + 2 = 5, so that
    // one still wakes at 8. Equal delays keep their order of arrival, with 0 for the later one.
    struct Case {
        std::vector<int> delays;
        std::vector<std::pair<int, int>> list;
        int removed;                            // a sleeper taken out afterwards, or -1
        std::vector<std::pair<int, int>> after; // the list then
    } cases[] = {
        {{5, 3, 8}, {{1, 3}, {0, 2}, {2, 3}}, 0, {{1, 3}, {2, 5}}},
        {{3, 5, 4}, {{0, 3}, {2, 1}, {1, 1}}, 2, {{0, 3}, {1, 2}}},
        // the last member's delay goes to no one: the head is not its next member
        {{3, 5}, {{0, 3}, {1, 2}}, 1, {{0, 3}}},
        {{3, 3}, {{0, 3}, {1, 0}}, 0, {{1, 3}}},
        {{4}, {{0, 4}}, 0, {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::PrintToString(each.delays));
        mt_timed_list list{};
        const auto contents = [&] {
            std::vector<std::pair<int, int>> found;
            for (const mt_tcb *at = list.head; at && found.size() < 10;) {
                found.emplace_back(at - threads, at->delay);
                at = at->link_next == list.head ? nullptr : at->link_next;
            }
            // The count is kept separately from the links, so both are compared after the
            // insertions and again after the removal.
            EXPECT_EQ(list.count, static_cast<int>(found.size()));
            return found;
        };
        for (size_t i = 0; i < each.delays.size(); i++) {
            threads[i].delay = each.delays[i];
            mt_timed_insert(&list, &threads[i]);
        }
        EXPECT_THAT(contents(), ElementsAreArray(each.list));
        mt_timed_remove(&list, &threads[each.removed]);
        EXPECT_THAT(contents(), ElementsAreArray(each.after));
    }
}

TEST_F(Scheduler, TheLeastLoadedVpIsTheLaterOneOnATie)
{
    // A load of 3 against 3 picks VP 2, while 2 against 3 picks VP 1. In the last case keep is set
    // and VP 1 stays the choice, though it has 5 threads and the other none.
    struct Case {
        int first, second, keep, expected_id;
    } cases[] = {{3, 3, 0, 2}, {2, 3, 0, 1}, {3, 2, 0, 2}, {5, 0, 1, 1}};
    for (const Case &each : cases) {
        vps[0].bound_class_0 = each.first;
        vps[1].bound_class_0 = each.second;
        EXPECT_EQ(mt_least_loaded_vp(each.keep, &vps[0])->id, each.expected_id)
            << each.first << " " << each.second << " " << each.keep;
    }
}

TEST_F(Scheduler, AWakeUpBeforeTheSleepEndsTheNextSleepAtOnce)
{
    // A sleep without a time limit and a timed one must both use up the remembered wake-up and
    // return at once.
    for (const int delay : {-1, 5}) {
        EXPECT_EQ(mt_thread_wakeup(self, 0), 0);
        EXPECT_EQ(self->pending_wakeup, 1);
        mt_wait(delay);
        EXPECT_EQ(self->pending_wakeup, 0);
        EXPECT_EQ(self->state, MT_RUNNING);
        EXPECT_EQ(self->lock.word, 0u);
        // The timed sleep must not leave the thread on the list, where its deadline would wake it
        // a second time.
        EXPECT_EQ(timed.count, 0);
    }
    // Neither round got as far as a switch.
    EXPECT_EQ(mt_tls().mt.switch_calls, 0u);
}

TEST_F(Scheduler, AYieldOfTheOnlyThreadContinuesIt)
{
    // A delay of 0 is a yield. The thread queues itself, is picked again at once and goes on, so
    // the switch is counted as called but not as a real one.
    mt_wait(0);
    const mt_thread_block &block = mt_tls().mt;
    EXPECT_EQ(block.yields, 1u);
    EXPECT_EQ(block.switch_calls, 1u);
    EXPECT_EQ(block.real_switches, 0u);
    EXPECT_EQ(vps[0].ready_count, 0);
    EXPECT_EQ(self->state, MT_RUNNING);
    EXPECT_EQ(self->lock.word, 0u);
}

TEST_F(Scheduler, ABoostLastsOneSwitchAndTopPriorityIsNotBoosted)
{
    // Priority 1 becomes 2 and 3 becomes 4, with the old value saved for later. 4 is the top
    // already, so it stays and nothing is saved.
    for (const int priority : {1, 3, 4}) {
        mt_tcb &thread = threads[0];
        prepare(&thread, 1);
        thread.priority = priority;
        thread.state = MT_SLEEPING;
        thread.bound_vp = &vps[0];
        mt_thread_wakeup(&thread, 1);
        const int boosted = std::min(priority + 1, MT_TOP_PRIORITY);
        EXPECT_EQ(thread.priority, boosted);
        EXPECT_EQ(thread.saved_priority, priority < 4 ? priority : -1);
        EXPECT_THAT(queued(vps[0], boosted), ElementsAre(&thread));
        // The next round clears this thread, links included, so the queue that still holds it has
        // to be emptied by hand first.
        vps[0].queues[boosted] = {};
        vps[0].ready_count = 0;
    }
    self->priority = 3;
    self->saved_priority = 2;
    // mt_switch is entered with the running thread's own lock held; the lock is not taken for the
    // caller.
    mt_lock(&self->lock);
    mt_switch();
    // Coming back from the switch, the thread has its saved priority again, and -1 says that no
    // boost is left.
    EXPECT_EQ(self->priority, 2);
    EXPECT_EQ(self->saved_priority, -1);
}

TEST_F(Scheduler, AThreadLockedByAnotherVpIsSkippedAndTakenLater)
{
    mt_tcb &held = threads[0], &free = threads[1];
    for (mt_tcb *thread : {&held, &free}) {
        thread->bound_vp = &vps[0];
        mt_make_ready_local(thread, 0);
    }
    // Set by hand to look as if another VP were still busy with this thread, whose stack may then
    // not be entered yet.
    held.lock.word = 1;
    EXPECT_EQ(mt_pick_ready(vps[0].queues), &free);
    // Only the locked thread is left now. It is passed over but stays in the queue, otherwise the
    // later pick couldn't find it.
    EXPECT_EQ(mt_pick_ready(vps[0].queues), nullptr);
    // Still being switched out here, it may be taken: it is this VP's own previous thread.
    mt_tls().mt.previous = &held;
    EXPECT_EQ(mt_pick_ready(vps[0].queues), &held);
    EXPECT_EQ(vps[0].queues[2].count, 0);
}

TEST_F(Scheduler, AThreadMadeReadyOnAStoppingVpGoesToAnotherOne)
{
    mt_tcb &thread = threads[0];
    prepare(&thread, 1, 1);
    thread.bound_vp = &vps[0];
    vps[0].flags = MT_VP_STOPPING;
    // A VP that isn't stopping is available, so the move happens without a report.
    EXPECT_EQ(logged([&] { mt_make_ready(&thread, 0); }), "");
    EXPECT_EQ(thread.bound_vp, &vps[1]);
    EXPECT_THAT(queued(vps[1]), ElementsAre(&thread));

    // With no other VP it stays where it was, after the report.
    mt_tcb &other = threads[1];
    // A second thread is needed because the first is still linked into the queue of VP 2.
    prepare(&other, 2, 1);
    other.bound_vp = &vps[0];
    vps[1].flags = MT_VP_STOPPING;
    EXPECT_THAT(logged([&] { mt_make_ready(&other, 0); }),
                HasSubstr("Assert Failed: A thread was made ready on a virtual processor that is "
                          "being stopped."));
    // Queued on the stopping VP even so, since dropping the thread would lose it for good.
    EXPECT_THAT(queued(vps[0]), ElementsAre(&other));
}

TEST_F(Scheduler, AnIdleVpIsWokenThroughItsPortOrItsWakeRecord)
{
    // A working port gets one packet, unless a wake-up is already pending, when a second would be
    // superfluous. A failed post writes two lines, checked in a row each. A VP whose wake pointer
    // isn't its own record can't be woken at all and gets no packet despite its port.
    struct Case {
        bool valid_port, own_record, wake_pending;
        int packets;     // on the port afterwards
        const char *log; // a line the log holds, or "" for an empty log
    } cases[] = {
        {true, true, false, 1, ""},
        {true, true, true, 0, ""},
        {false, true, false, 0, "Post Queued COmpletion Status Call Failed "},
        {false, true, false, 0, "cannot wake idle processor"},
        {true, false, false, 0, "cannot wake idle processor"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.log);
        void *port = each.valid_port ? nt_completion_port_create() : nullptr;
        mt_vp &idle = vps[1];
        idle.port = reinterpret_cast<intptr_t>(port ? port : INVALID_HANDLE_VALUE);
        idle.flags = MT_VP_IDLE | (each.wake_pending ? uint32_t{MT_VP_WAKE_PENDING} : 0u);
        mt_wake_record foreign{};
        idle.wake = each.own_record ? &idle.own_wake : &foreign;
        mt_tcb &thread = threads[0];
        prepare(&thread, 1);
        thread.bound_vp = &idle;
        const std::string log = logged([&] { mt_make_ready_local(&thread, 0); });
        if (*each.log)
            EXPECT_THAT(log, HasSubstr(each.log));
        else
            EXPECT_EQ(log, "");
        // The idle and pending flags are both cleared in every case, including those where the
        // wake-up failed.
        EXPECT_EQ(idle.flags, 0u);
        EXPECT_THAT(queued(idle), ElementsAre(&thread)); // found at the VP's next wake
        int packets = 0;
        // A wait of 0 returns at once when the port is empty, so this drains and counts the
        // packets without blocking.
        while (port && nt_completion_wait(port, 0))
            packets++;
        EXPECT_EQ(packets, each.packets);
        if (port)
            nt_close_handle(port);
        // The thread is prepared anew in the next round, so its old place in the queue must not
        // survive.
        idle.queues[2] = {};
        idle.ready_count = 0;
    }
}

TEST_F(Scheduler, WithMigrationOnAReadyThreadGoesToTheSharedList)
{
    mt_tcb &thread = threads[0];
    thread.bound_vp = &vps[0];
    mt_make_ready_local(&thread, 0);
    // Set only after the thread was queued locally, so it is the pick that moves it: it returns no
    // thread, takes this one out of the local queue and puts it on the shared list.
    mcb->flags |= 0x2000;
    EXPECT_EQ(mt_pick_ready(vps[0].queues), nullptr);
    EXPECT_EQ(mcb->migrated_count, 1u);
    EXPECT_EQ(mcb->migrated_head, shm_addr_of(&thread));
    EXPECT_EQ(vps[0].ready_count, 0);
    // A thread inside an assertion report stays.
    mt_tcb &reporting = threads[1];
    reporting.bound_vp = &vps[0];
    // With migration still on, the flag alone keeps this thread on its VP, and the pick returns
    // it.
    reporting.flags = MT_THREAD_REPORTING;
    mt_make_ready_local(&reporting, 0);
    EXPECT_EQ(mt_pick_ready(vps[0].queues), &reporting);
    mcb->flags = 0;
    // The list head still points to a thread of the fixture, so it is cleared before that is gone.
    mcb->migrated_head = mcb->migrated_count = 0;
}

TEST_F(Scheduler, ASuspendedThreadWaitsUntilTheFlagIsCleared)
{
    // Plays the person who resumes the thread: it waits until the suspension sets its flag and
    // then clears it. Both threads use the flags at the same time, hence the atomic access.
    std::thread resumer([] {
        while (!(std::atomic_ref(mcb->flags).load() & 0x4000))
            Sleep(1);
        std::atomic_ref(mcb->flags).fetch_and(~0x4000u);
    });
    // Returns only after the other thread has cleared the flag, so the log is complete by then.
    const std::string log = logged([] { mt_suspend_self(); });
    resumer.join();
    EXPECT_THAT(log, HasSubstr("Thread 0 (noname) is suspended; it was in state 0 on virtual "
                               "processor 1."));
    EXPECT_THAT(log, HasSubstr("Operating-system thread " + std::to_string(nt_thread_id())));
    EXPECT_NE(self->context->eip, 0u); // where it stopped
}

TEST_F(Scheduler, BindingToWhatDoesNotExistFails)
{
    int result = 0;
    // 128 is no possible class number and is reported; -1 and 5 are checked for their result only.
    EXPECT_THAT(logged([&] { result = mt_bind_class(128); }), HasSubstr("mt_bind_class"));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(mt_bind_class(-1), -1);
    EXPECT_EQ(mt_bind_class(5), -1); // no such class
    EXPECT_THAT(logged([&] { result = mt_bind(99); }), HasSubstr("mt_bind:"));
    EXPECT_EQ(result, -1);
    // VP 2 exists, unlike 99, but turns the binding down, which gives the same -1.
    vps[1].flags = MT_VP_REFUSES_BINDING;
    EXPECT_EQ(mt_bind(2), -1);
    // None of the failed calls may have changed the binding.
    EXPECT_EQ(self->bound_vp, &vps[0]);
}

TEST_F(Scheduler, BroadcastWakesEveryWaiterInOrderAndSignalWithoutWaitersDoesNothing)
{
    mt_condition condition;
    mt_condition_init(&condition, "three");
    // The waiters are put into the ring by hand, each in the state a real wait would leave it in,
    // because the test thread can't block on the condition itself.
    mt_tcb *ring = nullptr;
    for (int i = 0; i < 3; i++) {
        threads[i].state = MT_CONDITION_WAIT;
        threads[i].condition = &condition;
        threads[i].bound_vp = &vps[0];
        mt_ring_append(&ring, &threads[i]);
    }
    condition.waiters = shm_addr_of(ring);
    EXPECT_EQ(mt_condition_broadcast(&condition), 0);
    // First to wait is first in the queue, and the condition keeps no trace of its former waiters.
    EXPECT_THAT(queued(vps[0]), ElementsAre(&threads[0], &threads[1], &threads[2]));
    EXPECT_EQ(condition.waiters, 0u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(threads[i].state, MT_READY);
        EXPECT_EQ(threads[i].condition, nullptr);
    }

    mt_condition before;
    // Compared byte by byte: a signal that finds no waiter isn't remembered for a later wait.
    std::memcpy(&before, &condition, sizeof before);
    EXPECT_EQ(mt_condition_signal(&condition), 0);
    EXPECT_EQ(std::memcmp(&before, &condition, sizeof before), 0);
    EXPECT_EQ(vps[0].ready_count, 3);
    mt_condition_destroy(&condition);
}

TEST_F(Scheduler, AnUnlockedMutexHasNoOwnerUntilItsWaiterRuns)
{
    mt_mutex mutex;
    mt_mutex_init(&mutex, false);
    mt_tcb &waiter = threads[0];
    waiter.state = MT_MUTEX_WAIT;
    waiter.mutex = &mutex;
    waiter.bound_vp = &vps[0];
    mt_tcb *ring = nullptr;
    mt_ring_append(&ring, &waiter);
    mutex.waiters = shm_addr_of(ring);
    // Any thread will do as the owner, since the point is what the unlock leaves in this field.
    mutex.owner = shm_addr_of(&threads[1]);

    EXPECT_EQ(mt_mutex_unlock(&mutex), 0);
    // Ownership isn't passed on to the waiter, which is only made ready. Until it runs, the mutex
    // is free for anyone.
    EXPECT_EQ(mutex.owner, 0u);
    EXPECT_EQ(mutex.waiters, 0u);
    EXPECT_EQ(mutex.lock.word, 0u);
    EXPECT_EQ(waiter.mutex, nullptr);
    EXPECT_THAT(queued(vps[0]), ElementsAre(&waiter));

    // Shows the consequence: the running thread gets the mutex ahead of the waiter that was woken
    // for it.
    EXPECT_EQ(mt_mutex_lock(&mutex), 0);
    EXPECT_EQ(mutex.owner, shm_addr_of(self));
    EXPECT_THAT(logged([&] { mt_mutex_destroy(&mutex); }),
                HasSubstr("A mutex that is still owned is being destroyed."));
    // The mutex leaves the ring despite the report, so the ring never refers to this local
    // variable after the test.
    EXPECT_EQ(mcb->mutex_ring, 0u);
}

TEST_F(Scheduler, ObjectsOfTheWrongTypeAreReportedAndUsedAnyway)
{
    mt_mutex mutex;
    // With true the mutex is spin-only: locking and unlocking act on the lock word directly, which
    // is how the checks below see that the work was done despite the report.
    mt_mutex_init(&mutex, true);
    mutex.type = 0;
    EXPECT_THAT(logged([&] { mt_mutex_lock(&mutex); }), HasSubstr("The object is not a mutex."));
    EXPECT_EQ(mutex.lock.word, 1u); // a spin-only mutex is its spin lock
    EXPECT_THAT(logged([&] { mt_mutex_unlock(&mutex); }), HasSubstr("The object is not a mutex."));
    EXPECT_EQ(mutex.lock.word, 0u);
    mt_mutex_destroy(&mutex);

    mt_condition condition;
    mt_condition_init(&condition, nullptr);
    condition.type = 2001;
    EXPECT_THAT(logged([&] { mt_condition_signal(&condition); }),
                HasSubstr("The object is not a condition."));
    EXPECT_THAT(logged([&] { mt_condition_broadcast(&condition); }), HasSubstr("Line: 6803"));
    mt_condition_destroy(&condition);
}

TEST_F(Scheduler, ConditionsKeepElevenCharactersOfTheirNameAndASerialInTheRing)
{
    mt_pool &pool = server.global_pool();
    // Compared again at the end to show that both conditions gave back all they took from the
    // pool.
    const uint32_t used = pool.used_bytes;
    mt_condition *first, *second;
    ASSERT_EQ(mt_create_condition(&first, "twenty-characters-xx"), 0);
    ASSERT_EQ(mt_create_condition(&second, nullptr), 0);
    EXPECT_STREQ(first->name, "twenty-char");
    EXPECT_STREQ(second->name, "");
    EXPECT_EQ(first->type, MT_CONDITION_TYPE);
    // The block header in front of the condition carries the id under which the memory was
    // allocated.
    EXPECT_EQ(BL_HEADER(first)->bl_id, 38);
    EXPECT_EQ(second->serial, first->serial + 1);
    // New conditions go to the end of the ring: the head stays the first, and its next is the
    // second.
    EXPECT_EQ(mcb->cond_ring, shm_addr_of(first));
    EXPECT_EQ(first->next, shm_addr_of(second));

    // A waiter made up to provoke the report. The destruction goes ahead all the same, as the
    // empty ring below shows.
    second->waiters = shm_addr_of(&threads[0]);
    EXPECT_THAT(logged([&] { mt_condition_destroy(second); }),
                HasSubstr("A condition on which threads still wait is being destroyed."));
    mt_condition_destroy(first);
    EXPECT_EQ(mcb->cond_ring, 0u);
    // Destroying only takes a condition out of the ring; its memory is released separately, and
    // afterwards, because the destruction still uses it.
    mt_shm_free(&pool, first);
    mt_shm_free(&pool, second);
    EXPECT_EQ(pool.used_bytes, used);
}

TEST_F(Scheduler, AnOwnedMutexInFreedMemoryIsReportedAndDestroyed)
{
    mt_pool &pool = server.global_pool();
    auto *mutex = static_cast<mt_mutex *>(mt_shm_malloc(&pool, sizeof(mt_mutex), 5));
    mt_mutex_init(mutex, false);
    mutex->owner = shm_addr_of(self);
    // Switches on the search for synchronisation objects inside a block being freed; the free then
    // reports the mutex and destroys it.
    mcb->pool_flags = MT_POOL_CHECK_SYNC;
    const std::string log = logged([&] { mt_shm_free(&pool, mutex); });
    mcb->pool_flags = 0;
    EXPECT_THAT(log, HasSubstr("lies in memory being freed (mutex_memcheck)"));
    EXPECT_THAT(log, HasSubstr("A mutex that is still owned is being destroyed."));
    // Without the destruction the ring would go on pointing into memory that the pool may hand out
    // again.
    EXPECT_EQ(mcb->mutex_ring, 0u);
}

} // namespace

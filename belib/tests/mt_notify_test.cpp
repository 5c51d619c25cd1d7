// Notifying the VPs of a server in this process: VP records of our own whose answers a test post
// gives at once, or never.
#include "belib/belib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <cstring>

using testing::HasSubstr;
using testing::Not;

namespace
{

enum answer { answers, fails, silent };

std::vector<answer> plan;
std::vector<uint32_t> posted;

int answering_post(uint32_t thread_id, int message)
{
    EXPECT_EQ(message, 30);
    posted.push_back(thread_id);
    const mt_lock_guard guard(mcb->notice_lock);
    if (plan.at(thread_id - 1) == answers)
        mcb->notice_waiting--;
    else if (plan[thread_id - 1] == fails)
        mcb->notice_error = 1;
    return 0;
}

TEST(NotifyVps, AnswersAnErrorAndSilenceGiveTheirOutcomes)
{
    const test::Installation site;
    test::SimulatedServer server;
    mt_notify_seam.post = answering_post;
    mt_notify_seam.waits = 3;
    mt_notify_seam.wait_ms = 1;
    // Five VPs: the fifth is being stopped, and is neither told nor waited for; the caller is none
    // of them.
    std::vector<mt_vp *> vps;
    for (uint32_t id = 1; id <= 5; id++) {
        auto *vp = static_cast<mt_vp *>(mt_shm_malloc(&server.global_pool(), sizeof(mt_vp), 3));
        std::memset(static_cast<void *>(vp), 0, sizeof(mt_vp));
        vp->id = static_cast<int32_t>(id);
        vp->os_thread_id = id;
        vps.push_back(vp);
    }
    vps.back()->flags = MT_VP_STOPPING;
    for (size_t i = 0; i < vps.size(); i++)
        vps[i]->next = vps[(i + 1) % vps.size()];
    mcb->vp_ring = shm_addr_of(vps[0]);
    mcb->vp_count = 5;

    const struct {
        std::vector<answer> plan;
        int result;
        const char *logged;
    } cases[] = {
        {{answers, answers, answers, answers, answers}, 0, nullptr},
        {{answers, fails, answers, answers, answers}, -1, "errors occurred during mt_notifyvp"},
        {{answers, answers, silent, silent, answers}, -1, "mt_notifyvp timed out"},
    };
    for (const auto &c : cases) {
        plan = c.plan;
        posted.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(mt_notify_vps(2, 77), c.result);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_THAT(posted, testing::ElementsAre(1u, 2u, 3u, 4u));
        if (c.logged)
            EXPECT_THAT(logged, HasSubstr(c.logged));
        else
            EXPECT_THAT(logged, Not(HasSubstr("mt_notifyvp")));
        EXPECT_EQ(mcb->notice_kind, 0u);
        EXPECT_EQ(vps[0]->notification_pending, 1);
    }

    // A caller on a VP is not told and not waited for; when it is the only VP, nothing is awaited.
    mt_tls().mt.vp = vps[0];
    plan = {silent, answers, answers, answers, silent};
    posted.clear();
    EXPECT_EQ(mt_notify_vps(2, 77), 0);
    EXPECT_THAT(posted, testing::ElementsAre(2u, 3u, 4u));
    vps[0]->next = vps[0];
    mcb->vp_count = 1;
    posted.clear();
    EXPECT_EQ(mt_notify_vps(2, 77), 0);
    EXPECT_THAT(posted, testing::IsEmpty());
    mt_tls().mt.vp = nullptr;
    mt_notify_seam = {};
}

TEST(NotifyVps, NothingHappensOutsideTheServer)
{
    mt_notify_seam.post = [](uint32_t, int) {
        ADD_FAILURE() << "posted";
        return 0;
    };
    EXPECT_EQ(mt_notify_vps(1, 0), 0);
    mt_notify_seam = {};
}

} // namespace

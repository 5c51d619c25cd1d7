// Telling every other VP of a change and waiting for their answers. Each VP answers from its own
// message loop by lowering the count, or setting the error flag, under the notification-wait lock.
#include "belib/mt_panic.h"

#include "belib/mt_report.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

namespace
{

constexpr int notify_message = 30;
constexpr int no_such_thread = 3;

// The number of answers still missing, and whether one VP reported an error.
bool settled(bool *failed)
{
    const mt_lock_guard guard(mcb->notice_lock);
    *failed = mcb->notice_error != 0;
    return *failed || mcb->notice_waiting == 0;
}

} // namespace

int mt_notify_vps(uint32_t kind, uint32_t value)
{
    if (!mt_server_mode || !mcb)
        return 0;
    const mt_lock_guard serialised(mcb->notify_lock);
    mcb->notice_error = 0;
    mcb->notice_kind = kind;
    mcb->notice_value = value;
    const mt_vp *own = mt_current_vp();
    {
        const mt_lock_guard guard(mcb->vp_ring_lock);
        const uint32_t others = mcb->vp_count - mt_notify_seam.non_participants - 1;
        mcb->notice_waiting = mcb->vp_count > mt_notify_seam.non_participants ? others : 0;
    }
    if (mt_vp *first = shm_at<mt_vp>(mcb->vp_ring)) {
        mt_vp *vp = first;
        for (uint32_t seen = 0; vp && seen < mcb->vp_count; seen++) {
            if (vp != own && !(vp->flags & MT_VP_STOPPING)) {
                vp->notification_pending = 1;
                if (mt_notify_seam.post(vp->os_thread_id, notify_message) == -1 &&
                    tls_block.nt_errno == no_such_thread)
                    mt_panic("Internal error detected in notify_vp");
            }
            vp = vp->next;
            if (vp == first)
                break;
        }
    }
    bool failed = false;
    bool done = settled(&failed);
    for (int i = 0; !done && i < mt_notify_seam.waits; i++) {
        nt_sleep_ms(mt_notify_seam.wait_ms);
        nt_signal_dispatch();
        done = settled(&failed);
    }
    if (failed)
        assert_report(3, "errors occurred during mt_notifyvp", nullptr, nullptr, nullptr, nullptr,
                      mt_shm_global ? mt_shm_global->fail_flags : 0, "r:\\belib\\mt.c", 8752,
                      nullptr);
    else if (!done)
        assert_report(3, "mt_notifyvp timed out", nullptr, nullptr, nullptr, nullptr,
                      mt_shm_global ? mt_shm_global->fail_flags : 0, "r:\\belib\\mt.c", 8757,
                      nullptr);
    if (kind == MT_NOTIFY_SEGMENT)
        nt_stub_void_b();
    mcb->notice_kind = mcb->notice_value = 0;
    return failed || !done ? -1 : 0;
}

int mt_announce_segment()
{
    return mt_notify_vps(MT_NOTIFY_SEGMENT, mt_shm_global ? mt_shm_global->adding_segment : 0);
}

// Telling every other VP of a change and waiting for their answers. Each VP answers when it next
// runs its pending signals (at a yield, a lock wait or before it goes idle) by lowering the count,
// or setting the error flag, under the notification-wait lock.
//
// A notice is a thread message, which a VP blocked on its completion port would not see: the
// notifier marks the message pending in the VP's signal slot and wakes the VP when it is idle.
#include "belib/mt_panic.h"

#include "belib/mt_report.h"
#include "belib/mt_shm.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

namespace
{

constexpr int notify_message = 30;
constexpr int no_such_thread = 3;

// Slot 0 is every other thread's: VPs take 1 to 255.
uint8_t signal_slot_of(const mt_vp *vp)
{
    return static_cast<uint8_t>(1 + static_cast<uint32_t>(vp->id - 1) % 255);
}

// The VPs that are told: every other one that is not being stopped, once round the ring.
template <typename Action> void for_each_told(const mt_vp *own, Action action)
{
    mt_vp *const first = shm_at<mt_vp>(mcb->vp_ring);
    mt_vp *vp = first;
    for (uint32_t seen = 0; vp && seen < mcb->vp_count; seen++) {
        if (vp != own && !(vp->flags & MT_VP_STOPPING))
            action(vp);
        vp = vp->next;
        if (vp == first)
            break;
    }
}

// Whether no answer is missing any more, or one VP reported an error.
bool settled(bool *failed)
{
    const mt_lock_guard guard(mcb->notice_lock);
    *failed = mcb->notice_error != 0;
    return *failed || mcb->notice_waiting == 0;
}

// The segment being added, as this VP's thread must see it before it may follow addresses into
// it. In one process the view is there already; only this thread's list of segments lacks it.
bool segment_usable()
{
    const mt_shm_header *global = mt_shm_global;
    const shm_addr address = global ? global->adding_segment : 0;
    if (!address)
        return false;
    if (mt_shm_extent(address) != 0)
        return true;
    if (nt_shm_view_size(shm_at(address)) == 0)
        return false;
    const segment_t &segment = *shm_at<segment_t>(address);
    return mt_shm_segment_valid(segment, false) && segment.address == address &&
           segment.piece_ids[0] == global->adding_id && segment.size == global->adding_size &&
           mt_shm_record_segment(address, segment.size, segment.piece_size) == 0;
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
    bool thread_gone = false;
    {
        // Only the VPs told can answer: one being stopped is not waited for, and a caller outside
        // the VPs has none of its own to leave out.
        const mt_lock_guard guard(mcb->vp_ring_lock);
        uint32_t told = 0;
        for_each_told(own, [&](mt_vp *) { told++; });
        const uint32_t silent = mt_notify_seam.non_participants;
        mcb->notice_waiting = told > silent ? told - silent : 0;
        for_each_told(own, [&](mt_vp *vp) {
            vp->notification_pending = 1;
            if (mt_notify_seam.post(vp->os_thread_id, notify_message) == -1) {
                thread_gone = thread_gone || tls_block.nt_errno == no_such_thread;
                return;
            }
            mt_signal_pending[signal_slot_of(vp)] = true;
            mt_wake_if_idle(vp);
        });
    }
    if (thread_gone)
        mt_panic("Internal error detected in notify_vp");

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

void mt_notice_answer(int)
{
    mt_vp *vp = mt_current_vp();
    if (!mcb || !vp || !vp->notification_pending)
        return;
    vp->notification_pending = 0;
    const bool acted = mcb->notice_kind != MT_NOTIFY_SEGMENT || segment_usable();
    const mt_lock_guard guard(mcb->notice_lock);
    if (!acted)
        mcb->notice_error = 1;
    else if (mcb->notice_waiting > 0) // an answer that comes after its notice timed out
        mcb->notice_waiting--;
}

void mt_notice_listen(mt_vp *vp)
{
    nt_signal(notify_message, mt_notice_answer);
    tls_block.mt_signal_slot = signal_slot_of(vp);
    nt_signal_dispatch(); // gives the thread the message queue that notices are posted to
}

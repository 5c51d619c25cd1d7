/*
 * Runs user-level threads on operating-system threads that act as VPs. The constructor builds the
 * classes, VPs and timed list in the global pool, hangs them on the control block, and only then
 * starts the clock thread and the VP threads. spawn prepares a stack and queues the thread; a VP's
 * loop switches to it, thread_entry runs the body, and the thread that runs next frees it.
 * Shutdown goes the other way: the VPs and the clock are stopped and joined before the memory they
 * use is freed.
 */
#include "testsupport/simserver/vp_runtime.h"

#include "oslib/oslib.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace test
{

namespace
{

constexpr int32_t runtime_pool_id = 2;

// The block is zeroed and no constructor runs, so the callers count on null links, clear flags
// and, for a name, the terminator.
template <typename T> T *allocate(uint32_t bytes = sizeof(T))
{
    void *memory = mt_shm_malloc(shm_at<mt_pool>(mcb->global_pool), bytes, runtime_pool_id);
    if (!memory)
        throw std::runtime_error("the global pool is full");
    std::memset(memory, 0, bytes);
    return static_cast<T *>(memory);
}

void free_block(void *memory)
{
    mt_shm_free(shm_at<mt_pool>(mcb->global_pool), memory);
}

// Created by spawn and deleted by thread_entry, which reaches the runtime's counter only through
// this pointer.
struct Start {
    std::function<void()> body;
    std::atomic<int> *alive;
};

// The first code of every thread, entered with its start record as the one argument.
void thread_entry(Start *start)
{
    // A new thread does not come back from a switch of its own, so it has to finish the one that
    // brought it here.
    mt_switch_complete();
    try {
        start->body();
    } catch (...) {
        // a body's exception ends only the thread
    }
    // Everything the thread owns on the heap goes before the last switch, since no code of this
    // function runs after it.
    std::atomic<int> *alive = start->alive;
    delete start;
    mt_tcb *self = mt_current_thread();
    // Taken before the state changes and still held when the switch begins, as run_vp does with
    // its scheduler's lock.
    mt_lock(&self->lock);
    self->state = MT_FINISHED;
    // The count falls while the thread still stands on its stack, which is why wait_all looks at
    // the control block's thread_count too.
    alive->fetch_sub(1);
    mt_switch_any(); // the next thread frees this one
}

} // namespace

VpRuntime::VpRuntime(SimulatedServer &server, int vps) : server_(server), class_0_vps_(vps)
{
    if (vps < 1)
        throw std::runtime_error("a runtime needs a VP");
    mcb->class_table = shm_addr_of(allocate<uint32_t>(MT_MAX_CLASSES * 4));
    mcb->timed_wait_list = shm_addr_of(allocate<mt_timed_list>());
    // Ids follow this order: with two VPs in class 0 they are 1 and 2, the kind 2 VP is 3 and the
    // dedicated ones are 4 and 5. Class 0 must come first for class_0_vps() to hold.
    add_class(0, 1, 0, vps);
    add_class(kind_2_class, 2, 0, 1);
    add_class(dedicated_class, 1, MT_CLASS_DEDICATED, 2);
    // Links the VPs of all classes into one ring, the last back to the first; class_next keeps a
    // separate ring for each class.
    for (size_t i = 0; i < vps_.size(); i++)
        vps_[i]->next = vps_[(i + 1) % vps_.size()];
    mcb->vp_ring = shm_addr_of(vps_.front());

    // The server's clock word, which the switches read instead of asking the system.
    clock_ = allocate<int32_t>();
    *clock_ = static_cast<int32_t>(std::time(nullptr));
    mt_clock = clock_;
    clock_thread_ = std::thread([this] {
        while (!stopping_) {
            std::atomic_ref(*clock_).store(static_cast<int32_t>(std::time(nullptr)));
            nt_sleep_ms(20);
        }
    });

    // Each VP follows addresses through its own list of the attached segments.
    std::atomic<int> started = 0;
    // The attached segments are known to the constructing thread's own thread-local state, so each
    // VP thread starts from a copy of it.
    const mt_shm_thread_state &segments = mt_tls().mt_shm;
    for (size_t i = 0; i < vps_.size(); i++) {
        wakes_.push_back(std::make_unique<std::atomic<int>>(0));
        threads_.emplace_back([this, i, &started, &segments] {
            mt_tls().mt_shm = segments;
            run_vp(vps_[i], static_cast<int>(i), started);
        });
    }
    // The new threads hold references to `started` and `segments`, so the constructor may not
    // return before each has counted itself.
    while (started.load() < static_cast<int>(vps_.size()))
        nt_sleep_ms(1);
}

VpRuntime::~VpRuntime()
{
    // Set before the posts: all VPs but the first wait without a time-out, and a packet is what
    // gets them to look at the flag again.
    stopping_ = true;
    for (mt_vp *vp : vps_)
        nt_completion_post(reinterpret_cast<void *>(vp->port), 0);
    for (std::thread &thread : threads_)
        thread.join();
    clock_thread_.join();
    // The clock word can go only now, when neither the VPs nor the clock thread use it any more.
    mt_clock = nullptr;
    free_block(clock_);
    for (mt_vp *vp : vps_) {
        nt_close_handle(reinterpret_cast<void *>(vp->port));
        free_block(vp);
    }
    for (int index = 0; index <= dedicated_class; index++) {
        mt_vpclass *vpclass = mt_class_at(index);
        if (vpclass->mutex) {
            mt_mutex_destroy(vpclass->mutex);
            free_block(vpclass->mutex);
            mt_condition_destroy(vpclass->condition);
            free_block(vpclass->condition);
        }
        free_block(vpclass);
    }
    free_block(shm_at(mcb->timed_wait_list));
    free_block(shm_at(mcb->class_table));
    mcb->class_table = mcb->timed_wait_list = mcb->vp_ring = 0;
}

void VpRuntime::add_class(int index, int kind, uint32_t flags, int vps)
{
    auto *vpclass = allocate<mt_vpclass>();
    vpclass->kind = kind;
    vpclass->flags = flags;
    if (flags & MT_CLASS_DEDICATED) {
        vpclass->mutex = allocate<mt_mutex>();
        mt_mutex_init(vpclass->mutex, false);
        vpclass->condition = allocate<mt_condition>();
        mt_condition_init(vpclass->condition, "dedicated");
    }
    shm_at<mt_vpclass *>(mcb->class_table)[index] = vpclass;
    mt_vp *last = nullptr;
    for (int i = 0; i < vps; i++) {
        auto *vp = allocate<mt_vp>();
        vp->id = static_cast<int32_t>(vps_.size()) + 1;
        vp->class_index = index;
        vp->thread_handle = -1;
        vp->port = reinterpret_cast<intptr_t>(nt_completion_port_create());
        vp->wake = &vp->own_wake;
        if (last)
            last->class_next = vp;
        else
            vpclass->first_vp = vp;
        // The class ring is closed again after each VP, so a class with a single VP points to
        // itself.
        vp->class_next = vpclass->first_vp;
        last = vp;
        vps_.push_back(vp);
        mcb->vp_count++;
    }
}

void VpRuntime::run_vp(mt_vp *vp, int index, std::atomic<int> &started)
{
    tls_block_t &block = mt_tls();
    mt_thread_block &state = block.mt;
    state.vp = vp;
    state.vp_id = vp->id;
    state.class_index = vp->class_index;
    state.vpclass = mt_class_at(vp->class_index);
    state.queues = vp->queues;
    // The scheduler is the thread that the VP's own stack counts as. It lives in the thread-local
    // block, not in the pool, and is not on the control block's thread list.
    auto *scheduler = reinterpret_cast<mt_tcb *>(state.scheduler);
    *scheduler = {};
    scheduler->context = reinterpret_cast<mt_context *>(state.scheduler_context);
    // Negative ids keep schedulers apart from spawned threads, which count up from 1: VP 3 has
    // scheduler -3.
    scheduler->id = -vp->id;
    scheduler->class_index = vp->class_index;
    scheduler->vpclass = static_cast<mt_vpclass *>(state.vpclass);
    scheduler->vp_id = vp->id;
    scheduler->saved_priority = -1;
    state.thread = scheduler;
    vp->os_thread_id = nt_thread_id();
    mt_notice_listen(vp);
    started.fetch_add(1);

    const bool watches_clock = index == 0;
    while (!stopping_) {
        mt_lock(&scheduler->lock);
        mt_switch(); // runs the ready threads until none is left
        if (watches_clock)
            wake_sleepers();
        mt_lock(&vp->lock);
        // The count is read and the flag raised under one lock, so a thread queued under that lock
        // is either counted here or finds the VP already marked idle.
        const bool idle = vp->ready_count == 0;
        if (idle)
            vp->flags |= MT_VP_IDLE;
        mt_unlock(&vp->lock);
        if (!idle)
            continue;
        // A notice posted before the VP was marked idle has no wake-up of its own.
        mt_run_pending_signals(block);
        // VP 1 gives up after 50 ms to look at the timed sleepers; only a packet, not that
        // time-out, counts as a wake.
        if (nt_completion_wait(reinterpret_cast<void *>(vp->port), watches_clock ? 50 : 0xFFFFFFFF))
            wakes_[index]->fetch_add(1);
        mt_lock(&vp->lock);
        vp->flags &= ~MT_VP_IDLE;
        mt_unlock(&vp->lock);
    }
}

void VpRuntime::wake_sleepers()
{
    auto *list = shm_at<mt_timed_list>(mcb->timed_wait_list);
    for (;;) {
        mt_tcb *due = nullptr;
        {
            mt_lock_guard guard(mcb->timed_wait_lock);
            // Only the head is examined, so the list has to be in order of deadline.
            if (list->head && list->head->deadline <= mt_time())
                due = list->head;
        }
        if (!due)
            return;
        // Called with the list's lock released. The wake-up must take the thread off the list, or
        // the loop would find the same head again.
        mt_thread_wakeup(due, 0);
    }
}

mt_tcb *VpRuntime::spawn(const std::string &name, std::function<void()> body, int class_index,
                         int vp_id)
{
    auto *thread = allocate<mt_tcb>();
    auto *context = allocate<mt_context>();
    auto *stack = allocate<char>(stack_size);
    thread->name = allocate<char>(name.size() + 1);
    name.copy(thread->name, name.size());
    thread->context = context;
    thread->id = next_id_++;
    thread->priority = 2;
    thread->saved_priority = -1;
    thread->class_index = class_index;
    thread->vpclass = mt_class_at(class_index);
    thread->deadline = -1;
    thread->slot_count = 1;
    thread->slot_offsets[0] = offsetof(tls_block_t, nt_errno);
    if (vp_id) {
        thread->bound_vp = vp(vp_id);
        if (class_index == 0) {
            mt_lock_guard guard(thread->bound_vp->lock);
            // Changed under the VP's lock, because spawn may be called from several threads at
            // once.
            thread->bound_vp->bound_class_0++;
        }
    }

    // From the top: the context that the thread starts with, its entry's frame (a return address
    // of 0 ends every walk of the stack, then the start record), and the word that mt_context_boot
    // takes the first context's address from.
    const uint32_t top = (shm_addr_of(stack) + stack_size) & ~15u;
    auto *first = shm_at<mt_context>((top - sizeof(mt_context)) & ~15u);
    // Puts the argument on a 16-byte boundary with the return address just below it. With `first`
    // at 0xFD00, the frame is at 0xFCEC, the argument at 0xFCF0 and the boot word at 0xFCDC.
    auto *frame = shm_at<uint32_t>(shm_addr_of(first) - 16 - 4);
    frame[0] = 0;
    frame[1] = shm_addr_of(new Start{std::move(body), &alive_});
    uint32_t *boot_word = frame - 4;
    *boot_word = shm_addr_of(first);

    *first = {};
    first->eip = reinterpret_cast<uint32_t>(&thread_entry);
    first->esp = shm_addr_of(frame);
    first->eflags = 0x202;
    for (mt_context *each : {first, context}) {
        // 0xFFFFFFFF ends the Windows exception chain, so the thread starts without a handler. The
        // bounds are those of this stack, not of the VP's, since Windows checks exception frames
        // against them.
        each->seh_chain = 0xFFFFFFFF;
        each->stack_base = top;
        each->stack_limit = shm_addr_of(stack);
    }
    // The switch enters mt_context_boot first, which loads `first` and so arrives in thread_entry.
    context->eip = reinterpret_cast<uint32_t>(&mt_context_boot);
    context->esp = shm_addr_of(boot_word);
    context->eflags = 0x202;
    context->stack_length = stack_size;
    context->stack_low = stack;

    {
        mt_lock_guard guard(mcb->thread_list_lock);
        mt_tcb *head = shm_at<mt_tcb>(mcb->thread_list);
        if (!head) {
            thread->next = thread->previous = thread;
            mcb->thread_list = shm_addr_of(thread);
        } else {
            // Goes in before the head, which is the end of the ring; walk_threads relies on the
            // ring leading back to the head.
            thread->next = head;
            thread->previous = head->previous;
            head->previous->next = thread;
            head->previous = thread;
        }
    }
    {
        mt_lock_guard guard(mcb->lock);
        mcb->thread_count++;
    }
    // Counted before the thread can run: on another VP it might end at once and lower the count
    // first.
    alive_++;
    // From here on the thread may run, end and be freed, so the returned pointer is good only
    // while the caller knows that it lives.
    mt_make_ready_by_kind(thread);
    return thread;
}

bool VpRuntime::wait_all(int timeout_ms) const
{
    // An ended thread is freed by the next thread of its VP, before that VP goes idle.
    const auto settled = [&] {
        if (alive_.load() > 0 || std::atomic_ref(mcb->thread_count).load() > 0)
            return false;
        // VP 1 drops its idle mark briefly after every 50 ms wait, so one look may miss it and the
        // next poll tries again.
        for (mt_vp *vp : vps_)
            if (!(std::atomic_ref(vp->flags).load() & MT_VP_IDLE))
                return false;
        return true;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!settled()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        nt_sleep_ms(1);
    }
    return true;
}

mt_vp *VpRuntime::vp(int id) const
{
    if (id < 1 || id > vp_count())
        throw std::runtime_error("no VP " + std::to_string(id));
    return vps_[id - 1];
}

} // namespace test

// Exception frames. The frame array grows by one frame at a time and may move: frames are reached
// through the thread's words, never kept. Each frame owns the copy of the text it caught, so no
// later throw frees a text that a frame still names.
#include "belib/mt_ex.h"
#include "belib/msglog.h"
#include "belib/mt_messages.h"
#include "belib/mt_pool.h"
#include "belib/mt_report.h"
#include "belib/mt_thread.h"
#include "oslib/nt_sig.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr char SOURCE_FILE[] = "r:\\belib\\mtex.c";

mt_pool *pool()
{
    return shm_at<mt_pool>(mcb->global_pool);
}

mt_ex_frame *frame_at(uint32_t address)
{
    return shm_at<mt_ex_frame>(address);
}

mt_ex_frame *top_of(const mt_tcb *thread)
{
    return frame_at(thread->ex_next);
}

char *copy_text(const char *text)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    auto *copy = static_cast<char *>(mt_shm_malloc(pool(), length + 1, MT_EX_POOL_ID));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void free_frame_text(mt_ex_frame *frame)
{
    if (frame->text)
        mt_shm_free(pool(), shm_at(frame->text));
    frame->text = 0;
}

std::string caught_text(int32_t kind, const char *text)
{
    char line[1200];
    std::snprintf(line, sizeof line, "Exception Caught. Type: %s, Context: %s",
                  mt_ex_kind_name(kind), text ? text : "");
    return line;
}

// A refused frame operation: the throw returns only when no frame caught it.
int refuse(const char *text)
{
    mt_ex_throw(MT_EX_BE, text, nullptr);
    return -1;
}

} // namespace

const char *mt_ex_kind_name(int32_t kind)
{
    static const char *const names[] = {"MT_EX_NONE", "MT_EX_OS", "MT_EX_BE", "MT_EX_USR",
                                        "MT_EX_ANY"};
    return kind >= MT_EX_NONE && kind <= MT_EX_ANY ? names[kind] : "unknown";
}

int mt_ex_setup(int32_t kind, uint32_t flags)
{
    if (kind < MT_EX_OS || kind > MT_EX_ANY)
        return refuse("mt_ex_setup: invalid exception");
    mt_tcb *thread = mt_current_thread();
    if (!thread || !mcb)
        return refuse("mt_ex_setup: no mem");
    const uint32_t used =
        thread->ex_base ? (thread->ex_next - thread->ex_base) / sizeof(mt_ex_frame) : 0;
    if (!thread->ex_base || used >= thread->ex_capacity) {
        void *grown = mt_shm_realloc(pool(), thread->ex_base ? shm_at(thread->ex_base) : nullptr,
                                     (used + 1) * sizeof(mt_ex_frame), MT_EX_POOL_ID);
        if (!grown)
            return refuse("mt_ex_setup: no mem");
        thread->ex_base = shm_addr_of(grown);
        thread->ex_capacity = used + 1;
        thread->ex_next = thread->ex_base + used * sizeof(mt_ex_frame);
        std::memset(top_of(thread), 0, sizeof(mt_ex_frame));
    }
    mt_ex_frame *frame = top_of(thread);
    frame->kind = kind;
    frame->flags = flags;
    frame->stack_context = shm_addr_of(thread->context);
    frame->class_index = thread->class_index;
    return 0;
}

mt_ex_frame *mt_ex_push(int32_t kind, uint32_t flags)
{
    if (mt_ex_setup(kind, flags) != 0)
        return nullptr;
    mt_tcb *thread = mt_current_thread();
    mt_ex_frame *frame = top_of(thread);
    thread->ex_next += sizeof(mt_ex_frame);
    return frame;
}

int mt_ex_end(int32_t kind)
{
    mt_tcb *thread = mt_current_thread();
    if (!thread || !thread->ex_base || thread->ex_next <= thread->ex_base)
        return refuse("mt_ex_end: Exception stack empty");
    mt_ex_frame *frame = top_of(thread) - 1;
    if (frame->kind != kind)
        return refuse("mt_ex_end: Exception mismatch");
    free_frame_text(frame);
    thread->ex_next -= sizeof(mt_ex_frame);
    return 0;
}

void mt_ex_throw(int32_t kind, const char *text, const void *record)
{
    if (kind < MT_EX_OS || kind > MT_EX_USR) {
        kind = MT_EX_BE;
        text = "mt_ex_throw: invalid exception";
    }
    if (mt_ex_unwind(kind, text, record) == 1) {
        const mt_tcb *thread = mt_current_thread();
        nt_raise_noncontinuable(MT_EX_OS_CODE, thread->ex_text,
                                reinterpret_cast<uintptr_t>(record));
    }
}

int mt_ex_unwind(int32_t kind, const char *text, const void *record)
{
    mt_tcb *thread = mt_current_thread();
    const auto *first_word = static_cast<const uint32_t *>(record);
    mt_ex_frame *found = nullptr;
    // The previous text is freed only once the thrown one has been used: a rethrow passes it.
    uint32_t previous = 0;
    if (thread && mcb) {
        previous = thread->ex_text;
        thread->ex_text = 0;
    }
    const auto free_previous = [&] {
        if (previous)
            mt_shm_free(pool(), shm_at(previous));
    };
    if (thread && mcb && thread->ex_base) {
        for (mt_ex_frame *frame = top_of(thread); frame-- > frame_at(thread->ex_base);)
            if (frame->kind == MT_EX_ANY || frame->kind == kind) {
                found = frame;
                break;
            }
    }
    if (!found) {
        const std::string line = caught_text(kind, text);
        assert_text(3, "No Exception Handler", mt_message_text(MSG_SHM_CORRUPTION), line.c_str(),
                    record ? static_cast<const char *>(record) : SOURCE_FILE, record ? -1 : 323);
        free_previous();
        return 0;
    }
    if ((found->flags & MT_EX_REPORT_OS) && kind == MT_EX_OS && (!record || *first_word == 1)) {
        const std::string line = caught_text(kind, text);
        assert_text(2, line.c_str(), mt_message_text(MSG_SHM_CORRUPTION), nullptr,
                    record ? static_cast<const char *>(record) : SOURCE_FILE, record ? -1 : 246);
    }

    // The frames above the catching one are dropped with their texts; the caught text replaces a
    // text the frame held from an earlier throw.
    for (mt_ex_frame *frame = found + 1; frame < top_of(thread); frame++)
        free_frame_text(frame);
    char *own = copy_text(found->text ? shm_at<char>(found->text) : text ? text : "");
    free_frame_text(found);
    found->text = shm_addr_of(own);
    thread->ex_text = own ? shm_addr_of(copy_text(own)) : 0;
    free_previous();
    thread->ex_kind = static_cast<uint32_t>(kind);
    thread->ex_next = shm_addr_of(found + 1);

    if (found->stack_context != shm_addr_of(thread->context))
        return 1;
    const mt_vp *vp = mt_current_vp();
    if (vp && found->class_index != vp->class_index)
        mt_bind_class(found->class_index);
    // Read the frame anew: the rebind may have run this thread on another VP.
    std::longjmp(frame_at(mt_current_thread()->ex_next)[-1].jump, 1);
}

int32_t mt_ex_caught_kind()
{
    const mt_tcb *thread = mt_current_thread();
    return thread ? static_cast<int32_t>(thread->ex_kind) : MT_EX_NONE;
}

const char *mt_ex_caught_text()
{
    const mt_tcb *thread = mt_current_thread();
    return thread && thread->ex_text ? shm_at<char>(thread->ex_text) : "";
}

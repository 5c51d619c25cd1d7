/*
 * Preloaded into Wine when it runs under qemu-i386 7.2, to close three gaps of that emulator.
 * It declares the little it needs of the i386 C library, so that it builds without 32-bit headers.
 */
#define MAP_FAILED ((void *)-1)
#define MAP_FIXED_NOREPLACE 0x100000
#define RTLD_NEXT ((void *)-1)
#define EEXIST 17
#define SIGSEGV 11
#define SA_SIGINFO 4
#define SI_KERNEL 0x80
#define SYS_modify_ldt 123
#define SYS_sched_yield 158
#define SYS_set_thread_area 243

struct sigaction {
    void (*handler)(int, int *, int *);
    unsigned mask[32];
    int flags;
    void (*restorer)(void);
};

void *dlsym(void *, const char *);
int munmap(void *, unsigned);
int unsetenv(const char *);
int *__errno_location(void);
long syscall(long, ...);
void *malloc(unsigned);
void free(void *);

/* The 64-bit launcher scripts that Wine starts would complain about this library. */
__attribute__((constructor)) static void stop_inheritance(void)
{
    unsetenv("LD_PRELOAD");
}

/*
 * The emulator ignores MAP_FIXED_NOREPLACE and maps elsewhere, which sends Wine's reservation of
 * the address space into a search of most of a minute in every process.
 */
void *mmap64(void *address, unsigned size, int protection, int flags, int fd, long long offset)
{
    static void *(*real_mmap64)(void *, unsigned, int, int, int, long long);
    if (!real_mmap64)
        real_mmap64 = dlsym(RTLD_NEXT, "mmap64");

    void *mapped = real_mmap64(address, size, protection, flags, fd, offset);
    if (!(flags & MAP_FIXED_NOREPLACE) || mapped == address || mapped == MAP_FAILED)
        return mapped;
    munmap(mapped, size);
    *__errno_location() = EEXIST;
    return MAP_FAILED;
}

/* The emulator leaves the trap number of a fault at -1; Wine needs it to raise the exception. */
static void (*wine_fault_handler)(int, int *, int *);

static void fault_handler(int signal, int *info, int *context)
{
    enum { info_code = 2, context_trap_number = 17, protection_fault = 13, page_fault = 14 };
    if (context[context_trap_number] == -1)
        context[context_trap_number] = info[info_code] == SI_KERNEL ? protection_fault : page_fault;
    wine_fault_handler(signal, info, context);
}

int sigaction(int signal, const struct sigaction *action, struct sigaction *previous)
{
    int (*real_sigaction)(int, const struct sigaction *, struct sigaction *) =
        dlsym(RTLD_NEXT, "sigaction");
    if (signal != SIGSEGV || !action || !(action->flags & SA_SIGINFO))
        return real_sigaction(signal, action, previous);

    struct sigaction wrapped = *action;
    wine_fault_handler = action->handler;
    wrapped.handler = fault_handler;
    return real_sigaction(signal, &wrapped, previous);
}

/*
 * The emulator gives all threads one set of thread-area descriptors, so a thread that reloads %gs
 * or %fs can get another thread's data. Each thread therefore moves its %gs to a descriptor of its
 * own in the local table. Wine does the same for %fs when it finds no thread-area slot free.
 */
struct descriptor {
    int entry;
    unsigned base, limit, flags;
};
enum { flat_data_flags = 0x51, flat_limit = 0xFFFFF, first_own_entry = 4096, own_entries = 4096 };

static unsigned short shared_gs;

static struct descriptor thread_descriptor(int entry)
{
    struct descriptor descriptor = {entry, 0, flat_limit, flat_data_flags};
    __asm__ volatile("mov %%gs:0, %0" : "=r"(descriptor.base));
    return descriptor;
}

static unsigned short exchange_gs(unsigned short selector)
{
    unsigned short previous;
    __asm__ volatile("mov %%gs, %0; mov %1, %%gs" : "=&r"(previous) : "r"(selector) : "memory");
    return previous;
}

static unsigned short use_own_gs(void)
{
    static unsigned threads;
    struct descriptor own =
        thread_descriptor(first_own_entry + __sync_fetch_and_add(&threads, 1) % own_entries);
    syscall(SYS_modify_ldt, 0x11, &own, sizeof own);
    return exchange_gs(own.entry << 3 | 7);
}

__attribute__((constructor)) static void leave_shared_descriptors(void)
{
    struct descriptor filler;
    do
        filler = thread_descriptor(-1);
    while (syscall(SYS_set_thread_area, &filler) == 0);
    shared_gs = use_own_gs();
}

struct thread_start {
    void *(*routine)(void *);
    void *argument;
};

static void *start_thread(void *allocated)
{
    use_own_gs();
    const struct thread_start start = *(struct thread_start *)allocated;
    free(allocated);
    return start.routine(start.argument);
}

int pthread_create(void *thread, const void *attributes, void *(*routine)(void *), void *argument)
{
    int (*real_create)(void *, const void *, void *(*)(void *), void *) =
        dlsym(RTLD_NEXT, "pthread_create");
    struct thread_start *start = malloc(sizeof *start);
    *start = (struct thread_start){routine, argument};

    /* The C library sets the new thread up in the slot that %gs names: one creator at a time. */
    static int creating;
    while (__sync_lock_test_and_set(&creating, 1))
        syscall(SYS_sched_yield);
    struct descriptor shared = thread_descriptor(shared_gs >> 3);
    syscall(SYS_set_thread_area, &shared);
    const unsigned short own_gs = exchange_gs(shared_gs);
    const int result = real_create(thread, attributes, start_thread, start);
    exchange_gs(own_gs);
    __sync_lock_release(&creating);
    return result;
}

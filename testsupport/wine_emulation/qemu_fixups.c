/*
 * Preloaded into Wine when it runs under qemu-i386 7.2, to close two gaps of that emulator.
 * It declares the little it needs of the i386 C library, so that it builds without 32-bit headers.
 */
#define MAP_FAILED ((void *)-1)
#define MAP_FIXED_NOREPLACE 0x100000
#define RTLD_NEXT ((void *)-1)
#define EEXIST 17
#define SIGSEGV 11
#define SA_SIGINFO 4
#define SI_KERNEL 0x80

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

// The library's view of the OS layer's memory and mutex shims. Allocation goes through a table so
// that a test can count the blocks that are left; the locks are the shim's mutex cells.
#include "asf/asf.h"

#include "oslib/thr_shim.h"

namespace
{

void *shim_alloc(int pool, size_t size)
{
    return mem_zalloc(pool, size);
}

int shim_free(int pool, void *block)
{
    return mem_free(pool, block);
}

} // namespace

asf_memory_hooks asf_memory = {shim_alloc, shim_free};

void *asf_zalloc(int pool, size_t size)
{
    return asf_memory.alloc(pool, size);
}

int asf_free(int pool, void *block)
{
    return block ? asf_memory.free(pool, block) : -1;
}

int asf_lock_create(thr_mutex *lock, const char *name)
{
    return thr_mutex_create(lock, name, 0);
}

void asf_lock_destroy(thr_mutex lock)
{
    thr_mutex_destroy(lock);
}

int asf_lock(thr_mutex lock)
{
    return thr_mutex_lock(lock);
}

int asf_unlock(thr_mutex lock)
{
    return thr_mutex_unlock(lock);
}

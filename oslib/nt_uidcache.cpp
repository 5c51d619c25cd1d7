// The user cache: a hash table of chains, keyed by id.
#include "oslib/nt_uidcache.h"

#include "oslib/nt_uidmap.h"
#include "oslib/nt_users.h"

#include <algorithm>
#include <memory>
#include <new>

std::mutex uidcache_mutex;
nt_user *uidcache_process_user;

namespace
{

std::vector<nt_user *> chains;

// A prime that keeps the table at most 60% full, as far as the list goes.
int chain_count(int expected_users)
{
    constexpr int primes[] = {31, 71, 163, 307, 509, 751, 997, 1301, 1753, 2207, 3037};
    return *std::lower_bound(std::begin(primes), std::end(primes) - 1, expected_users * 10 / 6);
}

nt_user *&chain_of(uint16_t uid)
{
    return chains[uid % chains.size()];
}

} // namespace

int uidcache_init(int expected_users)
try {
    const std::lock_guard guard(uidcache_mutex);
    uidcache_process_user = nullptr;
    for (nt_user *&first : chains)
        while (first)
            uidcache_free_user(first);
    chains.assign(chain_count(expected_users), nullptr);
    return 1;
} catch (const std::bad_alloc &) {
    return 0;
}

int uidcache_get_user(const char *user, const char *domain, nt_user **record, kernel_handle token)
try {
    const nt_account account = {domain, user};
    // Before the mutex is taken: this may wait seconds for another process.
    uint16_t uid;
    if (const int error = uidmap_lookup_or_assign(account.qualified().c_str(), &uid))
        return error;

    const std::lock_guard guard(uidcache_mutex);
    if (uidcache_find(uid, record)) {
        (*record)->references++;
        return 0;
    }
    std::unique_ptr<nt_user> added(
        new nt_user{nullptr, nullptr, account, uid, std::move(token), 1});
    if (!uidcache_insert(uid, added.get()))
        return NT_USER_CACHE_INSERT;
    *record = added.release();
    return 0;
} catch (const std::bad_alloc &) {
    return NT_USER_NO_MEMORY;
}

int uidcache_find(uint16_t uid, nt_user **record)
{
    if (chains.empty())
        return 0;
    for (nt_user *user = chain_of(uid); user; user = user->next) {
        if (user->uid == uid) {
            *record = user;
            return 1;
        }
    }
    return 0;
}

int uidcache_insert(uint16_t uid, nt_user *record)
{
    if (chains.empty())
        return 0;
    nt_user **link = &chain_of(uid);
    while (*link)
        link = &(*link)->next;
    record->link = link;
    record->next = nullptr;
    *link = record;
    return 1;
}

void uidcache_free_user(nt_user *record)
{
    *record->link = record->next;
    if (record->next)
        record->next->link = record->link;
    delete record;
}

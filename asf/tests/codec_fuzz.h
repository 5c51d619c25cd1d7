// What the fuzz targets of the codecs share: the records a reader fills, freed on scope exit, and
// the check that what was read writes back the same way twice (the written form is canonical, so
// reading it back must give records that write the same bytes again).
#pragma once

#include "asf/connreq.h"

#include <cstdlib>
#include <vector>

namespace codec_fuzz
{

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

struct Records {
    uint32_t request_word = 0;
    asf_conninfo *service = nullptr;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env = nullptr;
    asf_process_identity identity{};
    asf_float_format format{};

    Records() = default;
    Records(const Records &) = delete;
    ~Records()
    {
        asf_free_conninfo_main(ASF_CODEC_POOL, service);
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env);
        asf_free_identity(ASF_CODEC_POOL, &identity);
    }
};

} // namespace codec_fuzz

// The program's one static per-thread block. Every per-thread variable of the OS layer and of the
// libraries above it is a fixed member here, grouped by owner, and starts as zero in each thread.
#pragma once

#include <cstdint>

struct tls_block_t {
    // OS services layer
    int32_t nt_errno; // Unix error number of the thread's last failure

    // Client runtime

    // Server runtime

    // Trace utility
};

// __thread rather than thread_local: the block never needs a constructor call on access.
extern __thread tls_block_t tls_block;

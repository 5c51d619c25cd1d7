#include "oslib/tls_block.h"

__thread tls_block_t tls_block;

// Private to the OS layer and its tests: the pause behind thr_sleep_sec, which tests replace to
// count the pauses of a retry loop without sleeping through them.
#pragma once

#include <cstdint>

extern void (*thr_sleep_call)(uint32_t seconds);
void thr_sleep_real(uint32_t seconds);

// A library that loads but has no csm_init: what a wrong path in concsm.cfg may name.
extern "C"
#ifndef _WIN32
    __attribute__((visibility("default")))
#endif
    int
    csm_other()
{
    return 0;
}

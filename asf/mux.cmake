# The multiplexer's tests: natively over a scripted transport of the tests' own.
add_gtest(asf_mux_test SOURCES tests/mux_test.cpp LIBRARIES asf asf_test_support program_hooks)
if(WIN32)
    add_gtest(asf_mux_peer_test SOURCES tests/mux_peer_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer)
endif()
add_fuzz_target(asf_mux_fuzz SOURCES tests/mux_fuzz.cpp
    LIBRARIES asf asf_test_support program_hooks)

# Tests of the connect pacing and the user check: the same tests natively and under Wine.
add_gtest(asf_requests_test SOURCES tests/asf_retry_test.cpp tests/asf_login_test.cpp
    tests/asf_requests_test.cpp
    tests/asf_connect_reply_test.cpp
    LIBRARIES asf asf_test_support program_hooks)
add_fuzz_target(asf_connect_reply_fuzz SOURCES tests/connect_reply_fuzz.cpp
    LIBRARIES asf asf_test_support program_hooks)

if(WIN32)
    add_gtest(asf_listen_test SOURCES tests/asf_listen_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer)

    add_gtest(asf_front_peer_test SOURCES tests/asf_front_peer_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer LOCKS product_registry)

    add_gtest(asf_csm_peer_test SOURCES tests/asf_csm_peer_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer csmtest csmnoinit)

    # A seeded mutation loop over a real socket: the server is a separate program.
    add_gtest(asf_front_fuzz_test SOURCES tests/asf_front_fuzz_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer)

    # The asynchronous mode end to end; the group connect seeds SQLHOSTS.
    add_gtest(asf_async_peer_test SOURCES tests/asf_async_peer_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer LOCKS sqlhosts)

    add_gtest(asf_connect_peer_test SOURCES tests/asf_connect_peer_test.cpp
        LIBRARIES asf asf_test_support program_hooks NEEDS asfpeer)
endif()

# The asynchronous connect on the multiplexer's stand-in transport.
add_gtest(asf_async_test SOURCES tests/asf_async_test.cpp
    LIBRARIES asf asf_test_support program_hooks)

# Tests and fuzz targets of the server lookup.
add_gtest(asf_srv_lookup_test SOURCES tests/srv_lookup_test.cpp
    LIBRARIES asf asf_test_support program_hooks locale_fixture)

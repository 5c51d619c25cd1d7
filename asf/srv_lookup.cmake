# Tests and fuzz targets of the server lookup.
add_gtest(asf_srv_lookup_test SOURCES tests/srv_lookup_test.cpp
    LIBRARIES asf asf_test_support program_hooks locale_fixture)

if(WIN32)
    # SQLHOSTS is machine-wide, and the seeded server of the security start-up is a product's.
    add_gtest(asf_srv_registry_test SOURCES tests/srv_registry_test.cpp
        LIBRARIES asf asf_test_support program_hooks LOCKS product_registry sqlhosts)
endif()

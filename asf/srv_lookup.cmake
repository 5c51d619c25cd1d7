# Tests and fuzz targets of the server lookup.
add_gtest(asf_srv_lookup_test SOURCES tests/srv_lookup_test.cpp
    LIBRARIES asf asf_test_support program_hooks locale_fixture)

if(WIN32)
    # SQLHOSTS is machine-wide, and the seeded server of the security start-up is a product's.
    add_gtest(asf_srv_registry_test SOURCES tests/srv_registry_test.cpp
        LIBRARIES asf asf_test_support program_hooks LOCKS product_registry sqlhosts)
endif()

# Outside input: the options field, the names, DBPATH, and the nodes and member records that the
# hook and the registry hand over.
foreach(target srv_options_fuzz srv_names_fuzz dbpath_fuzz srv_nodes_fuzz)
    add_fuzz_target(${target} SOURCES tests/${target}.cpp
        LIBRARIES asf asf_test_support program_hooks)
endforeach()

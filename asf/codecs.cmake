# Tests, fuzz targets and the benchmark of the connection-request codecs and the marshalling.
add_gtest(asf_codec_test SOURCES tests/radix64_test.cpp tests/attr_list_test.cpp tests/request_body_test.cpp
    tests/request_line_test.cpp tests/asf_marshal_test.cpp
    LIBRARIES asf asf_test_support program_hooks)

# Tests, fuzz targets and the benchmark of the connection-request codecs and the marshalling.
add_gtest(asf_codec_test SOURCES tests/radix64_test.cpp tests/attr_list_test.cpp tests/request_body_test.cpp
    tests/request_line_test.cpp tests/asf_marshal_test.cpp tests/codec_roundtrip_test.cpp
    tests/codec_memory_test.cpp
    LIBRARIES asf asf_test_support program_hooks)

# Every reader of outside input gets a fuzz target.
foreach(target radix64_fuzz attr_list_fuzz request_body_fuzz old_reply_fuzz request_line_fuzz marshal_fuzz)
    add_fuzz_target(${target} SOURCES tests/${target}.cpp LIBRARIES asf program_hooks)
endforeach()

add_benchmark(asf_codec_bench SOURCES tests/asf_codec_bench.cpp LIBRARIES asf program_hooks)

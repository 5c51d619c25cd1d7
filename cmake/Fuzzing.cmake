# add_fuzz_target(<name> SOURCES <file>... [LIBRARIES <target>...] [ROUNDS <n>] [TIMEOUT <seconds>]
#                 [LOCKS <resource>...])
#
# A fuzz target: sources that define LLVMFuzzerTestOneInput and test::fuzz_seeds()
# (testsupport/fuzz.h). In the ordinary builds it links the seeded driver and runs as a CTest test
# over its seeds, the saved cases in fuzz_cases/<name>/ beside the sources, and ROUNDS mutations
# (default 2000; FUZZ_ROUNDS overrides). With FUZZ_LIBFUZZER on (the fuzz preset) it also builds
# <name>_libfuzzer, which scripts/fuzz runs; the list of targets goes to fuzz_targets.txt.
option(FUZZ_LIBFUZZER "Build fuzz targets with clang's libFuzzer" OFF)
set_property(GLOBAL PROPERTY FUZZ_TARGET_LINES "")

function(add_fuzz_target name)
    cmake_parse_arguments(arg "" "ROUNDS;TIMEOUT" "SOURCES;LIBRARIES;LOCKS" ${ARGN})
    if(NOT arg_ROUNDS)
        set(arg_ROUNDS 2000)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    set(cases "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_cases/${name}")

    add_executable(${name} ${arg_SOURCES} "${PROJECT_SOURCE_DIR}/testsupport/fuzz_driver.cpp")
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} testsupport)
    add_test(NAME ${name} COMMAND ${name} "${cases}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT}
        ENVIRONMENT "FUZZ_ROUNDS=$ENV{FUZZ_ROUNDS}" RESOURCE_LOCK "${arg_LOCKS}")
    if(NOT DEFINED ENV{FUZZ_ROUNDS})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "FUZZ_ROUNDS=${arg_ROUNDS}")
    endif()
    if(WIN32)
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "WINEPREFIX=${WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "DISPLAY=")
    endif()

    if(FUZZ_LIBFUZZER)
        add_executable(${name}_libfuzzer ${arg_SOURCES})
        target_link_libraries(${name}_libfuzzer PRIVATE ${arg_LIBRARIES} testsupport)
        target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY FUZZ_TARGET_LINES
            "${name} $<TARGET_FILE:${name}_libfuzzer> $<TARGET_FILE:${name}> ${cases}")
    endif()
endfunction()

# GoogleTest, built with the project's own toolchain, and the Wine session that tests run in.
enable_testing()

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF)
add_subdirectory("${GOOGLETEST_SOURCE_DIR}" googletest EXCLUDE_FROM_ALL SYSTEM)

if(WIN32)
    set(WINE_PREFIX "${PROJECT_BINARY_DIR}/wine")
    set(WINE_SESSION "${PROJECT_SOURCE_DIR}/scripts/wine-session" "${PROJECT_BINARY_DIR}")

    # Some virtual machines cannot run 32-bit programs; there Wine itself runs under an emulator.
    set(emulation_dir "${PROJECT_BINARY_DIR}/wine-emulation")
    execute_process(COMMAND wineserver --version RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
        # Also true when the second file is missing.
        if("${PROJECT_SOURCE_DIR}/testsupport/wine_emulation/qemu_fixups.c" IS_NEWER_THAN
                "${emulation_dir}/bin/wine")
            execute_process(COMMAND "${PROJECT_SOURCE_DIR}/testsupport/wine_emulation/create"
                "${emulation_dir}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
        set(CMAKE_CROSSCOMPILING_EMULATOR "${emulation_dir}/bin/wine")
    endif()

    add_test(NAME wine_start COMMAND ${WINE_SESSION} start)
    add_test(NAME wine_stop COMMAND ${WINE_SESSION} stop)
    set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# add_gtest(<name> SOURCES <file>... [LIBRARIES <target>...] [NEEDS <target>...]
#           [LOCKS <resource>...] [SERIAL] [TIMEOUT <seconds>])
#
# One test program, run as one CTest test. NEEDS names programs and DLLs that it runs or loads.
# All tests share one Wine prefix and run side by side: LOCKS names machine-wide state that a test
# must have to itself, and SERIAL is for a test that disturbs everything (a simulated reboot).
function(add_gtest name)
    cmake_parse_arguments(arg "SERIAL" "TIMEOUT" "SOURCES;LIBRARIES;NEEDS;LOCKS" ${ARGN})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} testsupport gmock_main)
    # Test bodies are most of the compile time and gain nothing from optimisation.
    target_compile_options(${name} PRIVATE -O0)
    if(arg_NEEDS)
        add_dependencies(${name} ${arg_NEEDS})
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${arg_TIMEOUT} RUN_SERIAL ${arg_SERIAL} RESOURCE_LOCK "${arg_LOCKS}")
    if(WIN32)
        set_tests_properties(${name} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "WINEPREFIX=${WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;DISPLAY=")
    endif()
endfunction()

# add_benchmark(<name> SOURCES <file>... [LIBRARIES <target>...] [NEEDS <target>...]
#               [SMOKE_ARGS <arg>...] [LOCKS <resource>...])
#
# A benchmark program: it prints one line a measurement,
#     ROW <name> ours_ns <n> base_ns <n> ratio <r>
# (time of one unit of work, ours and the baseline's, measured side by side; r = base / ours).
# scripts/bench runs every program in benchmarks.txt with no arguments. CTest only runs it with
# SMOKE_ARGS (default --smoke: a tiny input) and checks that it prints well-formed rows.
set_property(GLOBAL PROPERTY BENCHMARK_LINES "")

function(add_benchmark name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES;NEEDS;SMOKE_ARGS;LOCKS" ${ARGN})
    if(NOT arg_SMOKE_ARGS)
        set(arg_SMOKE_ARGS --smoke)
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    if(arg_NEEDS)
        add_dependencies(${name} ${arg_NEEDS})
    endif()
    add_test(NAME ${name}_smoke COMMAND ${name} ${arg_SMOKE_ARGS})
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 300 RESOURCE_LOCK "${arg_LOCKS}"
        PASS_REGULAR_EXPRESSION "(^|\n)ROW [A-Za-z0-9_.:-]+ ours_ns [0-9.]+ base_ns [0-9.]+ ratio [0-9.]+"
        FAIL_REGULAR_EXPRESSION "ROW [^\n]* (ours_ns|base_ns|ratio) -?(nan|inf)")
    if(WIN32)
        set_property(TEST ${name}_smoke APPEND PROPERTY FIXTURES_REQUIRED wine)
        set_property(TEST ${name}_smoke APPEND PROPERTY ENVIRONMENT
            "WINEPREFIX=${WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "DISPLAY=")
    endif()
    set_property(GLOBAL APPEND PROPERTY BENCHMARK_LINES "${name} $<TARGET_FILE:${name}>")
endfunction()

# Called once at the end of the top-level list: the lists that scripts/fuzz and scripts/bench read.
function(write_tool_lists)
    get_property(fuzz GLOBAL PROPERTY FUZZ_TARGET_LINES)
    list(JOIN fuzz "\n" fuzz)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzz_targets.txt" CONTENT "${fuzz}\n")
    get_property(bench GLOBAL PROPERTY BENCHMARK_LINES)
    list(JOIN bench "\n" bench)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/benchmarks.txt" CONTENT "${bench}\n")
endfunction()

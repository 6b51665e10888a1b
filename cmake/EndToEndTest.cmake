# add_e2e_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [INCLUDES <dirs...>]
#              [PROGRAMS <MACRO=target>...] [DEFINITIONS <defs...>] [OPTIONS <flags...>])
#
# A GoogleTest executable that runs built programs as real processes. Each MACRO=target of
# PROGRAMS defines MACRO as the path of that target's executable, built before the test. Its
# tests are found at build time and each may take up to two minutes.
#
# add_app_e2e_test(<name> SOURCES <files...> PROBE <target> [the keywords above])
#
# An end-to-end test on the control program's fixture (tests/app_e2e/board_fixture.h: the real
# `app` on a fresh bare test board, the test as the PC, and auto_run.h); PROBE is the program
# the fixture's ProbeProgram() reads.
include_guard(GLOBAL)

function(add_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;INCLUDES;PROGRAMS;DEFINITIONS;OPTIONS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_e2e_test(${name}): SOURCES is required")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  foreach(program ${ARG_PROGRAMS})
    string(REPLACE "=" ";" pair "${program}")
    list(GET pair 0 macro)
    list(GET pair 1 target)
    target_compile_definitions(${name} PRIVATE "${macro}=\"$<TARGET_FILE:${target}>\"")
    add_dependencies(${name} ${target})
  endforeach()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_OPTIONS)
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()

function(add_app_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PROBE" "SOURCES;LIBRARIES;INCLUDES;PROGRAMS;DEFINITIONS;OPTIONS")
  if(NOT ARG_PROBE)
    message(FATAL_ERROR "add_app_e2e_test(${name}): PROBE is required")
  endif()
  add_e2e_test(${name}
    SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/app_e2e/board_fixture.cpp
            ${PROJECT_SOURCE_DIR}/tests/app_e2e/auto_run.cpp
    INCLUDES ${PROJECT_SOURCE_DIR}/tests/app_e2e ${ARG_INCLUDES}
    LIBRARIES board_support prjbuild_lib ${ARG_LIBRARIES}
    PROGRAMS APP_PATH=app PROBE_PATH=${ARG_PROBE} ${ARG_PROGRAMS}
    DEFINITIONS ${ARG_DEFINITIONS}
    OPTIONS ${ARG_OPTIONS})
endfunction()

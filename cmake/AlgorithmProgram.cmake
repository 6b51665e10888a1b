# add_algorithm_program(<name> SOURCES <files...> [LIBRARIES <targets...>] [INCLUDES <dirs...>])
#
# An algorithm program: its operation table and target code, with the framework's main().
# The executable is named <name>; the control program runs it as "/tmp/algo".
include_guard(GLOBAL)

function(add_algorithm_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;INCLUDES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_algorithm_program(${name}): SOURCES is required")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE framework_algo_main framework ${ARG_LIBRARIES})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
endfunction()

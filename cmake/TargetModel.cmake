# add_target_model(<name> <dir> [INCLUDES <dirs...>])
#
# A static library of the target model in <dir> without the simulated board's socket: every
# .cpp file there but socket*.cpp (the model's registration with the board), for the tools and
# unit tests that drive the model on their own. Each family's model.cmake calls it once; the
# library is made by the first include.
include_guard(GLOBAL)

function(add_target_model name dir)
  if(TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "INCLUDES")
  file(GLOB sources ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/socket[^/]*\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir} ${ARG_INCLUDES})
  target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

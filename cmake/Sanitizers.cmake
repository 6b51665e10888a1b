# SANITIZE: every target built under AddressSanitizer and UndefinedBehaviorSanitizer (a clang
# build, CI's second run of the suite). FUZZ: libFuzzer's coverage on every target too, so that
# the fuzz targets of tests/fuzz see into the code they call.
include_guard(GLOBAL)

option(SANITIZE "Build under AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)

if(FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The JTAG target model (TAP and personalities) without the simulated board's registration,
# for tools and tests that drive it on their own (the remote_bitbang bridge, unit tests).
if(NOT TARGET jtag_target_model)
  file(GLOB jtag_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER jtag_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(jtag_target_model STATIC ${jtag_model_sources})
  target_include_directories(jtag_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(jtag_target_model PUBLIC cxx_std_20)
endif()

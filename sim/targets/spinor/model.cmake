# The SPI NOR model without the simulated board's socket, for tools and tests that drive it on
# their own (the serprog bridge, unit tests).
if(NOT TARGET spinor_target_model)
  file(GLOB spinor_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER spinor_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(spinor_target_model STATIC ${spinor_model_sources})
  target_include_directories(spinor_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(spinor_target_model PUBLIC cxx_std_20)
endif()

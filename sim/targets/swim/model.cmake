# The SWIM target model without the simulated board's registration, for tests that drive it
# on their own.
if(NOT TARGET swim_target_model)
  file(GLOB swim_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER swim_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(swim_target_model STATIC ${swim_model_sources})
  target_include_directories(swim_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(swim_target_model PUBLIC cxx_std_20)
endif()

# The BDM target model without the simulated board's registration, for tests that drive it
# on their own.
if(NOT TARGET bdm_target_model)
  file(GLOB bdm_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER bdm_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(bdm_target_model STATIC ${bdm_model_sources})
  target_include_directories(bdm_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(bdm_target_model PUBLIC cxx_std_20)
endif()

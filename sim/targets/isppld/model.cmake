# The ISP logic-device model without the simulated board's registration, for unit tests that
# drive it on their own.
if(NOT TARGET isppld_target_model)
  file(GLOB isppld_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER isppld_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(isppld_target_model STATIC ${isppld_model_sources})
  target_include_directories(isppld_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                                                        ${CMAKE_CURRENT_LIST_DIR}/../..)
  target_compile_features(isppld_target_model PUBLIC cxx_std_20)
endif()

# The clock-synchronous boot-ROM model without the simulated board's registration, for tests
# that drive it on their own.
if(NOT TARGET syncboot_target_model)
  file(GLOB syncboot_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER syncboot_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(syncboot_target_model STATIC ${syncboot_model_sources})
  target_include_directories(syncboot_target_model
    PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/sim/board)
  target_compile_features(syncboot_target_model PUBLIC cxx_std_20)
endif()

# The model of the boot ROM and its RAM loader without the simulated board's registration, for tests
# that drive it on their own.
if(NOT TARGET ramloader_target_model)
  file(GLOB ramloader_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER ramloader_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(ramloader_target_model STATIC ${ramloader_model_sources})
  target_include_directories(ramloader_target_model
    PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/sim/board)
  target_compile_features(ramloader_target_model PUBLIC cxx_std_20)
endif()

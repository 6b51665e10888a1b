# The single-wire boot-ROM model without the simulated board's registration, for tests
# that drive it on their own.
if(NOT TARGET uart1w_target_model)
  file(GLOB uart1w_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER uart1w_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(uart1w_target_model STATIC ${uart1w_model_sources})
  target_include_directories(uart1w_target_model
    PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/sim/board)
  target_compile_features(uart1w_target_model PUBLIC cxx_std_20)
endif()

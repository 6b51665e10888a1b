# The SWD target model without the simulated board's registration, for tools and tests that
# drive it on their own (the OpenOCD bridge, unit tests).
if(NOT TARGET swd_target_model)
  file(GLOB swd_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER swd_model_sources EXCLUDE REGEX "socket_target\\.cpp$")
  add_library(swd_target_model STATIC ${swd_model_sources})
  target_include_directories(swd_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(swd_target_model PUBLIC cxx_std_20)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
  target_link_libraries(swd_target_model PUBLIC PkgConfig::UNICORN)
endif()

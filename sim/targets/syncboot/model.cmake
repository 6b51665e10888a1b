# The clock-synchronous boot-ROM model without the simulated board's registration, for tests
# that drive it on their own.
if(NOT TARGET syncboot_target_model)
  add_library(syncboot_target_model STATIC ${CMAKE_CURRENT_LIST_DIR}/chip.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/presets.cpp)
  target_include_directories(syncboot_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(syncboot_target_model PUBLIC cxx_std_20)
endif()

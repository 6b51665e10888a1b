# The model of the boot ROM and its RAM loader without the simulated board's registration, for
# tests that drive it on their own.
if(NOT TARGET ramloader_target_model)
  add_library(ramloader_target_model STATIC ${CMAKE_CURRENT_LIST_DIR}/boot_rom.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/presets.cpp)
  target_include_directories(ramloader_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                                                           ${PROJECT_SOURCE_DIR}/sim/board)
  target_compile_features(ramloader_target_model PUBLIC cxx_std_20)
endif()

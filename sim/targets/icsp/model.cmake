# The ICSP target models without the simulated board's registration, for tests and tools that
# drive them on their own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(icsp_target_model ${CMAKE_CURRENT_LIST_DIR})

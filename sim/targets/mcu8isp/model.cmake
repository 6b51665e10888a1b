# The 8051 serial-programming model without the simulated board's socket, for tests that drive
# it on their own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(mcu8isp_target_model ${CMAKE_CURRENT_LIST_DIR})

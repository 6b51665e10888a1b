# The JTAG target model (TAP and personalities) without the simulated board's registration,
# for tools and tests that drive it on their own (the remote_bitbang bridge, unit tests).
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(jtag_target_model ${CMAKE_CURRENT_LIST_DIR})

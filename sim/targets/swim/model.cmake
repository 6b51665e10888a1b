# The SWIM target model without the simulated board's registration, for tests that drive it
# on their own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(swim_target_model ${CMAKE_CURRENT_LIST_DIR})

# The BDM target model without the simulated board's registration, for tests that drive it
# on their own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(bdm_target_model ${CMAKE_CURRENT_LIST_DIR})

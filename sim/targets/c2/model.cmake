# The C2 device model without the simulated board's registration, for unit tests, tools and
# the end-to-end harness that reads its memory file.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(c2_target_model ${CMAKE_CURRENT_LIST_DIR} INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../..)

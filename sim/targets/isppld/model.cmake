# The ISP logic-device model without the simulated board's registration, for unit tests that
# drive it on their own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(isppld_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../..)

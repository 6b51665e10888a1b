# The C2 device model without the simulated board's registration, for unit tests, tools and
# the end-to-end harness that reads its memory file. Its presets look themselves up with
# sim/board/preset_rows.h.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(c2_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board)

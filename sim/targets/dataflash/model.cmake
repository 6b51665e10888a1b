# The DataFlash model without the simulated board's socket, for tools and tests that drive it on
# their own (the serprog bridge, unit tests). Its presets look themselves up with
# sim/board/preset_rows.h.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(dataflash_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board)

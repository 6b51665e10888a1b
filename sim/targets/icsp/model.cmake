# The ICSP target models without the simulated board's registration, for tests and tools that
# drive them on their own. The 8-bit chip's presets look themselves up with
# sim/board/preset_rows.h.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(icsp_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board)

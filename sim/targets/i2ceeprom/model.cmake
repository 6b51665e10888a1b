# The I2C EEPROM model without the simulated board's socket, for tests that drive it on their
# own. Its presets look themselves up with sim/board/preset_rows.h.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(i2ceeprom_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board)

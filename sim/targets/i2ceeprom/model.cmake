# The I2C EEPROM model without the simulated board's socket, for tests that drive it on their
# own.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(i2ceeprom_target_model ${CMAKE_CURRENT_LIST_DIR})

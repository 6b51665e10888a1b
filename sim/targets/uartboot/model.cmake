# The boot-loader models without the simulated board's socket, for tools and tests that drive
# them on their own (unit tests). Their bytes are the board's UART types (sim/board/uart1.h);
# the boot-mode-index chip is the SWD model's Cortex-M0 with its run model.
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../swd/model.cmake)
add_target_model(uartboot_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board ${PROJECT_SOURCE_DIR}/sim)
target_link_libraries(uartboot_target_model PUBLIC swd_target_model)
